#include "hostkit/plugin_module.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "hostkit/running_process.h"

namespace hostkit {

bool PluginModule::Open(const std::string& path, std::string* problem) {
  std::error_code error;
  // Paths are UTF-8 (hostkit/system_text.h); u8path reads them so on every platform.
  const std::filesystem::path file =
      std::filesystem::absolute(std::filesystem::u8path(path), error);
  // An absolute path keeps dlopen from looking up a bare name such as "x.so" in its library search
  // path.
  path_ = error ? path : file.u8string();
  if (!std::filesystem::exists(std::filesystem::u8path(path_), error)) {
    *problem = path + ": no such file";
    return false;
  }
  if (std::filesystem::is_directory(std::filesystem::u8path(path_), error)) {
    *problem = path + ": is a directory, not a module";
    return false;
  }
  std::string reason;
  if (!library_.Open(path_, &reason)) {
    *problem = path + ": not a loadable module (" + reason + ")";
    return false;
  }
  static_cast<PluginExports&>(*this) = FindPluginExports(library_);
  std::string missing;
  const auto note = [&missing](bool found, const char* name) {
    if (!found) missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  note(info != nullptr, "TVZTerminalPluginInfoEx");
  note(interfaces != nullptr, "TVZTerminalPluginInterfaces");
  note(load != nullptr, "Load");
  note(unload != nullptr, "Unload");
  // A comma in the list means several names: "Load, Unload" is reported as "exports Load, Unload".
  if (!missing.empty()) {
    *problem = path + ": not a host plugin, it lacks the export" +
               (missing.find(',') != std::string::npos ? "s " : " ") + missing;
    library_.Close();
    return false;
  }
  return true;
}

void PluginModule::KeepLoaded() {
  if (!library_.IsOpen()) return;
  // Never freed: the modules stay mapped until the process ends.
  static auto* const kept = new std::vector<DynamicLibrary>();
  // The move leaves library_ empty, so the destructor unloads nothing and the export pointers stay
  // valid, though IsOpen now answers false.
  kept->push_back(std::move(library_));
}

std::string ModuleBesideExecutable(const std::string& base) {
  const std::filesystem::path executable = std::filesystem::u8path(ExecutablePath());
  return (executable.parent_path() / ModuleFileName(base)).u8string();
}

}  // namespace hostkit
