// The poller's pace as a test or benchmark writes it: the question of which types are queued, a
// fetch and a pause of its own, each a function the test sets, else the module's behaviour (the
// question: every type may have rows): the fetch goes to a queue store of this
// object's own (`store`, zero-filled: the queue database at its usual place; a test may give it a
// busy policy) with the poller's stop, and the pause is the stop's wait.
//
// Hand it to CAuditPoller::Start, StartPoller or shell::StartModule; it must outlive the poller
// thread. Called on the poller thread; the functions see the poller's stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "auditqueue/poller_pace.h"
#include "platform/stop_token.h"
#include "platform/utf.h"
#include "store/audit_translate_db.h"

namespace testsupport {

class ScriptedPace final : public qorlog::PollerPace {
 public:
  // As PollerPace::FindQueued: false when the file refuses work.
  using FindQueuedFn =
      std::function<bool(const std::vector<platform::WideString>& watched,
                         std::vector<size_t>& queued, const platform::StopToken& stop)>;
  // As PollerPace::Fetch: false when the fetch ended on a database failure.
  using FetchFn =
      std::function<bool(const platform::WideString& type, qorlog::CAuditRecordSink& sink,
                         const platform::StopToken& stop)>;
  // As PollerPace::Pause: true when the poller is to end. Tells pauses apart by their kind.
  using PauseFn = std::function<bool(qorlog::PauseKind kind, const platform::StopToken& stop)>;

  // Empty: FetchFromStore.
  FetchFn fetch;
  // Empty: PollerPace::FindQueued, every type.
  FindQueuedFn findQueued;
  // Empty: stop.WaitForStop(qorlog::PauseLengthMs(kind)), the module's pause.
  PauseFn pause;
  // The default fetch's store.
  qorlog::CAuditTranslateDb store{};

  bool FindQueued(const std::vector<platform::WideString>& watched, std::vector<size_t>& queued,
                  const platform::StopToken& stop) override;
  bool Fetch(const platform::WideString& type, qorlog::CAuditRecordSink& sink,
             const platform::StopToken& stop) override;
  bool Pause(qorlog::PauseKind kind, const platform::StopToken& stop) override;

  // The module's fetch on `store`, for a script that adds to it.
  bool FetchFromStore(const platform::WideString& type, qorlog::CAuditRecordSink& sink,
                      const platform::StopToken& stop);
};

}  // namespace testsupport
