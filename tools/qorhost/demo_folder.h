// The demo's working folder: a fresh folder under the system's temporary folder with a "system"
// folder inside, whose parent then holds the queue database where the platform follows
// QORHOOK_SYSTEM_DIR (Linux). On Windows the queue database is the machine's one file in the
// Windows folder; the folder takes it on when the demo creates it, so that nothing the demo made
// outlives it. Removed with everything in it by the destructor. Main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qorhost {

class DemoFolder {
 public:
  DemoFolder();
  ~DemoFolder();
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;

  std::string Path() const { return path_.string(); }
  std::string SystemDir() const { return (path_ / "system").string(); }
  // Removes the database file `file` (ANSI code page) and its journal with the folder, if it
  // does not exist now; a file that was there before the demo stays.
  void AdoptIfNew(const std::string& file);
  // What the destructor removes: the folder first, then each adopted file.
  std::vector<std::string> Leftovers() const;
  // Removes `leftovers` and what is in them; what is gone already is no error. Any thread, also
  // while another still writes into the folder.
  static void Remove(const std::vector<std::string>& leftovers);

 private:
  std::filesystem::path path_;
  std::vector<std::filesystem::path> adopted_;
};

}  // namespace qorhost
