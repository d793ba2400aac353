// The demo's working folder: a fresh folder under the system's temporary folder with a "system"
// folder inside, whose parent then holds the queue database. Removed with everything in it by
// the destructor. Main thread only.
#pragma once

#include <filesystem>
#include <string>

namespace qorhost {

class DemoFolder {
 public:
  DemoFolder();
  ~DemoFolder();
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;

  std::string Path() const { return path_.string(); }
  std::string SystemDir() const { return (path_ / "system").string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace qorhost
