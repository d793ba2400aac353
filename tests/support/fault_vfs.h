// A fault-injecting SQLite VFS for tests.
//
// While a FaultVfs object lives, a shim that wraps the previous default VFS is SQLite's default,
// so every plain sqlite3_open in the process goes through it. Unarmed it only forwards. Armed,
// it lets `skip` more reads, writes or opens of matching files succeed and fails the next `count`
// of them (-1: all that follow) with the given code (SQLITE_IOERR_READ, SQLITE_IOERR_WRITE,
// SQLITE_FULL, SQLITE_CANTOPEN for an open, ...); an open armed with SQLITE_READONLY succeeds
// read-only instead, as a file the process may not write (which root's rights would not show). A
// file matches when its name ends with the armed suffix (empty: every file). Memory-mapped reads
// are declined, so every page read passes through xRead and counts.
//
// Lock refusals: every xLock that the real VFS answers with SQLITE_BUSY is counted, whatever the
// arming, so a test that holds a file locked can wait until another connection (the module's)
// has run into the lock: WaitForLockRefusals blocks on a condition variable, never on a sleep.
// The destructor makes the wrapped VFS the default again and unregisters the shim; connections
// opened through the shim must be closed before that.
//
// Thread-safe: SQLite may call the shim from any thread.
#pragma once

#include <memory>
#include <string>

namespace testsupport {

class FaultVfs {
 public:
  enum class Operation { Read, Write, Open };

  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Replaces any earlier arming and restarts the operation counts.
  void Arm(Operation operation, int code, int skip, const std::string& nameSuffix = "",
           int count = 1);
  void Disarm();
  // Matching operations of the kind seen since the last Arm or ResetCounts (failed ones too).
  int Seen(Operation operation) const;
  // How many operations the shim has failed since the last Arm.
  int Failed() const;
  // Counts matching operations from now on, without failing any.
  void ResetCounts(const std::string& nameSuffix = "");

  // Lock attempts refused with SQLITE_BUSY since the shim was made, on any file.
  int LockRefusals() const;
  // Waits until LockRefusals() reaches `count`; false when `timeoutMs` passes first.
  bool WaitForLockRefusals(int count, int timeoutMs) const;

  struct State;

 private:
  std::unique_ptr<State> state;
};

}  // namespace testsupport
