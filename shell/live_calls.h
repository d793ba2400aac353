// The live-event callbacks in flight: each OnAuditEvent call counts itself in for its whole run
// (LiveCall), so that Unload can wait for those running on other threads whether or not the
// queue's unhook waits for them, and the library may be unloaded once Unload has returned.
//
// A callback that itself calls Unload is not waited for by its own Unload, nor by another
// thread's Unload while it waits there itself (two live callbacks that unload at once would
// otherwise wait for each other). The record is made on first use and freed at the library's
// unloading, once no call is in flight.
#pragma once

namespace qorlog {

// Counts the calling thread in as running a live callback; every CountInLiveCall is matched by
// one CountOutLiveCall on the same thread. CountInLiveCall throws std::bad_alloc (nothing
// counted) when memory runs out.
void CountInLiveCall();
void CountOutLiveCall() noexcept;

// Counts the calling thread in as running a live callback, from construction to destruction.
class LiveCall {
 public:
  LiveCall();
  ~LiveCall();
  LiveCall(const LiveCall&) = delete;
  LiveCall& operator=(const LiveCall&) = delete;
};

// Returns once every live callback in flight on another thread has returned, except those whose
// thread waits here too. Never waits for the calling thread's own.
void WaitForOtherLiveCalls();

// At the library's unloading: frees the record when no call is in flight; false when one is.
bool ReleaseLiveCallsAtUnload();

}  // namespace qorlog
