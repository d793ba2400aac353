// What the module gives back when its library is unloaded: the poller's leftovers, the record of
// live calls, the watched types, the handler registry with its handlers, the queue store. Called by
// the platform's unload hook (platform/library_unload.h) on the unloading thread.
//
// Safe there because the host has called Unload (which ended the live subscription, waited for
// the live callbacks on other threads and for the poller thread) and withdrawn the route before
// it unloads the module. A module still started (no Unload: the process is ending, or a host
// unloads a running module), a live callback still in flight, or a poller thread not yet ended
// (Unload made from a stored callback and not followed by another call) keeps everything: a
// thread may still use it. On Windows a poller thread holds the image (platform/image_hold.h),
// so the unloading comes at the earliest as that thread's last act.
#pragma once

namespace qorlog {

namespace shell {

// Frees what the module holds when nothing can use it any more; false when it kept it.
bool TearDownModule();

// True between a Load and the Unload that stops it (module_life.cpp).
bool ModuleStarted();

}  // namespace shell

}  // namespace qorlog
