#include "store/store_text.h"

#include "platform/kernel.h"

namespace qorlog {

namespace storetext {

bool ToAnsi(const WCHAR* text, std::string& ansi) {
  const int needed = platform::WideToAnsi(text, -1, nullptr, 0);
  if (needed <= 0) return false;
  ansi.assign(static_cast<size_t>(needed), '\0');
  if (platform::WideToAnsi(text, -1, &ansi[0], needed) != needed) return false;
  ansi.resize(static_cast<size_t>(needed) - 1);  // the terminator
  return true;
}

bool ToWide(const char* text, platform::WideString& wide) {
  const int needed = platform::AnsiToWide(text, -1, nullptr, 0);
  if (needed <= 0) return false;
  wide.assign(static_cast<size_t>(needed), 0);
  if (platform::AnsiToWide(text, -1, &wide[0], needed) != needed) return false;
  wide.resize(static_cast<size_t>(needed) - 1);
  return true;
}

std::string WithLiteral(const char* head, const std::string& value) {
  std::string sql(head);
  sql.reserve(sql.size() + value.size() + 2);
  sql += '\'';
  for (char c : value) {
    // O'Brien becomes 'O''Brien'; undoubled, its quote would end the literal early.
    if (c == '\'') sql += '\'';
    sql += c;
  }
  sql += '\'';
  return sql;
}

std::string WithGuid(const char* head, const GuidLiteral& guid) {
  // An integer stays unquoted, since quotes would make it a text value.
  return guid.number ? std::string(head) + guid.text : WithLiteral(head, guid.text);
}

}  // namespace storetext

}  // namespace qorlog
