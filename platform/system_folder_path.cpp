#include "platform/system_folder_path.h"

#include <cstring>

#include "platform/debug_line.h"
#include "platform/kernel.h"
#include "platform/utf.h"

namespace platform {
namespace {

// A system directory longer than this gives a path that cannot fit in any case.
constexpr uint32_t kSystemDirectoryUnits = 1024;

// The one debug line of a path that cannot be formed; the directory's characters that the ANSI
// code page lacks (often the very reason) are written as \uXXXX.
bool Refuse(const char* fileName, const WCHAR* systemDirectory, const WCHAR* reason,
            char* ansiPath) {
  ansiPath[0] = '\0';
  DebugLineW(kWholeLine, QOR_W("%s: no path from the system directory \"%s\": %s"),
             Utf8ToUtf16(fileName).c_str(), AnsiVisible(systemDirectory).c_str(), reason);
  return false;
}

}  // namespace

bool FormPathBesideSystemDirectory(const WCHAR* systemDirectory, const char* fileName,
                                   char (&ansiPath)[kAnsiPathBytes]) {
  ansiPath[0] = '\0';
  if (systemDirectory == nullptr || systemDirectory[0] == 0) {
    return Refuse(fileName, QOR_W(""), QOR_W("the system directory is unknown"), ansiPath);
  }
  const WCHAR separator = static_cast<WCHAR>(kPathSeparator);
  WideString path(systemDirectory);
  const size_t cut = path.find_last_of(separator);
  if (cut == WideString::npos) {
    return Refuse(fileName, systemDirectory, QOR_W("it holds no separator"), ansiPath);
  }
  path.resize(cut + 1);
  path += Utf8ToUtf16(fileName);

  // The ANSI form, at its real length first: a path that does not fit is refused, never cut.
  const int bytes = WideToAnsi(path.c_str(), -1, nullptr, 0);
  if (bytes <= 0) {
    return Refuse(fileName, systemDirectory, QOR_W("it has no form in the ANSI code page"),
                  ansiPath);
  }
  if (static_cast<size_t>(bytes) > kAnsiPathBytes) {
    return Refuse(fileName, systemDirectory, QOR_W("the path would exceed 259 bytes"), ansiPath);
  }
  char ansi[kAnsiPathBytes] = {};
  if (WideToAnsi(path.c_str(), -1, ansi, bytes) != bytes) {
    return Refuse(fileName, systemDirectory, QOR_W("it has no form in the ANSI code page"),
                  ansiPath);
  }
  // The code page's default character stands in for what it lacks: the path must widen back to
  // the very text it came from.
  WCHAR back[kAnsiPathBytes] = {};
  const int units = AnsiToWide(ansi, -1, back, static_cast<int>(kAnsiPathBytes));
  if (units <= 0 || path.compare(0, WideString::npos, back) != 0) {
    return Refuse(fileName, systemDirectory, QOR_W("it holds characters the ANSI code page lacks"),
                  ansiPath);
  }
  std::memcpy(ansiPath, ansi, static_cast<size_t>(bytes));
  return true;
}

bool FormPathBesideSystemDirectory(const char* fileName, char (&ansiPath)[kAnsiPathBytes]) {
  WCHAR systemDirectory[kSystemDirectoryUnits] = {};
  SystemDirectoryWide(systemDirectory, kSystemDirectoryUnits);
  return FormPathBesideSystemDirectory(systemDirectory, fileName, ansiPath);
}

}  // namespace platform
