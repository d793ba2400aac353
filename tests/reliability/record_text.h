// Record texts of the reliability suites and what they carry: "<Audit><Type>T</Type><Id>I</Id>
// </Audit>", the Id naming the record (for a stored record, also its Guid), so that a delivered
// text tells which record it was. Plain functions, any thread.
#pragma once

#include <string>

#include "platform/utf.h"
#include "tests/support/wide.h"

namespace reliabilitytest {

inline std::string RecordText(const std::string& type, const std::string& id) {
  return "<Audit><Type>" + type + "</Type><Id>" + id + "</Id></Audit>";
}

// The text between <name> and </name>, empty when there is none.
inline std::string ItemOf(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = text.find(open);
  if (start == std::string::npos) return std::string();
  const size_t end = text.find("</" + name + ">", start);
  if (end == std::string::npos) return std::string();
  return text.substr(start + open.size(), end - start - open.size());
}

inline std::string IdOf(const platform::WideString& text) {
  return ItemOf(testsupport::U8(text), "Id");
}

}  // namespace reliabilitytest
