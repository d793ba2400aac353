#include "tests/support/scripted_pace.h"

namespace testsupport {

bool ScriptedPace::FindQueued(const std::vector<platform::WideString>& watched,
                              std::vector<size_t>& queued, const platform::StopToken& stop) {
  return findQueued ? findQueued(watched, queued, stop)
                    : PollerPace::FindQueued(watched, queued, stop);
}

bool ScriptedPace::Fetch(const platform::WideString& type, qorlog::CAuditRecordSink& sink,
                         const platform::StopToken& stop) {
  return fetch ? fetch(type, sink, stop) : FetchFromStore(type, sink, stop);
}

bool ScriptedPace::Pause(qorlog::PauseKind kind, const platform::StopToken& stop) {
  return pause ? pause(kind, stop) : stop.WaitForStop(qorlog::PauseLengthMs(kind));
}

bool ScriptedPace::FetchFromStore(const platform::WideString& type, qorlog::CAuditRecordSink& sink,
                                  const platform::StopToken& stop) {
  store.FetchByType(type.c_str(), sink, &stop);
  return !store.fetchFailed;
}

}  // namespace testsupport
