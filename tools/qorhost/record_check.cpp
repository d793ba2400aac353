/*
 * Parses a record through the XML library's function table and copies out its Type item; a missing
 * table or function gives the same result as text that does not parse.
 */
#include "tools/qorhost/record_check.h"

#include "contract/closed_libraries.h"

namespace qorhost {

RecordCheck CheckRecord(const platform::WideString& text) {
  RecordCheck check;
  const XmlApi* api = QorGetXmlApi();
  if (api == nullptr) return check;
  const auto parse = reinterpret_cast<XmlParseFn>((*api)[kXmlApiParse]);
  const auto itemText = reinterpret_cast<XmlItemTextFn>((*api)[kXmlApiItemText]);
  const auto release = reinterpret_cast<XmlReleaseFn>((*api)[kXmlApiRelease]);
  if (parse == nullptr || itemText == nullptr || release == nullptr) return check;
  XmlDocument document = parse(text.c_str(), 0, 0);
  if (document == nullptr) return check;
  check.isXml = true;
  if (const WCHAR* type = itemText(document, QOR_W("Type"))) {
    check.hasType = true;
    // Copied before the release, so the result holds no pointer into the document.
    check.type = type;
  }
  release(document);
  return check;
}

}  // namespace qorhost
