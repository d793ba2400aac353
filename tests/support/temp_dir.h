// A fresh temporary directory per test, removed with everything in it when the object goes.
// Also points QORHOOK_SYSTEM_DIR at a "system" folder inside it, so that on Linux the queue
// database ("<dir>/AuditTranslate.db", the parent of the system directory) lands there. Windows
// has one system directory for the whole machine, so there the queue database is the shared
// C:\windows\AuditTranslate.db (under Wine): tests that use it are registered with SHARED_DB
// (tests/support/CMakeLists.txt), and the object removes that file too when it goes, unless
// QOR_TEST_WITHOUT_SHARED_DB=1 says that the test does not hold the shared-database lock.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  // Under the system's temporary folder, or under `base`.
  TempDir();
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // "<dir>/system"; created by the constructor.
  std::string SystemDir() const { return path_ + "/system"; }
  // Where the module looks for the queue database: "AuditTranslate.db" in the parent of the
  // system directory that the platform reports, written as the module writes it (on Linux
  // Path() + "/AuditTranslate.db", on Windows C:\windows\AuditTranslate.db or wherever the
  // system's Windows directory lies).
  const std::string& DatabasePath() const { return database_; }
  // Sets QORHOOK_SYSTEM_DIR to SystemDir() (the constructor does it; the destructor unsets it).
  void UseAsSystemDir() const;

 private:
  std::string path_;
  std::string database_;
  bool removesSharedDatabase_ = true;
};

// A base for TempDir that keeps its files in memory where the system has such a folder
// (/dev/shm), else the temporary folder: for fuzzers, which write the queue on every input.
std::string MemoryBackedBase();

}  // namespace testsupport
