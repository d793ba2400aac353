// A fresh temporary directory per test, removed with everything in it when the object goes.
// Also points QORHOOK_SYSTEM_DIR at a "system" folder inside it, so that the queue database
// ("<dir>/AuditTranslate.db", the parent of the system directory) lands there.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // "<dir>/system"; created by the constructor.
  std::string SystemDir() const { return path_ + "/system"; }
  // Where the module looks for the queue database when QORHOOK_SYSTEM_DIR is SystemDir().
  std::string DatabasePath() const { return path_ + "/AuditTranslate.db"; }
  // Sets QORHOOK_SYSTEM_DIR to SystemDir() (the constructor does it; the destructor unsets it).
  void UseAsSystemDir() const;

 private:
  std::string path_;
};

}  // namespace testsupport
