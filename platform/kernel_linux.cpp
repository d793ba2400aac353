// Linux implementation of the kernel contract (see kernel.h): POSIX threads, a small waitable
// object for threads and events, UTF-8 as the ANSI code page, and stderr as the debug channel.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/debug_capture.h"
#include "platform/kernel.h"
#include "platform/utf.h"

namespace platform {
namespace {

// What a Handle points to: a flag that waiters wait for, and a reference count shared by the
// handle and, for a thread, the running thread itself.
struct Waitable {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t cond;
  bool signaled = false;
  bool manualReset = true;
  std::atomic<int> refs{1};
  ThreadProc proc = nullptr;
  void* parameter = nullptr;

  Waitable() {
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
  void Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  void Signal(bool value) {
    pthread_mutex_lock(&mutex);
    signaled = value;
    if (value) pthread_cond_broadcast(&cond);
    pthread_mutex_unlock(&mutex);
  }
  bool Wait(uint32_t timeoutMs) {
    timespec deadline{};
    if (timeoutMs != kInfinite) {
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_sec += timeoutMs / 1000;
      deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
      }
    }
    pthread_mutex_lock(&mutex);
    int rc = 0;
    while (!signaled && rc != ETIMEDOUT) {
      rc = timeoutMs == kInfinite ? pthread_cond_wait(&cond, &mutex)
                                  : pthread_cond_timedwait(&cond, &mutex, &deadline);
    }
    const bool result = signaled;
    pthread_mutex_unlock(&mutex);
    return result;
  }
};

void* ThreadStart(void* raw) {
  auto* self = static_cast<Waitable*>(raw);
  self->proc(self->parameter);
  self->Signal(true);
  self->Release();
  return nullptr;
}

}  // namespace

Handle CreateThread(ThreadProc proc, void* parameter) {
  auto* waitable = new (std::nothrow) Waitable();
  if (waitable == nullptr) return INVALID_HANDLE_VALUE;
  waitable->proc = proc;
  waitable->parameter = parameter;
  waitable->refs.store(2);  // the handle and the thread
  pthread_t thread;
  if (pthread_create(&thread, nullptr, ThreadStart, waitable) != 0) {
    delete waitable;
    return INVALID_HANDLE_VALUE;
  }
  pthread_detach(thread);
  return waitable;
}

WaitResult WaitForSingleObject(Handle handle, uint32_t timeoutMs) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return WaitResult::Failed;
  return static_cast<Waitable*>(handle)->Wait(timeoutMs) ? WaitResult::Signaled
                                                          : WaitResult::TimedOut;
}

void CloseHandle(Handle handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  static_cast<Waitable*>(handle)->Release();
}

void Sleep(uint32_t milliseconds) {
  timespec pause{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

Event::Event() : handle_(new Waitable()) {}
Event::~Event() { static_cast<Waitable*>(handle_)->Release(); }
void Event::Set() { static_cast<Waitable*>(handle_)->Signal(true); }
void Event::Reset() { static_cast<Waitable*>(handle_)->Signal(false); }
bool Event::Wait(uint32_t timeoutMs) { return static_cast<Waitable*>(handle_)->Wait(timeoutMs); }

static_assert(sizeof(pthread_mutex_t) <= 64, "critical section storage too small");

CriticalSection::CriticalSection() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(storage_), &attr);
  pthread_mutexattr_destroy(&attr);
}
CriticalSection::~CriticalSection() {
  pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(storage_));
}
void CriticalSection::Enter() { pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(storage_)); }
void CriticalSection::Leave() {
  pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(storage_));
}

namespace {

bool DebugToStderr() {
  const char* value = std::getenv("QORHOOK_DEBUG_STDERR");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

template <typename Fn>
Fn FindCapture(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void OutputDebugStringW(const WCHAR* text) {
  if (text == nullptr) return;
  static const auto capture = FindCapture<DebugCaptureWFn>(kDebugCaptureWName);
  if (capture != nullptr) capture(text);
  if (DebugToStderr()) {
    const std::string utf8 = Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
  }
}

void OutputDebugStringA(const char* text) {
  if (text == nullptr) return;
  static const auto capture = FindCapture<DebugCaptureAFn>(kDebugCaptureAName);
  if (capture != nullptr) capture(text);
  if (DebugToStderr()) {
    // CP_ACP is UTF-8 here, so the text goes out as it stands.
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

uint32_t GetSystemDirectoryA(char* buffer, uint32_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  const char* value = std::getenv("QORHOOK_SYSTEM_DIR");
  if (value == nullptr || buffer == nullptr) return 0;
  const size_t length = std::strlen(value);
  if (length + 1 > size) return 0;
  std::memcpy(buffer, value, length + 1);
  return static_cast<uint32_t>(length);
}

int WideCharToMultiByte(const WCHAR* source, int sourceCount, char* destination,
                        int destinationSize) {
  return Utf16ToUtf8Buffer(source, sourceCount, destination, destinationSize);
}

int MultiByteToWideChar(const char* source, int sourceCount, WCHAR* destination,
                        int destinationSize) {
  return Utf8ToUtf16Buffer(source, sourceCount, destination, destinationSize);
}

uint32_t GetACP() { return 65001; }

void CoInitializeMultithreaded() {}

}  // namespace platform
