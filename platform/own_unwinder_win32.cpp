// Linked into every DLL of the tree that carries its own static C++ runtime (the module and the
// stand-ins): keeps the DLL's unwind tables with the DLL's own unwinder, whatever else the host
// process has loaded before it.
//
// The i686 toolchain unwinds C++ exceptions with DWARF-2 tables (.eh_frame), which a frame must
// have registered with the unwinder that searches them. The start-up code that GCC links into
// every image (crtbegin.o, __gcc_register_frame, run from the image's constructors) first asks
// GetModuleHandleA("libgcc_s_dw2-1.dll"); when that DLL is already in the process (another
// plugin or host component built by MinGW-w64 with the shared runtime, libstdc++-6.dll brings it
// too) it takes a reference on it and registers this image's .eh_frame with that DLL's
// __register_frame_info, and only otherwise with the copy linked into the image. This image
// throws with its static copy (libgcc_eh.a), which then knows none of the image's frames: every
// throw, even one caught two frames up, ends in std::terminate and the host exits with status 3.
//
// The link wraps the image's import of GetModuleHandleA (platform/CMakeLists.txt:
// -Wl,--wrap=_imp__GetModuleHandleA@4, as runtime_tls_win32.cpp does for TlsAlloc), so every call
// made from inside this image comes through OwnUnwinderGetModuleHandleA. It answers "not loaded"
// for that one name, and crtbegin registers the tables with the image's own unwinder at start and
// takes them out of it at unload, as it does in a process without the shared runtime. Every other
// name goes to the real function. Nothing else in the image asks for that DLL.
#include <windows.h>

namespace {

constexpr char kSharedUnwinder[] = "libgcc_s_dw2-1.dll";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Module names compare without regard to ASCII case, as the loader compares them.
bool IsSharedUnwinder(const char* name) {
  const char* expected = kSharedUnwinder;
  for (; *name != '\0' && *expected != '\0'; ++name, ++expected) {
    if (AsciiLower(*name) != *expected) return false;
  }
  return *name == '\0' && *expected == '\0';
}

}  // namespace

// The real import and the pointer that the wrapped references of this image load, by their
// assembler names (i686: one more leading underscore than the linker prints).
extern "C" HMODULE(WINAPI* const realGetModuleHandleA)(LPCSTR) __asm__(
    "___real__imp__GetModuleHandleA@4");

extern "C" HMODULE WINAPI OwnUnwinderGetModuleHandleA(LPCSTR name) {
  if (name != nullptr && IsSharedUnwinder(name)) return nullptr;
  return realGetModuleHandleA(name);
}

extern "C" HMODULE(WINAPI* const wrappedGetModuleHandleA)(LPCSTR) __asm__(
    "___wrap__imp__GetModuleHandleA@4");
extern "C" HMODULE(WINAPI* const wrappedGetModuleHandleA)(LPCSTR) = OwnUnwinderGetModuleHandleA;
