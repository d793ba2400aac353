// Windows side of code_page.h: MultiByteToWideChar from the code page, then to UTF-8.
#include <windows.h>

#include <string>

#include "hostkit/code_page.h"

namespace hostkit {

bool CodePageToUtf8(unsigned codePage, const std::string& bytes, std::string* utf8) {
  // MultiByteToWideChar fails on a length of zero, so an empty text has to be answered as a
  // success here.
  if (bytes.empty()) {
    utf8->clear();
    return true;
  }
  const int size = static_cast<int>(bytes.size());
  // Without a buffer this call only measures. MB_ERR_INVALID_CHARS makes it answer 0 for bytes the
  // code page does not define, instead of replacing them silently.
  const int wideCount =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (wideCount <= 0) return false;
  std::wstring wide(static_cast<size_t>(wideCount), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, &wide[0], wideCount);
  // Lengths are passed explicitly, so count includes no terminating null.
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return false;
  std::string result(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, &result[0], count, nullptr, nullptr);
  *utf8 = std::move(result);
  return true;
}

}  // namespace hostkit
