#include "platform/thread.h"

#include <new>

#include "platform/image_hold.h"

namespace platform {

namespace {

// What a thread that holds the image starts with; freed by the thread as it starts.
struct HeldStart {
  ThreadProc proc;
  void* parameter;
  void* hold;
};

uint32_t QOR_CALL RunHoldingImage(void* raw) {
  const HeldStart start = *static_cast<HeldStart*>(raw);
  delete static_cast<HeldStart*>(raw);
  const uint32_t code = start.proc(start.parameter);
  // Nothing of the image runs after this on Windows: the thread ends inside the call.
  ReleaseOwnImageAndEndThread(start.hold, code);
  return code;
}

}  // namespace

bool Thread::StartHoldingImage(ThreadProc proc, void* parameter) {
  assert(!Started());
  auto* start = new (std::nothrow) HeldStart{proc, parameter, nullptr};
  if (start == nullptr) return false;
  start->hold = HoldOwnImage();
  void* const hold = start->hold;
  handle_ = CreateThread(RunHoldingImage, start);
  if (!Started()) {
    delete start;
    ReleaseOwnImage(hold);
  }
  return Started();
}

}  // namespace platform
