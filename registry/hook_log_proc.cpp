#include "registry/hook_log_proc.h"

#include "contract/closed_libraries.h"
#include "platform/contained_call.h"

namespace qorlog {

namespace {

// Releases a parsed document when it goes out of scope.
class DocumentGuard {
 public:
  DocumentGuard(XmlReleaseFn release, XmlDocument document)
      : release_(release), document_(document) {}
  ~DocumentGuard() {
    if (release_ != nullptr) release_(document_);
  }
  DocumentGuard(const DocumentGuard&) = delete;
  DocumentGuard& operator=(const DocumentGuard&) = delete;

 private:
  XmlReleaseFn release_;
  XmlDocument document_;
};

template <typename Fn>
Fn Slot(const XmlApi* api, int index) {
  return reinterpret_cast<Fn>((*api)[index]);
}

}  // namespace

void CHookLogProc::Deliver(const WCHAR* text) const {
  const XmlApi* api = QorGetXmlApi();
  if (api == nullptr || text == nullptr) return;
  const auto parse = Slot<XmlParseFn>(api, kXmlApiParse);
  const auto itemText = Slot<XmlItemTextFn>(api, kXmlApiItemText);
  if (parse == nullptr || itemText == nullptr) return;

  XmlDocument document = parse(text, 0, 0);
  if (document == nullptr) return;
  DocumentGuard guard(Slot<XmlReleaseFn>(api, kXmlApiRelease), document);

  const WCHAR* recordType = itemText(document, QOR_W("Type"));
  // A record without a "Type" item matches no handler; a handler without a callback takes none.
  // What the callback's own runtime throws stays here where the platform can hold it (an MSVC
  // C++ exception on Windows); the rest goes to the caller.
  if (recordType != nullptr && callback != nullptr && type == recordType) {
    platform::CallCallbackContained(callback, text);
  }
}

}  // namespace qorlog
