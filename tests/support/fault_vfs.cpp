/*
 * Wraps SQLite's default VFS in a shim that forwards to it, and can make chosen opens, reads and
 * writes fail. SQLite enters through Open, which prepares a shim file in front of the real one and
 * gives it the forwarding methods. Opens, reads and writes first ask State::Check, which counts
 * them and decides whether to inject the armed code. Lock conflicts are not injected, only counted
 * when the real VFS reports them, and a test can wait for them. The VFS and its open files share
 * one State, reached by pointer, whose mutex guards the plan and the counts.
 */
#include "tests/support/fault_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace testsupport {

// `shim` and `real` are set up by the constructor before the shim is registered and are read
// without the lock afterwards. The plan and the counts below `lock` are used only while holding
// it.
struct FaultVfs::State {
  sqlite3_vfs shim{};
  sqlite3_vfs* real = nullptr;

  mutable std::mutex lock;
  std::string suffix;
  bool armed = false;
  Operation armedOperation = Operation::Read;
  int code = SQLITE_IOERR;
  // `skip` is how many matching operations still pass before the first failure, and `count` how
  // many failures are left. A negative `count` never runs out, and 0 lets everything through.
  int skip = 0;
  int count = 0;
  // Indexed by the numeric value of Operation, so the array has to grow with that enum.
  int seen[3] = {0, 0, 0};
  int failed = 0;
  // Counts from construction on: neither Arm nor ResetCounts sets it back.
  int lockRefusals = 0;
  mutable std::condition_variable lockRefused;

  // Compares the end of the name: "queue.db" matches "/tmp/queue.db" but not "/tmp/queue.db-wal".
  // An empty suffix matches every file, also a temporary one without a name, while any other
  // suffix never matches a null name.
  bool Matches(const char* name) const {
    if (suffix.empty()) return true;
    if (name == nullptr) return false;
    const size_t length = std::strlen(name);
    return length >= suffix.size() &&
           std::memcmp(name + length - suffix.size(), suffix.data(), suffix.size()) == 0;
  }

  // SQLITE_OK to let the operation through, or the code it fails with.
  int Check(Operation operation, const char* name) {
    std::lock_guard<std::mutex> guard(lock);
    if (!Matches(name)) return SQLITE_OK;
    // Counted before the plan is looked at, so Seen also covers operations that pass, those made
    // while disarmed included.
    ++seen[static_cast<int>(operation)];
    if (!armed || operation != armedOperation) return SQLITE_OK;
    // With skip 2 and count 1, the first two matching operations pass, the third fails and the
    // fourth passes again, as count is then 0.
    if (skip > 0) {
      --skip;
      return SQLITE_OK;
    }
    if (count == 0) return SQLITE_OK;
    if (count > 0) --count;
    ++failed;
    return code;
  }
};

namespace {

using State = FaultVfs::State;

// The shim's open file: the wrapped VFS's file follows it in the same allocation.
struct ShimFile {
  // Must stay the first member: SQLite only knows the file as an sqlite3_file, and the methods
  // cast that pointer back to a ShimFile.
  sqlite3_file base;
  State* state;
  const char* name;  // valid until xClose, as SQLite guarantees; null for temporary files
};

// One ShimFile past the start is where the real VFS's file begins. The room for it comes from the
// szOsFile set in the constructor.
sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<ShimFile*>(file) + 1);
}
const sqlite3_io_methods* RealMethods(sqlite3_file* file) { return Real(file)->pMethods; }
State* StateOf(sqlite3_vfs* vfs) { return static_cast<State*>(vfs->pAppData); }

// Closes the real file only. SQLite owns the memory of both, so there is nothing to free here.
int Close(sqlite3_file* file) { return RealMethods(file)->xClose(Real(file)); }
// An injected code returns before the real read, so neither the buffer nor the file is touched.
int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  const int injected = shim->state->Check(FaultVfs::Operation::Read, shim->name);
  if (injected != SQLITE_OK) return injected;
  return RealMethods(file)->xRead(Real(file), data, amount, offset);
}
// A write that is made to fail leaves the real file as it was, with no part of the data written.
int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  const int injected = shim->state->Check(FaultVfs::Operation::Write, shim->name);
  if (injected != SQLITE_OK) return injected;
  return RealMethods(file)->xWrite(Real(file), data, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  return RealMethods(file)->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) { return RealMethods(file)->xSync(Real(file), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return RealMethods(file)->xFileSize(Real(file), size);
}
// The real lock is tried first, without holding the State's mutex, and only SQLITE_BUSY is
// counted. The result is passed on unchanged.
int Lock(sqlite3_file* file, int level) {
  const int result = RealMethods(file)->xLock(Real(file), level);
  if (result == SQLITE_BUSY) {
    State* state = reinterpret_cast<ShimFile*>(file)->state;
    std::lock_guard<std::mutex> guard(state->lock);
    ++state->lockRefusals;
    state->lockRefused.notify_all();
  }
  return result;
}
int Unlock(sqlite3_file* file, int level) { return RealMethods(file)->xUnlock(Real(file), level); }
int CheckReservedLock(sqlite3_file* file, int* result) {
  return RealMethods(file)->xCheckReservedLock(Real(file), result);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return RealMethods(file)->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return RealMethods(file)->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
  return RealMethods(file)->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** map) {
  return RealMethods(file)->xShmMap(Real(file), region, size, extend, map);
}
// Conflicts on WAL locks come through here and are not counted, so LockRefusals covers file locks
// only.
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return RealMethods(file)->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { RealMethods(file)->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return RealMethods(file)->xShmUnmap(Real(file), deleteFlag);
}
// Declining every memory-mapped page makes SQLite read through xRead, where faults are counted.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** page) {
  *page = nullptr;
  // SQLITE_OK with a null page means "not mapped" rather than an error, and SQLite then falls back
  // to xRead.
  return SQLITE_OK;
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return RealMethods(file)->xUnfetch(Real(file), offset, page);
}

// Filled by position, so the order is that of sqlite3_io_methods. Version 3 makes SQLite look at
// the shared-memory methods and at Fetch and Unfetch.
const sqlite3_io_methods kShimMethods = {3,
                                         Close,
                                         Read,
                                         Write,
                                         Truncate,
                                         Sync,
                                         FileSize,
                                         Lock,
                                         Unlock,
                                         CheckReservedLock,
                                         FileControl,
                                         SectorSize,
                                         DeviceCharacteristics,
                                         ShmMap,
                                         ShmLock,
                                         ShmBarrier,
                                         ShmUnmap,
                                         Fetch,
                                         Unfetch};

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  State* state = StateOf(vfs);
  auto* shim = reinterpret_cast<ShimFile*>(file);
  shim->state = state;
  shim->name = name;
  const int injected = state->Check(FaultVfs::Operation::Open, name);
  // Dropping the create flag too means a missing file is not made. An open that did not ask to
  // write takes the next branch and fails with SQLITE_READONLY.
  if (injected == SQLITE_READONLY && (flags & SQLITE_OPEN_READWRITE) != 0) {
    // A file this process may not write: opened for reading, as the real VFS does on EACCES.
    flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  } else if (injected != SQLITE_OK) {
    // Null methods tell SQLite that there is no open file to close.
    shim->base.pMethods = nullptr;
    return injected;
  }
  // The real VFS gets its own struct and its own part of the file, never the shim's. It also fills
  // `outFlags`, from which SQLite learns that a file was opened for reading only.
  const int result = state->real->xOpen(state->real, name, Real(file), flags, outFlags);
  // SQLite closes a file whose methods are set, also after a failed open.
  shim->base.pMethods = Real(file)->pMethods != nullptr ? &kShimMethods : nullptr;
  return result;
}

sqlite3_vfs* RealOf(sqlite3_vfs* vfs) { return StateOf(vfs)->real; }

// Deletions and the access checks below go straight through: no fault can be armed for them, and
// they are not counted.
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return RealOf(vfs)->xDelete(RealOf(vfs), name, syncDir);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
  return RealOf(vfs)->xAccess(RealOf(vfs), name, flags, result);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  return RealOf(vfs)->xFullPathname(RealOf(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return RealOf(vfs)->xDlOpen(RealOf(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) {
  RealOf(vfs)->xDlError(RealOf(vfs), size, out);
}
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
  return RealOf(vfs)->xDlSym(RealOf(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) { RealOf(vfs)->xDlClose(RealOf(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return RealOf(vfs)->xRandomness(RealOf(vfs), size, out);
}
int SleepMicroseconds(sqlite3_vfs* vfs, int microseconds) {
  return RealOf(vfs)->xSleep(RealOf(vfs), microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* now) {
  return RealOf(vfs)->xCurrentTime(RealOf(vfs), now);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  return RealOf(vfs)->xGetLastError(RealOf(vfs), size, out);
}
// Installed only when the real VFS is of version 2 or later, the first that has this method. The
// system-call methods below need version 3 in the same way.
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  return RealOf(vfs)->xCurrentTimeInt64(RealOf(vfs), now);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  return RealOf(vfs)->xSetSystemCall(RealOf(vfs), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealOf(vfs)->xGetSystemCall(RealOf(vfs), name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
  return RealOf(vfs)->xNextSystemCall(RealOf(vfs), name);
}

}  // namespace

// SQLite has to be initialised before the default VFS can be looked up. Whatever is the default at
// that moment is what the shim wraps.
FaultVfs::FaultVfs() : state(new State()) {
  sqlite3_initialize();
  State& s = *state;
  s.real = sqlite3_vfs_find(nullptr);
  sqlite3_vfs& shim = s.shim;
  shim.iVersion = std::min(s.real->iVersion, 3);
  // SQLite allocates this many bytes for each file. With 8-byte pointers a ShimFile takes 24, so a
  // real file of 120 bytes makes 144.
  shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + s.real->szOsFile;
  shim.mxPathname = s.real->mxPathname;
  shim.zName = "qor-fault";
  shim.pAppData = &s;
  shim.xOpen = Open;
  shim.xDelete = Delete;
  shim.xAccess = Access;
  shim.xFullPathname = FullPathname;
  shim.xDlOpen = DlOpen;
  shim.xDlError = DlError;
  shim.xDlSym = DlSym;
  shim.xDlClose = DlClose;
  shim.xRandomness = Randomness;
  shim.xSleep = SleepMicroseconds;
  shim.xCurrentTime = CurrentTime;
  shim.xGetLastError = GetLastError;
  if (shim.iVersion >= 2) shim.xCurrentTimeInt64 = CurrentTimeInt64;
  if (shim.iVersion >= 3) {
    shim.xSetSystemCall = SetSystemCall;
    shim.xGetSystemCall = GetSystemCall;
    shim.xNextSystemCall = NextSystemCall;
  }
  // The 1 makes the shim the default, for connections opened from now on. Those already open keep
  // the VFS they started with.
  sqlite3_vfs_register(&shim, 1);
}

FaultVfs::~FaultVfs() {
  // Registering the wrapped VFS again restores it as the default. Unregistering the shim alone
  // would leave that place to whichever VFS is next in SQLite's list.
  sqlite3_vfs_register(state->real, 1);
  sqlite3_vfs_unregister(&state->shim);
}

// Replaces the whole plan and starts the counts of operations and failures at zero, so arming
// again in each pass begins with the full skip and count.
void FaultVfs::Arm(Operation operation, int code, int skip, const std::string& nameSuffix,
                   int count) {
  std::lock_guard<std::mutex> guard(state->lock);
  state->suffix = nameSuffix;
  state->armed = true;
  state->armedOperation = operation;
  state->code = code;
  state->skip = skip;
  state->count = count;
  state->seen[0] = state->seen[1] = state->seen[2] = 0;
  state->failed = 0;
}

// Keeps the suffix and the counts, so Seen and Failed can still be read, and matching operations
// go on being counted.
void FaultVfs::Disarm() {
  std::lock_guard<std::mutex> guard(state->lock);
  state->armed = false;
}

int FaultVfs::Seen(Operation operation) const {
  std::lock_guard<std::mutex> guard(state->lock);
  return state->seen[static_cast<int>(operation)];
}

int FaultVfs::Failed() const {
  std::lock_guard<std::mutex> guard(state->lock);
  return state->failed;
}

// Also ends any armed plan. It picks the files to count without making anything fail.
void FaultVfs::ResetCounts(const std::string& nameSuffix) {
  std::lock_guard<std::mutex> guard(state->lock);
  state->suffix = nameSuffix;
  state->armed = false;
  state->seen[0] = state->seen[1] = state->seen[2] = 0;
  state->failed = 0;
}

int FaultVfs::LockRefusals() const {
  std::lock_guard<std::mutex> guard(state->lock);
  return state->lockRefusals;
}

// `count` is a total since construction, so refusals that came earlier satisfy it at once. To wait
// for one more, pass LockRefusals() + 1. The wait gives up the mutex, which lets Lock count
// meanwhile, and the answer is false if the time runs out first.
bool FaultVfs::WaitForLockRefusals(int count, int timeoutMs) const {
  std::unique_lock<std::mutex> hold(state->lock);
  return state->lockRefused.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                     [&] { return state->lockRefusals >= count; });
}

}  // namespace testsupport
