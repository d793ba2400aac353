// UTF-8 <-> UTF-16 conversion, used where the platform's ANSI code page is UTF-8 (Linux) and by
// tools and tests that print or build wide texts.
//
// Unpaired surrogates narrow to '?', the system's default character; malformed UTF-8 widens to
// U+FFFD, as MultiByteToWideChar does with flags 0. Thread-safe: no state.
#pragma once

#include <string>

#include "contract/qor_abi.h"

namespace platform {

using WideString = std::basic_string<WCHAR>;

std::string Utf16ToUtf8(const WCHAR* text);
std::string Utf16ToUtf8(const WideString& text);
WideString Utf8ToUtf16(const std::string& text);

// Buffer forms with the contract of WideToAnsi / AnsiToWide (see kernel.h).
int Utf16ToUtf8Buffer(const WCHAR* source, int sourceCount, char* destination, int destinationSize);
int Utf8ToUtf16Buffer(const char* source, int sourceCount, WCHAR* destination, int destinationSize);

}  // namespace platform
