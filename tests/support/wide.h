// Small helpers for writing tests with wide texts, and with narrow texts in the ANSI code page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "hostkit/system_text.h"
#include "platform/kernel.h"
#include "platform/utf.h"

namespace testsupport {

inline platform::WideString W(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }
inline std::string U8(const platform::WideString& wide) { return platform::Utf16ToUtf8(wide); }
inline std::string U8(const WCHAR* wide) { return platform::Utf16ToUtf8(wide); }
// A wide text of the given UTF-16 code units as they stand, unpaired surrogates included.
inline platform::WideString Units(std::initializer_list<uint16_t> units) {
  platform::WideString text;
  for (const uint16_t unit : units) text.push_back(static_cast<WCHAR>(unit));
  return text;
}

// `utf8` in the ANSI code page in force (hostkit::AnsiCodePage(): UTF-8 on Linux, e.g. 936 or 1252
// under Wine), as the module writes it to the database; nullopt when that code page cannot hold
// the text (it does not come back the same), so that a test can leave such a case out.
inline std::optional<std::string> Ansi(const std::string& utf8) {
  const platform::WideString wide = W(utf8);
  const int size = platform::WideToAnsi(wide.c_str(), -1, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::string ansi(static_cast<size_t>(size), '\0');
  if (platform::WideToAnsi(wide.c_str(), -1, &ansi[0], size) != size) return std::nullopt;
  ansi.pop_back();  // the terminator
  const int back = platform::AnsiToWide(ansi.c_str(), -1, nullptr, 0);
  if (back <= 0) return std::nullopt;
  platform::WideString again(static_cast<size_t>(back), 0);
  platform::AnsiToWide(ansi.c_str(), -1, &again[0], back);
  again.pop_back();
  if (again != wide) return std::nullopt;
  return ansi;
}

}  // namespace testsupport
