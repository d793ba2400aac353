#include "tools/qorhost/ansi_check.h"

#include <cstdio>

#include "hostkit/system_text.h"
#include "platform/kernel.h"
#include "tools/qorhost/queue_database.h"

namespace qorhost {
namespace {

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

AnsiLoss FirstAnsiLoss(const platform::WideString& text) {
  const platform::WideString back = FromAnsi(ToAnsi(text));
  if (back == text) return {};
  size_t at = 0;
  while (at < text.size() && at < back.size() && text[at] == back[at]) ++at;
  // The character that holds the first unit that differs, and its number.
  if (at > 0 && at < text.size() && IsLowSurrogate(text[at]) && IsHighSurrogate(text[at - 1])) {
    --at;
  }
  AnsiLoss loss;
  loss.lost = true;
  for (size_t i = 0; i < at; ++i) {
    if (!(IsLowSurrogate(text[i]) && i > 0 && IsHighSurrogate(text[i - 1]))) ++loss.character;
  }
  ++loss.character;
  if (at >= text.size()) return loss;
  loss.codePoint = text[at];
  if (IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
    loss.codePoint = 0x10000 + ((text[at] - 0xD800u) << 10) + (text[at + 1] - 0xDC00u);
  }
  return loss;
}

std::string AnsiLossText(const AnsiLoss& loss) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(loss.codePoint));
  platform::WideString character;
  if (loss.codePoint >= 0x10000) {
    character.push_back(static_cast<WCHAR>(0xD800 + ((loss.codePoint - 0x10000) >> 10)));
    character.push_back(static_cast<WCHAR>(0xDC00 + ((loss.codePoint - 0x10000) & 0x3FF)));
  } else {
    character.push_back(static_cast<WCHAR>(loss.codePoint));
  }
  const bool surrogate = loss.codePoint >= 0xD800 && loss.codePoint <= 0xDFFF;
  return std::string(number) + (surrogate ? "" : " (" + platform::Utf16ToUtf8(character) + ")") +
         ", character " + std::to_string(loss.character) + ", which code page " +
         std::to_string(hostkit::AnsiCodePage()) + " cannot hold";
}

}  // namespace qorhost
