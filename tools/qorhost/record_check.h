// Reading a record text as the module reads it: through the XML library's table (QorGetXmlApi,
// slots 3 parse, 22 item text, 2 release). Thread-safe, as the library's parsing is.
#pragma once

#include <string>

#include "platform/utf.h"

namespace qorhost {

struct RecordCheck {
  bool isXml = false;
  bool hasType = false;
  platform::WideString type;  // the record's Type item, when it has one
};

RecordCheck CheckRecord(const platform::WideString& text);

}  // namespace qorhost
