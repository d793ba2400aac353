/*
 * Formats a GUID as text, makes random ones from one generator shared by the process, and tests
 * for the all-zero value.
 */
#include "tools/qorhost/guid_text.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace qorhost {

std::string GuidText(const QorGuid& guid) {
  // Braces, 32 hex digits and 4 hyphens make 38 characters; with the terminator, 39 of the 40 are
  // used.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.data1), guid.data2, guid.data3, guid.data4[0],
                guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                guid.data4[6], guid.data4[7]);
  return text;
}

QorGuid NewGuid() {
  static std::mutex lock;
  static std::mt19937_64 engine{std::random_device{}()};
  uint64_t high;
  uint64_t low;
  {
    // Each draw changes the engine's state, so threads take turns.
    std::lock_guard<std::mutex> hold(lock);
    high = engine();
    low = engine();
  }
  QorGuid guid{};
  guid.data1 = static_cast<uint32_t>(high >> 32);
  guid.data2 = static_cast<uint16_t>(high >> 16);
  // Puts the version, 4, in the top four bits: 0xABCD becomes 0x4BCD.
  guid.data3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) guid.data4[i] = static_cast<uint8_t>(low >> (8 * i));
  // Sets the top two bits to 10, the variant: 0xFF becomes 0xBF.
  guid.data4[0] = static_cast<uint8_t>((guid.data4[0] & 0x3F) | 0x80);
  return guid;
}

bool IsZeroGuid(const QorGuid& guid) {
  if (guid.data1 != 0 || guid.data2 != 0 || guid.data3 != 0) return false;
  for (const uint8_t byte : guid.data4) {
    if (byte != 0) return false;
  }
  return true;
}

}  // namespace qorhost
