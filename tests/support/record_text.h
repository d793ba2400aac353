// Audit record texts as the host's platform sends them: a root "Audit" with a Type item and other
// items after it. Every suite, benchmark and fuzzer that needs a record builds it here, so that the
// shape is written once. Plain functions, any thread.
#pragma once

#include <cstddef>
#include <string>

#include "platform/utf.h"

namespace testsupport {

// "<Audit><Type>TYPE</Type><ITEM>VALUE</ITEM></Audit>". The texts go in as they are (no
// escaping): a test may hand in markup on purpose.
std::string RecordText(const std::string& type, const std::string& item, const std::string& value);
// The common case: "<Audit><Type>TYPE</Type><Body>BODY</Body></Audit>".
std::string RecordText(const std::string& type, const std::string& body = "b");

// The same in UTF-16, as the host hands records to the module.
platform::WideString WideRecordText(const std::string& type, const std::string& item,
                                    const std::string& value);
platform::WideString WideRecordText(const std::string& type, const std::string& body = "b");

// A record of `type` with the items of a real one (Guid, Time, User), padded with a Body item to
// exactly `units` UTF-16 units (or the least that holds the other items, when `units` is smaller).
platform::WideString RecordOfSize(const std::string& type, size_t units);

// The text between the first <name> and the </name> after it, empty when there is none.
std::string ItemOf(const std::string& text, const std::string& name);

}  // namespace testsupport
