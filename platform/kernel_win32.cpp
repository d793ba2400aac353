// Windows implementation of the kernel contract (see kernel.h): every function forwards to the
// real Windows API. The debug capture of a host process is looked up once in the executable.
#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <new>

#include "contract/debug_capture.h"
#include "platform/kernel.h"

namespace platform {
namespace {

static_assert(kInfinite == INFINITE, "kInfinite is the system's INFINITE");
static_assert(sizeof(HANDLE) == sizeof(Handle), "a Handle holds a HANDLE");

// A thread start with the contract's calling convention, carried to the system's one.
struct ThreadStart {
  ThreadProc proc;
  void* parameter;
};

DWORD WINAPI RunThread(LPVOID raw) {
  const ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  return start.proc(start.parameter);
}

bool Usable(Handle handle) { return handle != nullptr && handle != kNoHandle; }

// GetProcAddress gives a generic function pointer; the detour through void (*)() keeps
// -Wcast-function-type quiet about the change of shape.
template <typename Fn>
Fn FindCapture(const char* name) {
  const FARPROC proc = ::GetProcAddress(::GetModuleHandleW(nullptr), name);
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// The capture an export of the executable offers, looked up once. Not a function-local static:
// its guard would have winpthreads give the calling host thread a record of its own, which the
// module could not give back when another thread unloads it. A race looks it up twice, alike.
template <typename Fn>
Fn CachedCapture(std::atomic<Fn>& slot, std::atomic<bool>& looked, const char* name) {
  if (!looked.load(std::memory_order_acquire)) {
    slot.store(FindCapture<Fn>(name), std::memory_order_relaxed);
    looked.store(true, std::memory_order_release);
  }
  return slot.load(std::memory_order_relaxed);
}
std::atomic<DebugCaptureWFn> g_captureW{nullptr};
std::atomic<bool> g_captureWLooked{false};
std::atomic<DebugCaptureAFn> g_captureA{nullptr};
std::atomic<bool> g_captureALooked{false};

}  // namespace

Handle StartThread(ThreadProc proc, void* parameter) {
  auto* start = new (std::nothrow) ThreadStart{proc, parameter};
  if (start == nullptr) return kNoHandle;
  HANDLE thread = ::CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
  if (thread == nullptr) {
    delete start;
    return kNoHandle;
  }
  return thread;
}

WaitResult WaitForObject(Handle handle, uint32_t timeoutMs) {
  // kNoHandle has the value of the system's pseudo-handle of the current process, which a wait
  // would never see end.
  if (!Usable(handle)) return WaitResult::Failed;
  switch (::WaitForSingleObject(handle, timeoutMs)) {
    case WAIT_OBJECT_0:
      return WaitResult::Signaled;
    case WAIT_TIMEOUT:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

void CloseObject(Handle handle) {
  if (Usable(handle)) ::CloseHandle(handle);
}

Event::Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
Event::~Event() { CloseObject(handle_); }
void Event::Set() {
  if (handle_ != nullptr) ::SetEvent(handle_);
}
void Event::Reset() {
  if (handle_ != nullptr) ::ResetEvent(handle_);
}
bool Event::Wait(uint32_t timeoutMs) {
  return WaitForObject(handle_, timeoutMs) == WaitResult::Signaled;
}

void WriteDebugTextW(const WCHAR* text) {
  if (text == nullptr) return;
  const auto capture = CachedCapture(g_captureW, g_captureWLooked, contract::kDebugCaptureWName);
  if (capture != nullptr) capture(text);
  ::OutputDebugStringW(text);
}

void WriteDebugTextA(const char* text) {
  if (text == nullptr) return;
  const auto capture = CachedCapture(g_captureA, g_captureALooked, contract::kDebugCaptureAName);
  if (capture != nullptr) capture(text);
  ::OutputDebugStringA(text);
}

const char* NarrowDebugText(const char* cp936, const char* utf8) {
  (void)utf8;
  return cp936;
}

uint32_t SystemDirectoryWide(WCHAR* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const UINT length = ::GetSystemDirectoryW(reinterpret_cast<wchar_t*>(buffer), size);
  if (length == 0 || length >= size) {
    buffer[0] = 0;
    return 0;
  }
  return length;
}

int WideToAnsi(const WCHAR* source, int sourceCount, char* destination, int destinationSize) {
  return ::WideCharToMultiByte(CP_ACP, 0, source, sourceCount, destination, destinationSize,
                               nullptr, nullptr);
}

int AnsiToWide(const char* source, int sourceCount, WCHAR* destination, int destinationSize) {
  return ::MultiByteToWideChar(CP_ACP, 0, source, sourceCount, destination, destinationSize);
}

uint64_t CurrentThreadId() { return ::GetCurrentThreadId(); }

bool AnsiCodePageHolds(const WCHAR* units, int count) {
  if (count < 1 || count > 2) return false;
  const bool paired = count == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF &&
                      units[1] >= 0xDC00 && units[1] <= 0xDFFF;
  if (count == 1 ? units[0] >= 0xD800 && units[0] <= 0xDFFF : !paired) return false;
  // UTF-8 takes no flags and reports no default character: it holds every paired character.
  if (::GetACP() == CP_UTF8) return true;
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int written = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units, count, bytes,
                                            sizeof bytes, nullptr, &usedDefault);
  return written > 0 && usedDefault == FALSE;
}

const char kPathSeparator = '\\';

void CoInitializeMultithreaded() { ::CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

}  // namespace platform
