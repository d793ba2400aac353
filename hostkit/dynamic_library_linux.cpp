/*
 * Loads, searches and unloads a shared object with dlopen, dlsym and dlclose; handle_ is null
 * whenever nothing is loaded.
 */
#include <dlfcn.h>

#include <utility>

#include "hostkit/dynamic_library.h"

namespace hostkit {

bool DynamicLibrary::Open(const std::string& path, std::string* error) {
  Close();
  // RTLD_NOW makes an unresolved function fail here rather than at its first call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr && error != nullptr) {
    const char* text = dlerror();
    *error = text != nullptr ? text : "cannot load module";
  }
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Close() {
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

std::string ModuleFileName(const std::string& base) { return "lib" + base + ".so"; }

}  // namespace hostkit
