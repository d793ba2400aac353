// Whether a text survives the ANSI code page, in which the platform's components write the queue
// table and in which the module reads it back: a character the code page cannot hold becomes its
// default character ("?") on the way in, and arrives so on the stored road. (On Linux the ANSI
// code page is UTF-8 and holds every character.) Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/utf.h"

namespace qorhost {

struct AnsiLoss {
  bool lost = false;
  size_t character = 0;    // the first lost character, counted from 1 in code points
  uint32_t codePoint = 0;  // and its value
};

// The first character of `text` that the ANSI code page cannot hold, if any.
AnsiLoss FirstAnsiLoss(const platform::WideString& text);
// "U+0E01 (ก), character 5, which code page 1252 cannot hold".
std::string AnsiLossText(const AnsiLoss& loss);

}  // namespace qorhost
