#include "tests/reliability/in_process_module.h"

#include "contract/qor_abi.h"

extern "C" {
// The module's exports, linked into the test executable (qor_module).
int QOR_CALL Load(uintptr_t context);
int QOR_CALL Unload(void);
}

namespace reliabilitytest {

InProcessModule::InProcessModule(uint32_t pauseDivisor)
    : pauseDivisor_(pauseDivisor == 0 ? 1 : pauseDivisor) {
  seams_.fetch = &InProcessModule::Fetch;
  seams_.pause = &InProcessModule::Pause;
  seams_.context = this;
}

InProcessModule::~InProcessModule() {
  if (loaded_) Unload();
  qorlog::SetPollerSeamsForTesting(nullptr);
}

void InProcessModule::Load() {
  store_.busyPolicy = &busy;
  qorlog::SetPollerSeamsForTesting(&seams_);
  ::Load(0);
  loaded_ = true;
}

std::chrono::microseconds InProcessModule::Unload() {
  const auto start = std::chrono::steady_clock::now();
  ::Unload();
  const auto took = std::chrono::steady_clock::now() - start;
  loaded_ = false;
  qorlog::SetPollerSeamsForTesting(nullptr);
  return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

int InProcessModule::Passes() {
  std::lock_guard<std::mutex> hold(lock_);
  return passes_;
}

bool InProcessModule::WaitForPasses(int count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(lock_);
  const int target = passes_ + count;
  return passEnded_.wait_for(hold, timeout, [&] { return passes_ >= target; });
}

bool InProcessModule::Fetch(void* context, qorlog::CLogTypeWatcher& watcher,
                            const platform::WideString& type, qorlog::CAuditRecordSink& sink) {
  // The watcher's keep-polling flag as the stop token, as the module's own fetch gives it.
  qorlog::CAuditTranslateDb& store = static_cast<InProcessModule*>(context)->store_;
  store.FetchByType(type.c_str(), sink, watcher.KeepPollingFlag());
  return !store.fetchFailed;
}

bool InProcessModule::Pause(void* context, qorlog::CLogTypeWatcher& watcher,
                            uint32_t milliseconds) {
  auto* self = static_cast<InProcessModule*>(context);
  if (milliseconds != qorlog::kPauseAfterType) {
    std::lock_guard<std::mutex> hold(self->lock_);
    ++self->passes_;
    self->passEnded_.notify_all();
  }
  return watcher.WaitForStop(milliseconds / self->pauseDivisor_);
}

}  // namespace reliabilitytest
