#include "tools/qorhost/demo_command.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "hostkit/environment.h"
#include "hostkit/interrupt.h"
#include "hostkit/queue_writer.h"
#include "tools/qorhost/demo_folder.h"
#include "tools/qorhost/demo_leftovers.h"
#include "tools/qorhost/demo_tally.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/guid_text.h"
#include "tools/qorhost/host_session.h"
#include "tools/qorhost/poller_pace.h"
#include "tools/qorhost/queue_database.h"

namespace qorhost {
namespace {

// A demo record: which of the demo's two types (0 or 1) and the items after its Type item.
struct DemoRecord {
  int type;
  const char* items;
};

const char* const kTypeNames[] = {"FileAudit", "ProcessAudit"};

const std::vector<DemoRecord> kLive = {
    {0, "<Path>C:\\Users\\demo\\report.docx</Path><Action>open</Action>"},
    {1, "<Image>notepad.exe</Image><Action>start</Action>"},
    {0, "<Path>C:\\Users\\demo\\notes.txt</Path><Action>write</Action>"},
};

// Queued after the live records: fetched on the poller's next idle pass.
const std::vector<DemoRecord> kFirstBatch = {
    {1, "<Image>calc.exe</Image><Action>start</Action>"},
    {0, "<Path>C:\\Windows\\win.ini</Path><Action>read</Action>"},
    {1, "<Image>cmd.exe</Image><Action>exit</Action>"},
};

// Queued once the first batch has arrived: fetched on the pass after one that found records.
const std::vector<DemoRecord> kSecondBatch = {
    {0, "<Path>C:\\Users\\demo\\report.docx</Path><Action>close</Action>"},
};

// The demo's two types. In a queue of the demo's own folder they are FileAudit and
// ProcessAudit; in the machine's one queue (Windows), where the host's own components queue
// records of any type, each takes a suffix unique to this run, so that the demo neither takes a
// record it did not queue nor counts one as its own.
std::vector<std::string> DemoTypes(bool sharedQueue) {
  const std::string suffix = sharedQueue ? "-demo-" + GuidText(NewGuid()).substr(1, 8) : "";
  return {kTypeNames[0] + suffix, kTypeNames[1] + suffix};
}

std::string RecordText(const DemoRecord& record, const std::vector<std::string>& types) {
  return "<Audit><Type>" + types[static_cast<size_t>(record.type)] + "</Type>" + record.items +
         "</Audit>";
}

const char* const kIntroduction[] = {
    "The demo loads the module as its host does, registers handlers for two record types,",
    "then prints each record a handler receives: time, type, #N (the handler's number), road, "
    "record.",
    "Road: live = sent on the message queue, at once; "
    "stored = queued, fetched by the poller in 10 s.",
};

struct Stage {
  Clock::time_point expectedAt;  // when the poller's pass that fetches the batch should come
  const char* what;
};

// Why the demo stopped early: 0 it did not.
enum Stop : int { kNotStopped = 0, kInterrupted, kTerminated, kHungUp, kOutputClosed };

void OnInterrupt(hostkit::InterruptKind kind, void* context) {
  int none = kNotStopped;
  static_cast<std::atomic<int>*>(context)->compare_exchange_strong(
      none, kind == hostkit::InterruptKind::Interrupt   ? kInterrupted
            : kind == hostkit::InterruptKind::Terminate ? kTerminated
                                                        : kHungUp);
}

void OnOutputClosed(void* context) {
  int none = kNotStopped;
  static_cast<std::atomic<int>*>(context)->compare_exchange_strong(none, kOutputClosed);
}

const char* StopText(int stop) {
  switch (stop) {
    case kInterrupted:
      return "Ctrl-C";
    case kTerminated:
      return "a termination request";
    case kHungUp:
      return "a hangup";
    default:
      return "standard output closing";
  }
}

bool Queue(QueueDatabase& queue, const std::vector<DemoRecord>& batch,
           const std::vector<std::string>& types, DemoTally& tally, Output& out,
           const std::string& note) {
  std::vector<QueuedRecord> rows;
  for (const DemoRecord& record : batch) {
    const std::string& type = types[static_cast<size_t>(record.type)];
    tally.Expect(Road::Stored, type);
    rows.push_back({platform::Utf8ToUtf16(GuidText(NewGuid())), platform::Utf8ToUtf16(type),
                    platform::Utf8ToUtf16(RecordText(record, types))});
  }
  // Kept before they are written: whatever ends the demo, they are removed if still queued.
  KeepQueued(rows);
  std::string problem;
  if (!queue.Insert(rows, &problem)) {
    out.Problem(problem);
    return false;
  }
  out.Line("queued " + std::to_string(rows.size()) +
               (rows.size() == 1 ? " stored record; " : " stored records; ") + note,
           JsonLine().Add("event", "queued").Add("count", static_cast<int64_t>(rows.size())));
  return true;
}

// Waits until every stored record sent so far has arrived, the deadline has passed or Ctrl-C
// came; shows a countdown (Output::Progress; a JSON event each second with --json). True when
// they all arrived.
bool WaitWithCountdown(DemoTally& tally, Output& out, const std::atomic<int>& interrupted,
                       const Stage& stage, Clock::time_point deadline) {
  const int before = tally.Arrived(Road::Stored);
  int64_t lastShown = -1;
  while (!tally.WaitForRoad(Road::Stored, 200)) {
    if (interrupted.load() != kNotStopped || Clock::now() >= deadline) {
      out.EndProgress();
      return false;
    }
    const int arrived = tally.Arrived(Road::Stored);
    const int expected = tally.Expected(Road::Stored);
    // Once the pass has begun, the next type's records follow the pause after each type.
    const bool passBegun = arrived > before;
    const int64_t untilPass =
        passBegun
            ? MillisUntil(tally.LastArrival(Road::Stored) + std::chrono::milliseconds(kAfterTypeMs))
            : MillisUntil(stage.expectedAt);
    const int64_t remaining = untilPass > 0 ? (untilPass + 999) / 1000 : 0;
    if (remaining == lastShown) continue;
    lastShown = remaining;
    const std::string what = passBegun ? "the next type after the poller's 1 s pause" : stage.what;
    const std::string text =
        "  waiting for the poller: " + std::to_string(arrived) + " of " + std::to_string(expected) +
        " stored records arrived; " + what +
        (remaining > 0 ? " in about " + std::to_string(remaining) + " s" : " any moment");
    // For people: one line on standard error, rewritten on a terminal; JSON readers get events.
    if (out.Json()) {
      out.Line(text, JsonLine()
                         .Add("event", "progress")
                         .Add("stored_arrived", arrived)
                         .Add("stored_expected", expected)
                         .Add("next_pass_in_s", remaining));
    } else {
      out.Progress(text);
    }
  }
  out.EndProgress();
  return true;
}

// Says which queue database the demo uses, and on the machine's one queue what it does there.
void Introduce(Output& out, const DemoFolder& folder, const std::string& database, bool sharedQueue,
               const std::vector<std::string>& types) {
  if (!out.Json()) {
    for (const char* line : kIntroduction) out.Line(line, JsonLine());
  }
  const std::string note =
      sharedQueue ? "; the machine's own queue, which the host's components use too: the demo "
                    "queues only records of the types " +
                        types[0] + " and " + types[1] +
                        ", unique to this run, and removes those still queued at the end"
                  : "";
  out.Line("demo folder " + folder.Path() + "; queue database " + database + note,
           JsonLine()
               .Add("event", "demo")
               .Add("folder", folder.Path())
               .Add("database", database)
               .Add("shared_queue", sharedQueue)
               .Add("types", types[0] + " " + types[1]));
}

// Registers the demo's handlers; false with a line on failure.
bool RegisterTypes(HostSession& session, const std::vector<std::string>& types, DemoTally& tally,
                   Output& out) {
  for (const std::string& type : types) {
    int id = 0;
    std::string problem;
    if (!session.Register(platform::Utf8ToUtf16(type), &tally, &id, &problem)) {
      out.Problem(problem);
      return false;
    }
    out.Line("registered handler #" + std::to_string(id) + " for type \"" + type + "\"",
             JsonLine().Add("event", "registered").Add("type", type).Add("id", id));
  }
  return true;
}

void PublishLive(const std::vector<std::string>& types, DemoTally& tally, Output& out) {
  out.Line("publishing " + std::to_string(kLive.size()) + " live records",
           JsonLine().Add("event", "publishing").Add("count", static_cast<int64_t>(kLive.size())));
  for (const DemoRecord& record : kLive) {
    tally.Expect(Road::Live, types[static_cast<size_t>(record.type)]);
    HostSession::Publish(platform::Utf8ToUtf16(RecordText(record, types)));
  }
  HostSession::WaitLiveDelivered(60000);
}

// Queues both batches, each once the poller can fetch it, and waits for them; true when every
// stored record arrived in time.
bool QueueAndWait(QueueDatabase& queue, const std::vector<std::string>& types, DemoTally& tally,
                  Output& out, const std::atomic<int>& interrupted, Clock::time_point loaded,
                  Clock::time_point deadline) {
  // The poller's first pass starts with Load and finds nothing queued; the next comes 10 s on.
  if (!Queue(queue, kFirstBatch, types, tally, out,
             "the poller fetches them on its next pass (10 s after one that found nothing)") ||
      !WaitWithCountdown(tally, out, interrupted,
                         {loaded + std::chrono::milliseconds(kIdlePassMs), "its next pass"},
                         deadline)) {
    return false;
  }
  // After a pass that found records the next one comes 5 s after the last type's 1 s pause.
  return Queue(queue, kSecondBatch, types, tally, out,
               "the pass after one that found records comes 5 s after it") &&
         WaitWithCountdown(tally, out, interrupted,
                           {tally.LastArrival(Road::Stored) +
                                std::chrono::milliseconds(kAfterTypeMs + kBusyPassMs),
                            "its next pass"},
                           deadline);
}

// The rows of the demo's types still queued, then (on the machine's queue) their removal.
long CountAndRemoveLeft(QueueDatabase& queue, const std::vector<std::string>& types,
                        bool sharedQueue, Output& out) {
  long rowsLeft = 0;
  for (const std::string& type : types) {
    rowsLeft += std::max(0L, queue.CountRows(platform::Utf8ToUtf16(type)));
  }
  const long removed = RemoveQueued();
  if (sharedQueue || removed != 0) {
    out.Line(removed < 0 ? "the demo's records still queued could not be removed"
                         : "removed the demo's records still queued: " + std::to_string(removed),
             JsonLine().Add("event", "removed").Add("rows", static_cast<int64_t>(removed)));
  }
  return rowsLeft;
}

}  // namespace

int RunDemo(const DemoOptions& options, Output& out) {
  out.SetProgressTerminal(!out.Json() && hostkit::StandardErrorIsTerminal());
  std::atomic<int> interrupted{kNotStopped};
  // The watch outlives the folder: a second interrupt after the folder is gone finds nothing
  // to remove, rather than the default action, which would end the process before it.
  hostkit::InterruptWatch watch(OnInterrupt, &interrupted, OnForcedExit);
  out.OnClosed(OnOutputClosed, &interrupted);
  DemoFolder folder;
  // Where the platform follows QORHOOK_SYSTEM_DIR the queue is the folder's own; elsewhere it is
  // the machine's one queue, fixed by the system directory.
  const bool sharedQueue = !hostkit::SystemDirectoryFollowsEnvironment();
  hostkit::SetEnv("QORHOOK_SYSTEM_DIR", folder.SystemDir());
  const std::string database = hostkit::QueueDatabasePath();
  folder.AdoptIfNew(database);
  KeepLeftovers(folder.Leftovers(), database);
  const LeftoversRemover remover;
  const std::vector<std::string> types = DemoTypes(sharedQueue);
  HostSession session;
  std::string problem;
  if (!session.Start(options.module, &problem)) {
    out.Problem(problem);
    return kExitFailed;
  }
  Introduce(out, folder, database, sharedQueue, types);
  const Clock::time_point loaded = Clock::now();
  const Clock::time_point deadline = loaded + std::chrono::seconds(options.waitSeconds);
  out.Line("loaded " + session.Module().Path(),
           JsonLine().Add("event", "loaded").Add("module", session.Module().Path()));
  DemoTally tally(out, std::max(types[0].size(), types[1].size()));
  if (!RegisterTypes(session, types, tally, out)) return kExitFailed;
  PublishLive(types, tally, out);

  QueueDatabase queue;
  bool complete = queue.Open(database, &problem);
  if (!complete) out.Problem(problem);
  complete = complete && QueueAndWait(queue, types, tally, out, interrupted, loaded, deadline);
  session.Shutdown();
  out.Line("unloaded", JsonLine().Add("event", "unloaded"));
  const long rowsLeft = CountAndRemoveLeft(queue, types, sharedQueue, out);
  const int missing = tally.PrintSummary(rowsLeft, MillisSince(loaded) / 1000.0);
  out.OnClosed(nullptr, nullptr);
  const int stop = interrupted.load();
  if (stop != kNotStopped) {
    out.Final("demo interrupted by " + std::string(StopText(stop)) + " after " +
                  std::to_string(MillisSince(loaded) / 1000) + " s; its folder " + folder.Path() +
                  " is removed",
              JsonLine().Add("event", "interrupted").Add("by", StopText(stop)));
    return stop == kOutputClosed ? kExitFailed : kExitInterrupted;
  }
  return complete && missing == 0 ? kExitOk : kExitFailed;
}

}  // namespace qorhost
