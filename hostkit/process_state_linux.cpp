#include "hostkit/process_state.h"

namespace platform {

bool ProcessIsEnding() { return false; }

}  // namespace platform
