// Writes one wide and one narrow line to the real debug-output channel, with no capture in the
// process, for check_debug_channel.cmake to find in what the platform reports (standard error
// under QORHOOK_DEBUG_STDERR=1 on Linux, Wine's debugstr channel on Windows).
#include "platform/kernel.h"

int main() {
  platform::OutputDebugStringW(QOR_W("qorhook-probe-wide\n"));
  platform::OutputDebugStringA("qorhook-probe-narrow\n");
  return 0;
}
