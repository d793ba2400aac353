// One registered log handler: the identifier handed back to the registrant, the record type it
// wants, and the registrant's callback.
//
// Made on the heap by CHookLogProcMgr::AddProc and never changed or freed afterwards, so any
// thread may read it without a lock. Deliver runs on whichever thread delivers a record: the
// message-queue library's for live records, the poller's for stored ones.
#pragma once

#include <cstdint>

#include "contract/qor_abi.h"
#include "platform/utf.h"

namespace qorlog {

struct CHookLogProc {
  int32_t id;
  platform::WideString type;
  HookLogCallback callback;

  // Parses `text` with the XML library, reads its "Type" item and calls `callback(text)` when
  // that type equals `type` exactly (same length, same UTF-16 units). A text that does not parse,
  // or that has no "Type" item, reaches no callback. The parsed document is released on every way
  // out, an exception of the callback included. The call goes through
  // platform::CallCallbackContained, which holds what only the platform can (an MSVC C++
  // exception on Windows); any other exception goes to the caller (DeliverToAll contains it).
  void Deliver(const WCHAR* text) const;
};

}  // namespace qorlog
