// What the demo removes on every way out, also on a second interrupt, which ends the process at
// once (hostkit::InterruptWatch's last words, on a thread of the watch's): its folder, and the
// rows it queued that are still in the queue (on Windows the machine's own, where nothing of the
// demo's may stay). Kept apart from the folder object so that it stays valid however far the demo
// has come; one lock guards it, so that a second interrupt cannot end the process half-way
// through a removal of the main thread's.
#pragma once

#include <string>
#include <vector>

#include "tools/qorhost/queue_database.h"

namespace qorhost {

// The folder's leftovers (DemoFolder::Leftovers) and the queue database's path.
void KeepLeftovers(std::vector<std::string> leftovers, const std::string& queueFile);
// Rows about to be queued: removed at the end if still there.
void KeepQueued(const std::vector<QueuedRecord>& rows);
// Deletes the kept rows still queued; the number deleted, -1 on failure.
long RemoveQueued();
// The second interrupt's last words: removes everything kept and says so on standard error.
void OnForcedExit(void* context);

// Removes everything kept when it goes (on every way out of the demo).
struct LeftoversRemover {
  LeftoversRemover() = default;
  LeftoversRemover(const LeftoversRemover&) = delete;
  LeftoversRemover& operator=(const LeftoversRemover&) = delete;
  ~LeftoversRemover();
};

}  // namespace qorhost
