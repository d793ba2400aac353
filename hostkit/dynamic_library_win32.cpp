// Windows implementation of dynamic_library.h: LoadLibraryW, GetProcAddress, FreeLibrary.
#include <windows.h>

#include <string>
#include <utility>

#include "hostkit/dynamic_library.h"
#include "platform/utf.h"

namespace hostkit {
namespace {

// Call this directly after the failing call: another API call in between could replace the
// thread's last error.
std::string LastErrorText(const std::string& path) {
  const DWORD code = ::GetLastError();
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are given for them.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = "cannot load " + path + " (error " + std::to_string(code) + ")";
  if (length > 0 && text != nullptr) {
    std::string system(text, length);
    while (!system.empty() && (system.back() == '\n' || system.back() == '\r')) system.pop_back();
    message += ": " + system;
  }
  if (text != nullptr) ::LocalFree(text);
  return message;
}

}  // namespace

bool DynamicLibrary::Open(const std::string& path, std::string* error) {
  Close();
  platform::WideString widePath = platform::Utf8ToUtf16(path);
  // LoadLibraryW wants backslashes in a path, so "C:/app/x.dll" is loaded as "C:\app\x.dll".
  for (WCHAR& unit : widePath) {
    if (unit == L'/') unit = L'\\';
  }
  handle_ = ::LoadLibraryW(widePath.c_str());
  if (handle_ == nullptr && error != nullptr) *error = LastErrorText(path);
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  const FARPROC proc = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(proc));
}

void DynamicLibrary::Close() {
  // The exchange clears handle_ before the module is freed, so a second Close, or the destructor
  // after it, frees nothing twice.
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

std::string ModuleFileName(const std::string& base) { return base + ".dll"; }

}  // namespace hostkit
