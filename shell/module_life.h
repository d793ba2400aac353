// The module's life between the host's Load and Unload (the exports in plugin_exports.cpp are
// these, guarded): StartModule joins COM's multithreaded apartment, subscribes to the live audit
// event when the message-queue service is there, registers the route handler, watches the types
// of every handler registered so far and starts the audit poller with the pace given; StopModule
// drops the watched types, cancels the live subscription, stops the poller and waits for its
// thread to end (what a stop means for that thread: auditqueue/poller.h). Both decide under one
// lock and hand the poller the number of that decision (StartPoller/StopPoller), and neither
// holds that lock while it waits for a thread.
//
// A second start before a stop sets up nothing again (one subscription, one thread) but starts a
// poller again whose thread has ended without a stop; a stop without a
// start, or a second one, cancels no subscription and still returns only once a poller thread
// stopped before it has ended. Both may come on any threads, at once too: each waits for a
// poller thread stopped before it, and the module ends in the state of the last call. A stop
// made on the poller thread (from a stored record's callback) does not wait for that thread.
//
// In-process suites and benchmarks call StartModule with a pace of their own; the module's Load
// hands it StorePace(). Both may throw (std::bad_alloc): the exports contain it.
#pragma once

#include "auditqueue/poller_pace.h"

namespace qorlog {

namespace shell {

// Load's work. 0, also on failure: what was set up stays set up, and StopModule takes it down.
int StartModule(PollerPace& pace);
// Unload's work. 0.
int StopModule();

}  // namespace shell

}  // namespace qorlog
