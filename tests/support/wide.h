// Small helpers for writing tests with wide texts.
#pragma once

#include <string>

#include "platform/utf.h"

namespace testsupport {

inline platform::WideString W(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }
inline std::string U8(const platform::WideString& wide) { return platform::Utf16ToUtf8(wide); }
inline std::string U8(const WCHAR* wide) { return platform::Utf16ToUtf8(wide); }

}  // namespace testsupport
