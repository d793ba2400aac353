// The version a module file carries in its Windows version resource (VS_VERSION_INFO): read from
// the file's bytes, so that it works the same on every platform and for any module, loaded or
// not. A Linux shared object has no such resource, and says so.
#pragma once

#include <string>

namespace qorhost {

struct ModuleVersion {
  bool found = false;
  std::string version;  // "1.2.3.4": the file version's four numbers, when found
  std::string note;     // when not found: why, in a few words
};

// Reads `path` (UTF-8). Never throws.
ModuleVersion ReadModuleVersion(const std::string& path);

// The same search over a file's bytes.
ModuleVersion FindModuleVersion(const std::string& bytes);

}  // namespace qorhost
