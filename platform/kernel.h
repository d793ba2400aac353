// The part of the Windows kernel that the module calls, behind one contract.
//
// On Windows each function forwards to the real API (kernel_win32.cpp); on Linux a small layer of
// our own gives the same meaning (kernel_linux.cpp), with what Linux fixes:
//   - GetSystemDirectoryA reports $QORHOOK_SYSTEM_DIR and fails when it is unset or too long;
//   - the ANSI code page (CP_ACP) is UTF-8;
//   - the debug-output channel writes UTF-8 lines to standard error when QORHOOK_DEBUG_STDERR=1.
// On both targets a host process may also capture the debug channel in-process by exporting
// `QorDebugCaptureW` and/or `QorDebugCaptureA` (their names and types: contract/debug_capture.h);
// tests and qorhost do that.
//
// Everything here is thread-safe unless a function says otherwise.
#pragma once

#include <cstdint>

#include "contract/qor_abi.h"

namespace platform {

// ---- Threads and waits ----

// A waitable kernel object: a thread (signalled when it ends) or an event.
using Handle = void*;
inline Handle const INVALID_HANDLE_VALUE = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));

enum : uint32_t { kInfinite = 0xFFFFFFFFu };
enum class WaitResult { Signaled, TimedOut, Failed };

typedef uint32_t(QOR_CALL* ThreadProc)(void* parameter);

// Starts a thread running `proc(parameter)` at once, default stack and security. Returns its
// handle, or INVALID_HANDLE_VALUE when no thread could be made (the Windows API's null result is
// mapped to INVALID_HANDLE_VALUE, the module's one "no thread" value).
Handle CreateThread(ThreadProc proc, void* parameter);
// Waits until `handle` is signalled or `timeoutMs` has passed (kInfinite: no limit).
WaitResult WaitForSingleObject(Handle handle, uint32_t timeoutMs);
// Releases the handle; a thread that still runs goes on running.
void CloseHandle(Handle handle);

// The calling thread's identity, never 0 (Windows: GetCurrentThreadId; Linux: the kernel's thread
// id). Unlike std::this_thread::get_id it takes nothing of the C++ runtime's thread library (on
// Windows, winpthreads gives every thread that asks for pthread_self a record of its own).
uint64_t CurrentThreadId();

// A manual-reset event: Set wakes every waiter and stays set until Reset.
class Event {
 public:
  Event();
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was set within `timeoutMs` (kInfinite: no limit).
  bool Wait(uint32_t timeoutMs);

 private:
  Handle handle_;
};

// ---- Debug-output channel ----

void OutputDebugStringW(const WCHAR* text);
void OutputDebugStringA(const char* text);
// Which of two spellings of one narrow debug text the channel is given: the code page 936 bytes on
// Windows (where the narrow channel carries the system's code page), the UTF-8 text on Linux
// (where the channel is UTF-8). Returns one of its arguments.
const char* NarrowDebugText(const char* cp936, const char* utf8);

// ---- System directory and code pages ----

// The separator between the folders of a path: '\\' on Windows, '/' on Linux.
extern const char kPathSeparator;

// Fills `buffer` (capacity `size` bytes) with the system directory; returns its length, or 0 on
// failure (the buffer is then left empty when size > 0).
uint32_t GetSystemDirectoryA(char* buffer, uint32_t size);
// The same in UTF-16 (capacity `size` units); on Linux the variable's value must be UTF-8.
uint32_t GetSystemDirectoryW(WCHAR* buffer, uint32_t size);

// CP_ACP with flags 0. `sourceCount` -1 means "up to and including the terminator". A
// `destinationSize` of 0 asks for the size needed. Returns the number of units written (or
// needed), 0 on failure; when the destination is too small the result is 0 and what was written
// is unspecified. The narrowing conversion puts the system's default character in place of what
// the code page cannot hold.
int WideCharToMultiByte(const WCHAR* source, int sourceCount, char* destination,
                        int destinationSize);
int MultiByteToWideChar(const char* source, int sourceCount, WCHAR* destination,
                        int destinationSize);

// True when the ANSI code page holds the one character of `units` (one unit, or a surrogate pair
// as two) as it is: no default character and no best-fit stand-in. An unpaired surrogate is held
// by none; on Linux (UTF-8) every other character is held.
bool AnsiCodePageHolds(const WCHAR* units, int count);

// The ANSI code page in force (CP_ACP): 65001 (UTF-8) on Linux; on Windows what the system
// reports, e.g. 936 under a Simplified Chinese locale, 1252 under a Western one.
uint32_t GetACP();

// ---- COM ----

// CoInitializeEx(nullptr, COINIT_MULTITHREADED) for the calling thread; the result is not
// reported (nothing on Linux).
void CoInitializeMultithreaded();

}  // namespace platform
