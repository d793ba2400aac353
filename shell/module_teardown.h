// What the module gives back when its library is unloaded: the poller's leftovers, the watched
// types, the handler registry with its handlers, the queue store. Called by the platform's unload
// hook (platform/library_unload.h) on the unloading thread.
//
// Safe there because the host has called Unload (which ended the live subscription, so no live
// callback runs, and waited for the poller thread) and withdrawn the route before it unloads the
// module. A module still started (no Unload: the process is ending, or a host unloads a running
// module), or a poller thread not yet ended (Unload made from a stored callback and not followed
// by another call), keeps everything: a thread may still use it.
#pragma once

namespace qorlog {

namespace shell {

// Frees what the module holds when nothing can use it any more; false when it kept it.
bool TearDownModule();

// True between a Load and the Unload that stops it (module_life.cpp).
bool ModuleStarted();

}  // namespace shell

}  // namespace qorlog
