// The module's poller pauses, as the host sees them: after each type that had records, at the
// end of a pass that found records, and at the end of a pass that found none. Its first pass
// begins at Load, before any handler is registered, so it finds no type and the first pass that
// fetches comes one idle pause later.
#pragma once

#include <cstdint>

namespace qorhost {

constexpr int64_t kAfterTypeMs = 1000;
constexpr int64_t kBusyPassMs = 5000;
constexpr int64_t kIdlePassMs = 10000;

}  // namespace qorhost
