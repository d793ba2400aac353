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
#include "tools/qorhost/demo_tally.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/guid_text.h"
#include "tools/qorhost/host_session.h"
#include "tools/qorhost/poller_pace.h"
#include "tools/qorhost/queue_database.h"

namespace qorhost {
namespace {

struct DemoRecord {
  const char* type;
  const char* text;
};

const char* const kTypes[] = {"FileAudit", "ProcessAudit"};

const std::vector<DemoRecord> kLive = {
    {"FileAudit",
     "<Audit><Type>FileAudit</Type><Path>C:\\Users\\demo\\report.docx</Path>"
     "<Action>open</Action></Audit>"},
    {"ProcessAudit",
     "<Audit><Type>ProcessAudit</Type><Image>notepad.exe</Image>"
     "<Action>start</Action></Audit>"},
    {"FileAudit",
     "<Audit><Type>FileAudit</Type><Path>C:\\Users\\demo\\notes.txt</Path>"
     "<Action>write</Action></Audit>"},
};

// Queued after the live records: fetched on the poller's next idle pass.
const std::vector<DemoRecord> kFirstBatch = {
    {"ProcessAudit",
     "<Audit><Type>ProcessAudit</Type><Image>calc.exe</Image>"
     "<Action>start</Action></Audit>"},
    {"FileAudit",
     "<Audit><Type>FileAudit</Type><Path>C:\\Windows\\win.ini</Path>"
     "<Action>read</Action></Audit>"},
    {"ProcessAudit",
     "<Audit><Type>ProcessAudit</Type><Image>cmd.exe</Image>"
     "<Action>exit</Action></Audit>"},
};

// Queued once the first batch has arrived: fetched on the pass after one that found records.
const std::vector<DemoRecord> kSecondBatch = {
    {"FileAudit",
     "<Audit><Type>FileAudit</Type><Path>C:\\Users\\demo\\report.docx</Path>"
     "<Action>close</Action></Audit>"},
};

const char* const kIntroduction[] = {
    "The demo loads the module as its host does, registers handlers for FileAudit and "
    "ProcessAudit,",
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

// What a second interrupt removes before the process ends, kept apart from the folder object
// so that it stays valid however far the demo has come.
std::mutex g_leftoversLock;
std::vector<std::string> g_leftovers;  // guarded by g_leftoversLock

void KeepLeftovers(std::vector<std::string> leftovers) {
  std::lock_guard<std::mutex> hold(g_leftoversLock);
  g_leftovers = std::move(leftovers);
}

// Removes the leftovers on the way out of the demo, under the lock, so that a second interrupt
// cannot end the process half-way through a removal of the main thread's.
struct LeftoversRemover {
  LeftoversRemover() = default;
  LeftoversRemover(const LeftoversRemover&) = delete;
  LeftoversRemover& operator=(const LeftoversRemover&) = delete;
  ~LeftoversRemover() {
    std::lock_guard<std::mutex> hold(g_leftoversLock);
    DemoFolder::Remove(g_leftovers);
    g_leftovers.clear();
  }
};

void OnForcedExit(void*) {
  std::lock_guard<std::mutex> hold(g_leftoversLock);
  DemoFolder::Remove(g_leftovers);
  std::fputs("qorhost: demo ended at once by a second interrupt; its folder is removed\n", stderr);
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

bool Queue(QueueDatabase& queue, const std::vector<DemoRecord>& batch, DemoTally& tally,
           Output& out, const std::string& note) {
  std::vector<QueuedRecord> rows;
  for (const DemoRecord& record : batch) {
    tally.Expect(Road::Stored, record.type);
    rows.push_back({platform::Utf8ToUtf16(GuidText(NewGuid())), platform::Utf8ToUtf16(record.type),
                    platform::Utf8ToUtf16(record.text)});
  }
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

}  // namespace

int RunDemo(const DemoOptions& options, Output& out) {
  out.SetProgressTerminal(!out.Json() && hostkit::StandardErrorIsTerminal());
  std::atomic<int> interrupted{kNotStopped};
  // The watch outlives the folder: a second interrupt after the folder is gone finds nothing
  // to remove, rather than the default action, which would end the process before it.
  hostkit::InterruptWatch watch(OnInterrupt, &interrupted, OnForcedExit);
  out.OnClosed(OnOutputClosed, &interrupted);
  DemoFolder folder;
  hostkit::SetEnv("QORHOOK_SYSTEM_DIR", folder.SystemDir());
  const std::string database = hostkit::QueueDatabasePath();
  folder.AdoptIfNew(database);
  KeepLeftovers(folder.Leftovers());
  const LeftoversRemover remover;
  HostSession session;
  std::string problem;
  if (!session.Start(options.module, &problem)) {
    out.Problem(problem);
    return kExitBadInput;
  }
  // What the reader will see, before anything happens.
  if (!out.Json()) {
    for (const char* line : kIntroduction) out.Line(line, JsonLine());
  }
  out.Line("demo folder " + folder.Path() + "; queue database " + database,
           JsonLine().Add("event", "demo").Add("folder", folder.Path()).Add("database", database));

  const Clock::time_point loaded = Clock::now();
  const Clock::time_point deadline = loaded + std::chrono::seconds(options.waitSeconds);
  out.Line("loaded " + session.Module().Path(),
           JsonLine().Add("event", "loaded").Add("module", session.Module().Path()));
  size_t typeWidth = 0;
  for (const char* type : kTypes) typeWidth = std::max(typeWidth, std::string(type).size());
  DemoTally tally(out, typeWidth);
  for (const char* type : kTypes) {
    int id = 0;
    if (!session.Register(platform::Utf8ToUtf16(type), &tally, &id, &problem)) {
      out.Problem(problem);
      return kExitFailed;
    }
    out.Line("registered handler #" + std::to_string(id) + " for type \"" + type + "\"",
             JsonLine().Add("event", "registered").Add("type", type).Add("id", id));
  }

  out.Line("publishing " + std::to_string(kLive.size()) + " live records",
           JsonLine().Add("event", "publishing").Add("count", static_cast<int64_t>(kLive.size())));
  for (const DemoRecord& record : kLive) {
    tally.Expect(Road::Live, record.type);
    HostSession::Publish(platform::Utf8ToUtf16(record.text));
  }
  HostSession::WaitLiveDelivered(60000);

  QueueDatabase queue;
  bool complete = queue.Open(database, &problem);
  if (!complete) out.Problem(problem);
  // The poller's first pass starts with Load and finds nothing queued; the next comes 10 s on.
  complete =
      complete &&
      Queue(queue, kFirstBatch, tally, out,
            "the poller fetches them on its next pass (10 s after one that found nothing)") &&
      WaitWithCountdown(tally, out, interrupted,
                        {loaded + std::chrono::milliseconds(kIdlePassMs), "its next pass"},
                        deadline);
  // After a pass that found records the next one comes 5 s after the last type's 1 s pause.
  complete = complete &&
             Queue(queue, kSecondBatch, tally, out,
                   "the pass after one that found records comes 5 s after it") &&
             WaitWithCountdown(tally, out, interrupted,
                               {tally.LastArrival(Road::Stored) +
                                    std::chrono::milliseconds(kAfterTypeMs + kBusyPassMs),
                                "its next pass"},
                               deadline);

  session.Shutdown();
  out.Line("unloaded", JsonLine().Add("event", "unloaded"));
  long rowsLeft = 0;
  for (const char* type : kTypes) rowsLeft += queue.CountRows(platform::Utf8ToUtf16(type));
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
