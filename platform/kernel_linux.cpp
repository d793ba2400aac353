// Linux implementation of the kernel contract (see kernel.h): POSIX threads, a small waitable
// object for threads and events, UTF-8 as the ANSI code page, and stderr as the debug channel.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "contract/debug_capture.h"
#include "platform/kernel.h"
#include "platform/utf.h"

namespace platform {
namespace {

// What a Handle points to. An event is a flag that waiters wait for; a thread is waited for by
// joining it, so that a wait that sees the end also knows the thread runs no code of ours any
// more (the module may be unloaded right after).
struct Waitable {
  enum class Kind { Event, Thread };
  explicit Waitable(Kind k) : kind(k) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond, &attr);
    pthread_condattr_destroy(&attr);
  }
  ~Waitable() {
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
  }
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  const Kind kind;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond;
  bool signaled = false;  // event: set; thread: joined
  bool joining = false;   // thread: a waiter is in pthread_join
  pthread_t thread{};
};

// What a new thread runs; owned by the thread.
struct ThreadStartBlock {
  ThreadProc proc;
  void* parameter;
};

timespec Deadline(clockid_t clock, uint32_t timeoutMs) {
  timespec deadline{};
  clock_gettime(clock, &deadline);
  deadline.tv_sec += timeoutMs / 1000;
  deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return deadline;
}

bool WaitEvent(Waitable* event, uint32_t timeoutMs) {
  const timespec deadline = Deadline(CLOCK_MONOTONIC, timeoutMs == kInfinite ? 0 : timeoutMs);
  pthread_mutex_lock(&event->mutex);
  int rc = 0;
  while (!event->signaled && rc != ETIMEDOUT) {
    rc = timeoutMs == kInfinite ? pthread_cond_wait(&event->cond, &event->mutex)
                                : pthread_cond_timedwait(&event->cond, &event->mutex, &deadline);
  }
  const bool result = event->signaled;
  pthread_mutex_unlock(&event->mutex);
  return result;
}

// A thread is joined at most once, by one waiter at a time and without the object's lock held,
// so that other waiters (a zero time-out included) never wait for the join's lock: they wait on
// the condition, which the joiner signals when it is done.
bool WaitThread(Waitable* thread, uint32_t timeoutMs) {
  const bool infinite = timeoutMs == kInfinite;
  const timespec deadline = Deadline(CLOCK_MONOTONIC, infinite ? 0 : timeoutMs);
  pthread_mutex_lock(&thread->mutex);
  while (!thread->signaled) {
    if (!thread->joining) {
      thread->joining = true;
      pthread_mutex_unlock(&thread->mutex);
      const int rc = infinite ? pthread_join(thread->thread, nullptr)
                     : timeoutMs == 0
                         ? pthread_tryjoin_np(thread->thread, nullptr)
                         : [&] {
                             const timespec until = Deadline(CLOCK_REALTIME, timeoutMs);
                             return pthread_timedjoin_np(thread->thread, nullptr, &until);
                           }();
      pthread_mutex_lock(&thread->mutex);
      thread->joining = false;
      if (rc == 0) thread->signaled = true;
      pthread_cond_broadcast(&thread->cond);
      if (rc != 0) break;
    } else if (infinite) {
      pthread_cond_wait(&thread->cond, &thread->mutex);
    } else if (timeoutMs == 0 ||
               pthread_cond_timedwait(&thread->cond, &thread->mutex, &deadline) == ETIMEDOUT) {
      break;
    }
  }
  const bool result = thread->signaled;
  pthread_mutex_unlock(&thread->mutex);
  return result;
}

void* ThreadStart(void* raw) {
  const ThreadStartBlock start = *static_cast<ThreadStartBlock*>(raw);
  delete static_cast<ThreadStartBlock*>(raw);
  start.proc(start.parameter);
  return nullptr;
}

}  // namespace

Handle StartThread(ThreadProc proc, void* parameter) {
  auto* waitable = new (std::nothrow) Waitable(Waitable::Kind::Thread);
  auto* start = new (std::nothrow) ThreadStartBlock{proc, parameter};
  if (waitable == nullptr || start == nullptr ||
      pthread_create(&waitable->thread, nullptr, ThreadStart, start) != 0) {
    delete waitable;
    delete start;
    return kNoHandle;
  }
  return waitable;
}

WaitResult WaitForObject(Handle handle, uint32_t timeoutMs) {
  if (handle == nullptr || handle == kNoHandle) return WaitResult::Failed;
  auto* waitable = static_cast<Waitable*>(handle);
  const bool done = waitable->kind == Waitable::Kind::Thread ? WaitThread(waitable, timeoutMs)
                                                             : WaitEvent(waitable, timeoutMs);
  return done ? WaitResult::Signaled : WaitResult::TimedOut;
}

void CloseObject(Handle handle) {
  if (handle == nullptr || handle == kNoHandle) return;
  auto* waitable = static_cast<Waitable*>(handle);
  if (waitable->kind == Waitable::Kind::Thread && !waitable->signaled) {
    pthread_detach(waitable->thread);  // it goes on running, as on Windows
  }
  delete waitable;
}

Event::Event() : handle_(new Waitable(Waitable::Kind::Event)) {}
Event::~Event() { delete static_cast<Waitable*>(handle_); }

void Event::Set() {
  auto* event = static_cast<Waitable*>(handle_);
  pthread_mutex_lock(&event->mutex);
  event->signaled = true;
  pthread_cond_broadcast(&event->cond);
  pthread_mutex_unlock(&event->mutex);
}

void Event::Reset() {
  auto* event = static_cast<Waitable*>(handle_);
  pthread_mutex_lock(&event->mutex);
  event->signaled = false;
  pthread_mutex_unlock(&event->mutex);
}

bool Event::Wait(uint32_t timeoutMs) {
  return WaitEvent(static_cast<Waitable*>(handle_), timeoutMs);
}

namespace {

bool DebugToStderr() {
  const char* value = std::getenv("QORHOOK_DEBUG_STDERR");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// Writes one debug line to standard error, with a line end when the text has none, so that
// lines written one after another stay apart (the debugger's view of Windows shows each call on
// a line of its own). One write per line, so that lines of two threads do not interleave.
void WriteDebugLine(std::string line) {
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

template <typename Fn>
Fn FindCapture(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void WriteDebugTextW(const WCHAR* text) {
  if (text == nullptr) return;
  static const auto capture = FindCapture<DebugCaptureWFn>(contract::kDebugCaptureWName);
  if (capture != nullptr) capture(text);
  if (DebugToStderr()) WriteDebugLine(Utf16ToUtf8(text));
}

void WriteDebugTextA(const char* text) {
  if (text == nullptr) return;
  static const auto capture = FindCapture<DebugCaptureAFn>(contract::kDebugCaptureAName);
  if (capture != nullptr) capture(text);
  // CP_ACP is UTF-8 here, so the text goes out as it stands.
  if (DebugToStderr()) WriteDebugLine(text);
}

const char* NarrowDebugText(const char* cp936, const char* utf8) {
  (void)cp936;
  return utf8;
}

const char kPathSeparator = '/';

uint32_t SystemDirectoryWide(WCHAR* buffer, uint32_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = 0;
  const char* value = std::getenv("QORHOOK_SYSTEM_DIR");
  if (value == nullptr || buffer == nullptr) return 0;
  const WideString wide = Utf8ToUtf16(value);
  // Bytes that are not UTF-8 name no folder that a wide text could spell.
  if (Utf16ToUtf8(wide) != value || wide.size() + 1 > size) return 0;
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  return static_cast<uint32_t>(wide.size());
}

int WideToAnsi(const WCHAR* source, int sourceCount, char* destination, int destinationSize) {
  return Utf16ToUtf8Buffer(source, sourceCount, destination, destinationSize);
}

int AnsiToWide(const char* source, int sourceCount, WCHAR* destination, int destinationSize) {
  return Utf8ToUtf16Buffer(source, sourceCount, destination, destinationSize);
}

// Asked of the kernel once a thread (each ask is a system call, and every live record asks
// twice). Ids are only compared with each other: a forked child's one thread keeps the id of the
// thread that forked, which no other thread of the child can have while that one lives.
uint64_t CurrentThreadId() {
  thread_local const uint64_t id = static_cast<uint64_t>(::gettid());
  return id;
}

bool AnsiCodePageHolds(const WCHAR* units, int count) {
  if (count == 1) return units[0] < 0xD800 || units[0] > 0xDFFF;
  return count == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
         units[1] <= 0xDFFF;
}

void CoInitializeMultithreaded() {}

}  // namespace platform
