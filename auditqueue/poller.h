// The audit poller: one background thread that drains the queue database for every watched type
// and hands each stored record to the log handler registry, as the live event does.
//
// StartPoller (end of Load) and StopPoller (in Unload) run on the host's thread; the thread runs
// CLogTypeWatcher::PollLoop. Pacing: 1000 ms after each type that had records, then 5000 ms at
// the end of a pass that found records, 10000 ms after one that found none. StopPoller clears
// `running`, which ends any pause, busy wait or running statement of the store at once, and
// waits for the thread to end; the thread looks at `running` before each pass and each type,
// and delivers every record the store has already taken from the queue (the store deletes no
// row once the stop is asked, and returns only the rows it deleted). So Unload takes at most one
// busy step, a few milliseconds of a statement, and the callbacks of the batch in hand. Once
// StopPoller has returned the thread no longer exists, so the module may be unloaded at once.
//
// StopPoller called on the poller thread itself (from a stored record's callback) does not wait
// for itself: the thread ends by itself after the batch's deliveries, and frees its watcher (see
// CLogTypeWatcher::DestroyInstance); the next StartPoller or StopPoller made on another thread
// waits for it. StartPoller while a thread runs starts no second one.
#pragma once

#include <cstdint>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "contract/qor_abi.h"
#include "platform/utf.h"

void StartPoller();
void StopPoller();
uint32_t QOR_CALL PollerThreadProc(void* parameter);

// Pause lengths, in milliseconds.
enum : uint32_t {
  kPauseAfterType = 1000,
  kPauseAfterBusyPass = 5000,
  kPauseAfterIdlePass = 10000,
};

// Test seams: where the thread fetches and how it pauses. Unset members keep their defaults
// (fetch from the queue database; wait on the watcher's stop event). Set before StartPoller and
// cleared after StopPoller; not for use while a poller runs.
struct PollerSeams {
  // Empties `contents`, then fills it with the record texts queued for `type`.
  void (*fetch)(void* context, CLogTypeWatcher& watcher, const platform::WideString& type,
                std::vector<platform::WideString>& contents) = nullptr;
  // Pauses `milliseconds`; returns false when the poller is to stop.
  bool (*pause)(void* context, CLogTypeWatcher& watcher, uint32_t milliseconds) = nullptr;
  void* context = nullptr;
};
void SetPollerSeamsForTesting(const PollerSeams* seams);

// The default fetch: the module's one queue store, made on first use and kept for the life of
// the module (poller_store.cpp). Poller thread only.
void FetchQueuedRecords(CLogTypeWatcher& watcher, const platform::WideString& type,
                        std::vector<platform::WideString>& contents);
