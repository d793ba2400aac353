// Record texts of the reliability suites and what they carry: "<Audit><Type>T</Type><Id>I</Id>
// </Audit>", the Id naming the record (for a stored record, also its Guid), so that a delivered
// text tells which record it was. Plain functions, any thread.
#pragma once

#include <string>

#include "platform/utf.h"
#include "tests/support/record_text.h"
#include "tests/support/wide.h"

namespace reliabilitytest {

inline std::string RecordText(const std::string& type, const std::string& id) {
  return testsupport::RecordText(type, "Id", id);
}

inline std::string IdOf(const platform::WideString& text) {
  return testsupport::ItemOf(testsupport::U8(text), "Id");
}

}  // namespace reliabilitytest
