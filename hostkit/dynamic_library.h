// Loading a module at run time, as the host does: used by the host simulator and the tests, never
// by the module itself. Move-only; the destructor unloads the module.
#pragma once

#include <string>

namespace hostkit {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Loads `path`; on failure returns false and `error` says why.
  bool Open(const std::string& path, std::string* error);
  // The address of the export `name`, or null.
  void* Symbol(const char* name) const;
  // Unloads the module (no-op when none is loaded).
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  template <typename Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

// File name of a module on this platform: "QorKvXml" -> "libQorKvXml.so" or "QorKvXml.dll".
std::string ModuleFileName(const std::string& base);

}  // namespace hostkit
