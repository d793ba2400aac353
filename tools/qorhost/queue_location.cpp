#include "tools/qorhost/queue_location.h"

#include <filesystem>
#include <system_error>

#include "contract/names.h"
#include "hostkit/environment.h"
#include "hostkit/queue_writer.h"
#include "platform/ansi_path.h"
#include "platform/system_folder_path.h"
#include "platform/utf.h"

namespace qorhost {

namespace fs = std::filesystem;

namespace {

// The path the module forms for the system directory `system` (UTF-8), in UTF-8; empty when it
// cannot be formed.
std::string PathFor(const std::string& system) {
  char ansi[platform::kAnsiPathBytes] = {};
  if (!platform::FormPathBesideSystemDirectory(platform::Utf8ToUtf16(system).c_str(),
                                               contract::kQueueFileName, ansi)) {
    return {};
  }
  return platform::AnsiPathToUtf8(ansi);
}

}  // namespace

bool ChooseQueueDatabase(const std::string& systemDir, std::string* database,
                         std::string* problem) {
  if (hostkit::SystemDirectoryFollowsEnvironment()) {
    // The argument wins over the variable; the default folder is used only when both are empty.
    std::string chosen = systemDir.empty() ? hostkit::GetEnv("QORHOOK_SYSTEM_DIR") : systemDir;
    std::error_code error;
    if (chosen.empty()) {
      const std::string state = hostkit::UserStateDirectory();
      if (state.empty()) {
        *problem =
            "no folder for the queue database: HOME is not set; give one with --system-dir DIR";
        return false;
      }
      // The database goes into the parent of the system directory, so the extra "system" level
      // puts it in "qorhost" itself.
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
    // This must precede QueueDatabasePath, which would otherwise not reflect the choice. Being
    // absolute, the value keeps its meaning if the current folder changes.
    hostkit::SetEnv("QORHOOK_SYSTEM_DIR", chosen);
  }
  *database = hostkit::QueueDatabasePath();
  // An empty path is not absolute either, so this one test also covers a path that could not be
  // formed.
  if (!fs::u8path(*database).is_absolute()) {
    *problem =
        "no path for the queue database can be formed from the system directory (unknown, too "
        "long, or not in the ANSI code page), so the module has none";
    return false;
  }
  return true;
}

std::string DefaultQueueDatabase() {
  if (!hostkit::SystemDirectoryFollowsEnvironment()) return hostkit::QueueDatabasePath();
  std::string system = hostkit::GetEnv("QORHOOK_SYSTEM_DIR");
  if (!system.empty()) {
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::u8path(system), error);
    if (!error) system = absolute.u8string();
  } else {
    const std::string state = hostkit::UserStateDirectory();
    // A failure comes back as text in parentheses, so the result is for display and must not be
    // opened as a path.
    if (state.empty()) return "(none: HOME is not set)";
    system = (fs::u8path(state) / "qorhost" / "system").u8string();
  }
  const std::string path = PathFor(system);
  return path.empty() ? "(none: no path can be formed from " + system + ")" : path;
}

}  // namespace qorhost
