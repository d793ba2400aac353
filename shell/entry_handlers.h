// The two ways work enters the module while it runs.
//
// OnRegHookLog is the plugin framework's handler of the route contract::kRegHookLogRoute: another
// plugin registers a log handler for one record type. OnAuditEvent is the message-queue callback
// of the live event contract::kAuditEventName, whose payload is one record text. Both
// run on whatever threads their callers use, possibly several at once. They are C boundaries into
// code that is not ours (the framework's and the message-queue library's frames): nothing is
// raised through them.
#pragma once

#include "contract/qor_abi.h"

// Watches `type` and registers a handler for it; returns the handler's identifier (1, 2, ...).
// A null type, or a registration that fails (out of memory), registers nothing and returns 0.
int QOR_CALL OnRegHookLog(const WCHAR* type, HookLogCallback callback);

// Writes "HookPlatformLog_<text>\n" to the debug channel and offers the record to every handler.
// Returns 0. A null payload is ignored. A handler that throws keeps the record from no other.
// Counted in flight for its whole run (shell/live_calls.h): Unload waits for it. It is counted
// out also when a structured exception raised in a registrant's callback (one the contained call
// does not hold, an access violation) is taken by a handler of the host's above it: the module
// stays usable, and a later Unload on another thread does not wait for it. What that delivery
// held besides (its parsed record) is not given back then.
int QOR_CALL OnAuditEvent(const WCHAR* text, void* context);
