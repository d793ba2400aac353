#include "auditqueue/poller_pace.h"

#include "platform/single_instance.h"

namespace qorlog {

bool PollerPace::FindQueued(const std::vector<platform::WideString>& watched,
                            std::vector<size_t>& queued, const platform::StopToken& /*stop*/) {
  queued.clear();
  queued.reserve(watched.size());
  for (size_t i = 0; i < watched.size(); ++i) queued.push_back(i);
  return true;
}

namespace {

// Made zero-filled on the first fetch and kept until the library is unloaded (it outlives every
// stop and start). Used on the poller thread only.
platform::SingleInstance<CAuditTranslateDb> g_store;

class QueueStorePace final : public PollerPace {
 public:
  // One connection and one query a pass tell which types to fetch; with no type watched the
  // store is not even made.
  bool FindQueued(const std::vector<platform::WideString>& watched, std::vector<size_t>& queued,
                  const platform::StopToken& stop) override {
    queued.clear();
    if (watched.empty()) return true;
    return g_store.Get()->FindQueuedTypes(watched, queued, &stop);
  }
  bool Fetch(const platform::WideString& type, CAuditRecordSink& sink,
             const platform::StopToken& stop) override {
    CAuditTranslateDb* store = g_store.Get();
    store->FetchByType(type.c_str(), sink, &stop);
    return !store->fetchFailed;
  }
  bool Pause(PauseKind kind, const platform::StopToken& stop) override {
    return stop.WaitForStop(PauseLengthMs(kind));
  }
};

QueueStorePace g_storePace;  // stateless

}  // namespace

PollerPace& StorePace() { return g_storePace; }

void ReleaseQueueStore() { g_store.Release(); }

}  // namespace qorlog
