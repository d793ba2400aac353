// The audit queue store's texts: the conversions between UTF-16 and the ANSI code page in which
// the queue table holds its values, and the SQL literals by which values enter statements. Values
// are handled at their real length, never cut. No state; any thread.
#pragma once

#include <string>

#include "contract/qor_abi.h"
#include "platform/utf.h"

namespace qorlog {

namespace storetext {

// The ANSI form of a zero-terminated wide text; false when the code page conversion fails.
bool ToAnsi(const WCHAR* text, std::string& ansi);
// The wide form of a zero-terminated ANSI text; false when the code page conversion fails.
bool ToWide(const char* text, platform::WideString& wide);

// `head` followed by `value` as an SQL string literal, every single quote doubled, so that
// whatever `value` holds is compared as a value.
std::string WithLiteral(const char* head, const std::string& value);

// How a fetch names a row's Guid in its deletion: as an SQL string literal (a text), or as a
// decimal numeric literal (an integer, in the text form SQLite gave for it).
struct GuidLiteral {
  std::string text;
  bool number;

  bool operator==(const GuidLiteral& other) const {
    return number == other.number && text == other.text;
  }
};

// `head` followed by the Guid's literal.
std::string WithGuid(const char* head, const GuidLiteral& guid);

}  // namespace storetext

}  // namespace qorlog
