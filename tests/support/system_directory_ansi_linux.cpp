#include <cstdlib>
#include <cstring>

#include "tests/support/system_directory_ansi.h"

namespace testsupport {

uint32_t SystemDirectoryAnsi(char* buffer, uint32_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  const char* value = std::getenv("QORHOOK_SYSTEM_DIR");
  if (value == nullptr || buffer == nullptr) return 0;
  const size_t length = std::strlen(value);
  if (length + 1 > size) return 0;
  std::memcpy(buffer, value, length + 1);
  return static_cast<uint32_t>(length);
}

}  // namespace testsupport
