// The export of our XML stand-in: QorGetXmlApi and its table, whose slot 2 releases a document,
// slot 3 parses a record and slot 22 reads an item (xml_document.h); every other slot is null.
// No exception leaves the library: a failure gives null.
#include "contract/closed_libraries.h"
#include "platform/c_boundary.h"
#include "standins/common/slot_table.h"
#include "standins/xml/xml_document.h"

namespace {

void QOR_CALL ReleaseDocument(XmlDocument document) {
  delete static_cast<qorxml::Document*>(document);
}

// `flags` and `options` mean nothing to this library.
XmlDocument QOR_CALL ParseDocument(const WCHAR* text, int /*flags*/, int /*options*/) {
  return platform::Guarded(nullptr, [&] { return qorxml::Document::Parse(text).release(); });
}

const WCHAR* QOR_CALL ItemText(XmlDocument document, const WCHAR* name) {
  if (document == nullptr) return nullptr;
  return platform::Guarded(
      nullptr, [&] { return static_cast<qorxml::Document*>(document)->ItemText(name); });
}

void* g_xmlApiTable[kXmlApiSlots] = {};

// Fills the used slots while the library loads, before anyone can ask for the table.
const XmlApi* MakeXmlApi() {
  standin::PutSlot<kXmlApiRelease>(g_xmlApiTable, &ReleaseDocument);
  standin::PutSlot<kXmlApiParse>(g_xmlApiTable, &ParseDocument);
  standin::PutSlot<kXmlApiItemText>(g_xmlApiTable, &ItemText);
  return reinterpret_cast<const XmlApi*>(&g_xmlApiTable);
}

const XmlApi* const g_xmlApi = MakeXmlApi();

}  // namespace

extern "C" const XmlApi* QOR_CALL QorGetXmlApi(void) { return g_xmlApi; }
