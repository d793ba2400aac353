// The system directory in the ANSI code page, as a test compares it with what the module forms
// from its wide text (platform/kernel.h's SystemDirectoryWide): on Windows what the system
// reports, on Linux the value of QORHOOK_SYSTEM_DIR. Thread-safe against everything but a change
// of that variable.
#pragma once

#include <cstdint>

namespace testsupport {

// Fills `buffer` (capacity `size` bytes) with the system directory; returns its length, or 0 on
// failure (the buffer is then left empty when size > 0), also when the buffer is too small.
uint32_t SystemDirectoryAnsi(char* buffer, uint32_t size);

}  // namespace testsupport
