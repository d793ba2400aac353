#include "tools/qorhost/demo_leftovers.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "tools/qorhost/demo_folder.h"

namespace qorhost {
namespace {

std::mutex g_leftoversLock;
std::vector<std::string> g_leftovers;  // guarded by g_leftoversLock
std::string g_queueFile;               // guarded by g_leftoversLock
std::vector<QueuedRecord> g_queued;    // guarded by g_leftoversLock

// Deletes the rows the demo queued that are still queued; the number deleted, -1 on failure.
// For a caller that holds g_leftoversLock.
long RemoveQueuedLocked() {
  if (g_queued.empty()) return 0;
  QueueDatabase queue;
  std::string problem;
  const long removed = queue.Open(g_queueFile, &problem) ? queue.Remove(g_queued) : -1;
  if (removed >= 0) g_queued.clear();
  return removed;
}

}  // namespace

void KeepLeftovers(std::vector<std::string> leftovers, const std::string& queueFile) {
  std::lock_guard<std::mutex> hold(g_leftoversLock);
  g_leftovers = std::move(leftovers);
  g_queueFile = queueFile;
}

void KeepQueued(const std::vector<QueuedRecord>& rows) {
  std::lock_guard<std::mutex> hold(g_leftoversLock);
  g_queued.insert(g_queued.end(), rows.begin(), rows.end());
}

long RemoveQueued() {
  std::lock_guard<std::mutex> hold(g_leftoversLock);
  return RemoveQueuedLocked();
}

LeftoversRemover::~LeftoversRemover() {
  std::lock_guard<std::mutex> hold(g_leftoversLock);
  RemoveQueuedLocked();
  DemoFolder::Remove(g_leftovers);
  g_leftovers.clear();
}

void OnForcedExit(void*) {
  std::lock_guard<std::mutex> hold(g_leftoversLock);
  const bool rows = !g_queued.empty();
  const long removed = RemoveQueuedLocked();
  DemoFolder::Remove(g_leftovers);
  std::fputs(rows && removed < 0
                 ? "qorhost: demo ended at once by a second interrupt; its folder is removed, "
                   "but the records it queued could not be removed\n"
                 : "qorhost: demo ended at once by a second interrupt; its folder and the "
                   "records it queued are removed\n",
             stderr);
}

}  // namespace qorhost
