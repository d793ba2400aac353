#include <windows.h>

#include "tests/support/system_directory_ansi.h"

namespace testsupport {

uint32_t SystemDirectoryAnsi(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  const UINT length = ::GetSystemDirectoryA(buffer, size);
  // A buffer too small gives the size needed, terminator included.
  if (length == 0 || length >= size) {
    buffer[0] = '\0';
    return 0;
  }
  return length;
}

}  // namespace testsupport
