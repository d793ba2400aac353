// libFuzzer target: delivery of arbitrary record texts to the log handler registry, through
// CHookLogProcMgr::DeliverToAll and through the live event's callback OnAuditEvent.
//
// A few handlers of fixed types are registered once, some through AddProc and some through the
// route handler OnRegHookLog, with types that differ only in letter case, by a trailing blank,
// or not at all. For each input (a record text, fuzz_text.h) the fuzzer works out which handlers
// the record is for by reading its "Type" item itself through the XML library, then delivers it
// both ways and checks each delivery: exactly those handlers were called, once each, in
// registration order, each with the very text delivered. Crashes, sanitizer reports and leaks
// are libFuzzer's to report; a broken property aborts. One thread.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "contract/closed_libraries.h"
#include "fuzz/fuzz_text.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/entry_handlers.h"

namespace {

using platform::WideString;

// The handlers' types, in registration order; the odd ones register through the route handler.
const WCHAR* const kTypes[] = {QOR_W("login"), QOR_W("Login"),        QOR_W("login "), QOR_W(""),
                               QOR_W("login"), QOR_W("\u7c7b\u578b"), QOR_W("a&b<c")};
constexpr size_t kHandlers = std::size(kTypes);

// One call of a handler's callback: which handler, and the text it was given.
struct Call {
  size_t handler;
  const WCHAR* text;
};
std::vector<Call> g_calls;

template <size_t N>
int QOR_CALL Record(const WCHAR* text) {
  g_calls.push_back({N, text});
  return 0;
}

template <size_t... N>
void RegisterAll(std::index_sequence<N...>) {
  const HookLogCallback callbacks[] = {&Record<N>...};
  for (size_t i = 0; i < kHandlers; ++i) {
    if (i % 2 == 0) {
      qorlog::CHookLogProcMgr::Instance()->AddProc(WideString(kTypes[i]), callbacks[i]);
    } else {
      OnRegHookLog(kTypes[i], callbacks[i]);
    }
  }
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "delivery_fuzzer: %s\n", what);
  std::abort();
}

// The handlers that `text` is for, first registered first, read through the XML library.
std::vector<size_t> Addressees(const WideString& text) {
  const XmlApi& api = *QorGetXmlApi();
  std::vector<size_t> addressees;
  XmlDocument document = reinterpret_cast<XmlParseFn>(api[kXmlApiParse])(text.c_str(), 0, 0);
  if (document == nullptr) return addressees;
  const WCHAR* type =
      reinterpret_cast<XmlItemTextFn>(api[kXmlApiItemText])(document, QOR_W("Type"));
  for (size_t i = 0; i < kHandlers && type != nullptr; ++i) {
    if (WideString(kTypes[i]) == type) addressees.push_back(i);
  }
  reinterpret_cast<XmlReleaseFn>(api[kXmlApiRelease])(document);
  return addressees;
}

void CheckCalls(const std::vector<size_t>& expected, const WCHAR* text) {
  Require(g_calls.size() == expected.size(), "the wrong number of handlers was called");
  for (size_t i = 0; i < expected.size(); ++i) {
    Require(g_calls[i].handler == expected[i], "a handler was called out of turn or wrongly");
    Require(g_calls[i].text == text, "a handler was given another text than the one delivered");
  }
  g_calls.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  RegisterAll(std::make_index_sequence<kHandlers>());
  Require(qorlog::CHookLogProcMgr::Instance()->SizeForTests() == kHandlers,
          "a registration was lost");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WideString text = qorfuzz::RecordText(data, size);
  const std::vector<size_t> expected = Addressees(text);
  g_calls.clear();
  qorlog::CHookLogProcMgr::Instance()->DeliverToAll(text.c_str());
  CheckCalls(expected, text.c_str());
  OnAuditEvent(text.c_str(), nullptr);
  CheckCalls(expected, text.c_str());
  return 0;
}
