// Linux side of executable_path.h: the link /proc/self/exe.
#include <filesystem>
#include <system_error>

#include "hostkit/executable_path.h"

namespace hostkit {

std::string ExecutablePath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace hostkit
