#include "tools/qorhost/queue_location.h"

#include <filesystem>
#include <system_error>

#include "contract/names.h"
#include "hostkit/environment.h"
#include "hostkit/queue_database_path.h"

namespace qorhost {

namespace fs = std::filesystem;

bool ChooseQueueDatabase(const std::string& systemDir, std::string* database,
                         std::string* problem) {
  if (hostkit::SystemDirectoryFollowsEnvironment()) {
    std::string chosen = systemDir.empty() ? hostkit::GetEnv("QORHOOK_SYSTEM_DIR") : systemDir;
    std::error_code error;
    if (chosen.empty()) {
      const std::string state = hostkit::UserStateDirectory();
      if (state.empty()) {
        *problem =
            "no folder for the queue database: HOME is not set; give one with --system-dir DIR";
        return false;
      }
      const fs::path folder = fs::u8path(state) / "qorhost" / "system";
      fs::create_directories(folder, error);
      if (error) {
        *problem = folder.parent_path().u8string() + ": cannot create it (" + error.message() +
                   "); give another folder with --system-dir DIR";
        return false;
      }
      chosen = folder.u8string();
    }
    const fs::path absolute = fs::absolute(fs::u8path(chosen), error);
    if (!error) chosen = absolute.u8string();
    hostkit::SetEnv("QORHOOK_SYSTEM_DIR", chosen);
  }
  *database = hostkit::QueueDatabasePath();
  if (!fs::u8path(*database).is_absolute()) {
    *problem = "the system directory is unknown, so the module has no queue database";
    return false;
  }
  return true;
}

std::string DefaultQueueDatabase() {
  if (!hostkit::SystemDirectoryFollowsEnvironment()) return hostkit::QueueDatabasePath();
  const std::string chosen = hostkit::GetEnv("QORHOOK_SYSTEM_DIR");
  if (!chosen.empty()) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::u8path(chosen), error);
    const std::string system = error ? chosen : absolute.u8string();
    const size_t cut = system.find_last_of('/');
    return (cut == std::string::npos ? std::string() : system.substr(0, cut + 1)) +
           contract::kQueueFileName;
  }
  const std::string state = hostkit::UserStateDirectory();
  return state.empty() ? std::string("(none: HOME is not set)")
                       : (fs::u8path(state) / "qorhost" / contract::kQueueFileName).u8string();
}

}  // namespace qorhost
