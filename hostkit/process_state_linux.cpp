/*
 * Answers a constant false, so callers take the path for a live process.
 */
#include "hostkit/process_state.h"

namespace hostkit {

bool ProcessIsEnding() { return false; }

}  // namespace hostkit
