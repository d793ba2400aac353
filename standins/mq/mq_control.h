// Control API of our message-queue stand-in (QorKvMQApi), for tests and the host simulator.
//
// Beside the three contract exports (Init, MQHookEvent, MQUnHookEvent; contract/closed_libraries.h)
// the library exports these calls, which play the part of the message-queue service: publishing
// events, waiting until they are delivered, making the service unavailable, and reading counters.
// Every call is thread-safe and may be made from any thread, also from within a subscriber's
// callback, except where a call says otherwise.
#pragma once

#include <cstdint>

#include "contract/qor_abi.h"

#if defined(QOR_BUILDING_MQAPI)
#define QOR_MQ_CONTROL_DECL QOR_EXPORT
#else
#define QOR_MQ_CONTROL_DECL
#endif

extern "C" {

// Counters since the library was loaded or last Reset.
typedef struct QorMQStats {
  int initCalls;          // calls of Init
  int hookCalls;          // calls of MQHookEvent, failed ones included
  int unhookCalls;        // calls of MQUnHookEvent, also those with an unknown identifier
  intptr_t lastUnhookId;  // the identifier given to the latest MQUnHookEvent (0 before any)
  int liveSubscriptions;  // subscriptions made and not yet ended
} QorMQStats;

// What Init answers from now on: non-zero makes the service available (the default), 0 makes
// Init give 0.
QOR_MQ_CONTROL_DECL void QOR_CALL QorMQ_SetAvailable(int available);

// Copies `payload` and queues it for every current subscriber of `eventName` (names compare by
// exact UTF-16 code units). Returns the number of subscribers it was queued for; 0 also when
// either text is null. The callbacks run later on the bus's dispatcher threads.
QOR_MQ_CONTROL_DECL int QOR_CALL QorMQ_Publish(const WCHAR* eventName, const WCHAR* payload);

// Waits until every event published before the call has been delivered (each callback returned,
// or its subscription ended first). 1 when that happened within `timeoutMs`, 0 on time-out.
// Called from within a callback it cannot see that callback return, and so times out.
QOR_MQ_CONTROL_DECL int QOR_CALL QorMQ_WaitIdle(uint32_t timeoutMs);

// Copies the counters into `*out` (nothing when `out` is null).
QOR_MQ_CONTROL_DECL void QOR_CALL QorMQ_GetStats(QorMQStats* out);

// Which contract call a call observer sees (QorMQ_SetCallObserver).
enum { QorMQ_CallInit = 1, QorMQ_CallHook = 2, QorMQ_CallUnhook = 3 };
typedef void(QOR_CALL* QorMQCallObserver)(int call, void* context);
// Calls `observer(call, context)` at the start of every Init, MQHookEvent and MQUnHookEvent, on
// the caller's thread, before the bus is touched and with no lock of the library's held: a test
// may raise a fault there, as a failing client library would. Null: none (the default).
QOR_MQ_CONTROL_DECL void QOR_CALL QorMQ_SetCallObserver(QorMQCallObserver observer, void* context);

// Whether MQUnHookEvent waits for the subscription's callbacks already running (non-zero, the
// default) or returns at once, as a queue that promises no such wait may.
QOR_MQ_CONTROL_DECL void QOR_CALL QorMQ_SetUnhookWaits(int waits);

// How the dispatcher threads call a subscriber: dispatcher(callback, payload, context), which
// returns what it likes (the result is not read). A test hands over a function of another
// runtime's, e.g. one that calls the callback under its own structured-exception handler, as a
// host's queue may. Null: the callback is called directly (the default).
typedef int(QOR_CALL* QorMQDispatcher)(MQEventCallback callback, const WCHAR* payload,
                                       void* context);
QOR_MQ_CONTROL_DECL void QOR_CALL QorMQ_SetDispatcher(QorMQDispatcher dispatcher);

// Ends every subscription, drops the undelivered events, zeroes the counters and makes the
// service available again, with no call observer, no dispatcher and an unhook that waits. Called
// outside the bus's threads it also waits for the running callbacks and stops the dispatcher
// threads; a host calls it before it unloads the library. Subscription identifiers are not reused
// after a Reset.
QOR_MQ_CONTROL_DECL void QOR_CALL QorMQ_Reset(void);

}  // extern "C"
