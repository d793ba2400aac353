// The module's poller pauses, as the host sees them: after each type that had records, at the
// end of a pass that found records, and at the end of a pass that found none (their lengths are
// the module's own, auditqueue/pause_kind.h). Its first pass begins at Load, before any handler
// is registered, so it finds no type and the first pass that fetches comes one idle pause later.
#pragma once

#include <cstdint>

#include "auditqueue/pause_kind.h"

namespace qorhost {

constexpr int64_t kAfterTypeMs = qorlog::PauseLengthMs(qorlog::PauseKind::AfterType);
constexpr int64_t kBusyPassMs = qorlog::PauseLengthMs(qorlog::PauseKind::AfterBusyPass);
constexpr int64_t kIdlePassMs = qorlog::PauseLengthMs(qorlog::PauseKind::AfterIdlePass);

}  // namespace qorhost
