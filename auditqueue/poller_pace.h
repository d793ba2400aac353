// How the poller thread learns which watched types have queued rows, fetches a type's records and
// pauses between them: one object, handed to the poller when it starts (StartPoller). The module's
// pace is StorePace(): the queue store and the stop token's wait. Tests and benchmarks hand the
// poller one of their own (tests/support/scripted_pace.h). Called on the poller thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "auditqueue/pause_kind.h"
#include "platform/stop_token.h"
#include "platform/utf.h"
#include "store/audit_translate_db.h"

namespace qorlog {

class PollerPace {
 public:
  // Fills `queued` with the indexes into `watched`, ascending, of the types whose rows the pass
  // is to fetch; false when the file refuses work for now (the pass then ends as after a failed
  // fetch). The default says every type may have rows: each is fetched.
  virtual bool FindQueued(const std::vector<platform::WideString>& watched,
                          std::vector<size_t>& queued, const platform::StopToken& stop);
  // Hands `sink` the records queued for `type`, each right after its row left the queue; `stop`
  // is the poller's, for the store's waits, statements and deletions. False when the fetch ended
  // on a database failure: the file refuses work for now.
  virtual bool Fetch(const platform::WideString& type, CAuditRecordSink& sink,
                     const platform::StopToken& stop) = 0;
  // Makes the pause of `kind` (the module's: PauseLengthMs(kind)), ending early on the stop; true
  // when the poller is to end (the stop was requested). Which pause comes when is the poller's.
  virtual bool Pause(PauseKind kind, const platform::StopToken& stop) = 0;

 protected:
  ~PollerPace() = default;  // never deleted through the interface
};

// The module's pace: the module's one queue store (made on first fetch, kept until the library
// is unloaded) fetched with the poller's stop; pauses are the stop's wait for their length.
PollerPace& StorePace();
// Frees the module's queue store, at the library's unloading once no poller thread is left.
void ReleaseQueueStore();

}  // namespace qorlog
