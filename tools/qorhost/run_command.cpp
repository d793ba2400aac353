#include "tools/qorhost/run_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "hostkit/interrupt.h"
#include "platform/kernel.h"
#include "standins/mq/mq_control.h"
#include "tools/qorhost/delivery_order.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/host_session.h"
#include "tools/qorhost/poller_pace.h"
#include "tools/qorhost/queue_database.h"
#include "tools/qorhost/queue_location.h"
#include "tools/qorhost/record_check.h"
#include "tools/qorhost/record_lines.h"
#include "tools/qorhost/utf8_check.h"

namespace qorhost {
namespace {

enum class StopReason {
  None,
  EndOfInput,
  WaitOver,
  Idle,
  Interrupt,
  Terminate,
  Hangup,
  OutputClosed
};

const char* ReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::EndOfInput:
      return "end of input";
    case StopReason::WaitOver:
      return "the --wait time";
    case StopReason::Idle:
      return "nothing left queued";
    case StopReason::Interrupt:
      return "interrupt";
    case StopReason::Terminate:
      return "termination request";
    case StopReason::Hangup:
      return "hangup";
    case StopReason::OutputClosed:
      return "standard output closed";
    default:
      return "stop";
  }
}

// What the main thread waits for; shared with the feeding thread, which may outlive RunRun.
struct StopState {
  platform::Event stop;  // set by an interrupt or a closed standard output
  std::atomic<StopReason> reason{StopReason::None};
  std::atomic<bool> inputEnded{false};  // the feeding thread has read all its live input
  std::mutex feedLock;                  // guards closed; held while a record is published
  bool closed = false;
  std::atomic<int> dropped{0};    // live records that no handler takes
  std::atomic<int> refused{0};    // lines not published: not UTF-8, or too long
  std::atomic<int> published{0};  // live records published

  void Request(StopReason why) {
    StopReason none = StopReason::None;
    reason.compare_exchange_strong(none, why);
    stop.Set();
  }
};

void OnInterrupt(hostkit::InterruptKind kind, void* context) {
  static_cast<StopState*>(context)->Request(
      kind == hostkit::InterruptKind::Terminate ? StopReason::Terminate
      : kind == hostkit::InterruptKind::Hangup  ? StopReason::Hangup
                                                : StopReason::Interrupt);
}

void OnOutputClosed(void* context) {
  static_cast<StopState*>(context)->Request(StopReason::OutputClosed);
}

// Set while --debug prints the module's debug lines, each record's beside its deliveries.
std::atomic<DeliveryOrder*> g_debugOrder{nullptr};
void PrintDebugLine(const std::string& line, bool wide) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (DeliveryOrder* order = g_debugOrder.load()) order->DebugLine(text, wide);
}

class RunPrinter : public DeliverySink {
 public:
  // `order`: where deliveries go with --debug; null to print them at once.
  // `typeWidth`: the longest type's width, so that the columns align.
  RunPrinter(Output& out, DeliveryOrder* order, size_t typeWidth)
      : out_(out), order_(order), typeWidth_(typeWidth) {}
  void OnDelivery(const Delivery& d) override {
    (d.road == Road::Live ? live_ : stored_).fetch_add(1);
    if (d.road != Road::Live) {
      std::lock_guard<std::mutex> hold(storedLock_);
      ++storedByType_[d.type];
      lastStored_ = std::chrono::steady_clock::now();
    }
    const bool json = out_.Json();
    const std::string human =
        TimeText(false) + "  " + DeliveryColumns(d.type, d.id, d.road, typeWidth_) + d.record;
    const JsonLine line = JsonLine()
                              .Add("event", "delivery")
                              .Add("time", json ? TimeText(true) : std::string())
                              .Add("type", d.type)
                              .Add("id", d.id)
                              .Add("road", RoadName(d.road))
                              .Add("record", d.record);
    if (order_ != nullptr) {
      order_->Delivery(d.road == Road::Live, human, line);
    } else {
      out_.Line(human, line);
    }
  }
  int Live() const { return live_.load(); }
  int Stored() const { return stored_.load(); }
  // The stored records delivered: each reaches every handler of its type once.
  int StoredRecords(const std::map<platform::WideString, int>& handlers) {
    std::lock_guard<std::mutex> hold(storedLock_);
    int records = 0;
    for (const auto& entry : storedByType_) {
      const auto found = handlers.find(platform::Utf8ToUtf16(entry.first));
      records += found != handlers.end() && found->second > 0 ? entry.second / found->second : 0;
    }
    return records;
  }
  // Milliseconds since the last stored delivery (or since the printer was made).
  int64_t SinceLastStoredMs() {
    std::lock_guard<std::mutex> hold(storedLock_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 lastStored_)
        .count();
  }

 private:
  Output& out_;
  DeliveryOrder* const order_;
  const size_t typeWidth_;
  std::atomic<int> live_{0};
  std::atomic<int> stored_{0};
  std::mutex storedLock_;                    // guards the two below
  std::map<std::string, int> storedByType_;  // stored deliveries by handler type (UTF-8)
  std::chrono::steady_clock::time_point lastStored_ = std::chrono::steady_clock::now();
};

// "1 record", "2 records".
std::string Count(long n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Why the module drops the live record `record` (it reads it as the handlers' type filter does);
// empty when some handler of `types` takes it.
std::string DropReason(const platform::WideString& record,
                       const std::set<platform::WideString>& types) {
  const RecordCheck check = CheckRecord(record);
  if (!check.isXml) return "not XML";
  if (!check.hasType) return "no Type item, so no handler takes it";
  if (types.count(check.type) == 0) {
    return "Type \"" + platform::Utf16ToUtf8(check.type) + "\", which no registered handler takes";
  }
  return std::string();
}

// Reads every live record and publishes it, until the input ends or the main thread closes the
// feed. Runs on a detached thread: a read of standard input cannot be cancelled.
void Feed(std::shared_ptr<StopState> state, std::vector<std::string> files,
          std::set<platform::WideString> types, bool raw, Output* out) {
  std::string source;
  // Every problem names the line: "FILE:LINE: what (record N); what became of it".
  const auto problem = [&](size_t line, const std::string& what) {
    std::lock_guard<std::mutex> hold(state->feedLock);
    if (!state->closed) out->Problem(Where(source, line) + what);
  };
  const auto publish = [&](const RecordLine& line) {
    const std::string number = " (record " + std::to_string(line.record) + ")";
    const size_t invalid = raw ? std::string::npos : InvalidUtf8At(line.text);
    if (invalid != std::string::npos) {
      state->refused.fetch_add(1);
      problem(line.line, "not UTF-8 (byte " + std::to_string(invalid + 1) + ")" + number +
                             "; refused (--raw sends it with U+FFFD in its place)");
      return true;
    }
    const platform::WideString record = platform::Utf8ToUtf16(line.text);
    std::lock_guard<std::mutex> hold(state->feedLock);
    if (state->closed) return false;
    // The module drops what it cannot read or what no handler takes: say so, or it would go
    // without a word. (Under the lock: once the feed is closed, the XML library may be gone.)
    const std::string why = DropReason(record, types);
    if (!why.empty()) {
      state->dropped.fetch_add(1);
      out->Problem(Where(source, line.line) + why + number + "; dropped");
    }
    state->published.fetch_add(1);
    if (HostSession::Publish(record) == 0) {
      out->Problem("a live record went to nobody: the module has no live subscription");
    }
    return true;
  };
  if (files.empty()) files.push_back("-");
  for (const std::string& file : files) {
    source = file;
    std::ifstream stream;
    if (file != "-") {
      stream.open(std::filesystem::u8path(file), std::ios::binary);
      if (!stream) {
        std::lock_guard<std::mutex> hold(state->feedLock);
        if (state->closed) return;
        out->Problem(file + ": cannot read it");
        continue;
      }
    }
    size_t tooLong = 0;
    const LinesEnd end = ForEachRecordLine(file == "-" ? std::cin : stream, publish, &tooLong);
    if (end == LinesEnd::Stopped) return;
    if (end == LinesEnd::TooLong) {
      state->refused.fetch_add(1);
      problem(tooLong, TooLongText());
    }
  }
  state->inputEnded.store(true);
}

}  // namespace

int RunRun(const RunOptions& options, Output& out) {
  std::string database;
  std::string problem;
  if (!ChooseQueueDatabase(options.systemDir, &database, &problem)) {
    out.Problem(problem);
    return kExitFailed;
  }
  std::vector<platform::WideString> typeList;
  std::map<platform::WideString, int> handlers;
  for (const std::string& type : options.types) {
    const platform::WideString wide = platform::Utf8ToUtf16(type);
    if (handlers[wide]++ == 0) typeList.push_back(wide);
  }
  // The queue database, checked before Load: the module's poller opens the same file, and
  // creates its table as this does. When it cannot be opened, no stored record can arrive.
  QueueDatabase queue;
  const bool storedCanArrive = queue.Open(database, &problem);
  std::multiset<std::string> rowsAtLoad;
  if (!storedCanArrive) {
    out.Problem("stored records cannot arrive: " + problem +
                "; the module's poller cannot open it either");
  } else {
    for (const platform::WideString& type : typeList) queue.RowKeys(type, &rowsAtLoad);
  }

  auto state = std::make_shared<StopState>();
  hostkit::InterruptWatch watch(OnInterrupt, state.get());
  out.OnClosed(OnOutputClosed, state.get());
  DeliveryOrder order(out, handlers);
  if (options.debug) {
    g_debugOrder.store(&order);
    SetDebugLineSink(PrintDebugLine);
  }
  HostSession session;
  if (!session.Start(options.module, &problem)) {
    out.Problem(problem);
    return kExitBadInput;
  }
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  const bool subscribed = stats.liveSubscriptions > 0;
  out.Line(
      "loaded " + session.Module().Path() + (subscribed ? "" : " (it made no live subscription)"),
      JsonLine()
          .Add("event", "loaded")
          .Add("module", session.Module().Path())
          .Add("live_subscription", subscribed));
  size_t typeWidth = 0;
  for (const std::string& type : options.types) typeWidth = std::max(typeWidth, type.size());
  RunPrinter printer(out, options.debug ? &order : nullptr, typeWidth);
  for (const std::string& typeUtf8 : options.types) {
    const platform::WideString type = platform::Utf8ToUtf16(typeUtf8);
    int id = 0;
    if (!session.Register(type, &printer, &id, &problem)) {
      out.Problem(problem);
      return kExitFailed;
    }
    const std::string utf8 = platform::Utf16ToUtf8(type);
    out.Line("registered handler #" + std::to_string(id) + " for type \"" + utf8 + "\"",
             JsonLine().Add("event", "registered").Add("type", utf8).Add("id", id));
  }
  const int64_t idleS = kIdlePassMs / 1000;
  out.Line(storedCanArrive
               ? "stored records: " + database + "; a queued record of these types comes within " +
                     std::to_string(idleS) + " s (the poller looks every " + std::to_string(idleS) +
                     " s while the queue is empty)"
               : "stored records: none can arrive (" + database + " cannot be opened)",
           JsonLine()
               .Add("event", "poller")
               .Add("database", database)
               .Add("stored_can_arrive", storedCanArrive)
               .Add("within_s", idleS)
               .Add("idle_pass_s", idleS));
  if (!storedCanArrive && !subscribed) {
    out.Problem(
        "nothing can arrive: the module made no live subscription and stored records "
        "cannot arrive");
    session.Shutdown();
    out.OnClosed(nullptr, nullptr);
    return kExitFailed;
  }
  // When the run ends: at the end of the live input with --once, --wait or --until-idle (or when
  // no stored record can arrive, so that nothing more could come), later on Ctrl-C.
  const bool endsWithInput =
      options.once || options.waitSeconds > 0 || options.untilIdle || !storedCanArrive;
  const int64_t waitMs = options.waitSeconds > 0 ? options.waitSeconds * 1000
                         : options.untilIdle     ? 60000
                                                 : 0;
  const std::string source = options.feeds.empty() ? "standard input" : "the --feed files";
  std::string ending = "Ctrl-C ends";
  if (endsWithInput) {
    ending = "the run ends at the end of the input";
    if (options.untilIdle && storedCanArrive) {
      ending += ", once nothing of these types is queued (at most " +
                std::to_string(waitMs / 1000) + " s later)";
    } else if (waitMs > 0 && storedCanArrive) {
      ending += " and " + std::to_string(waitMs / 1000) + " s";
    }
  }
  out.Line("live records: one XML record a line from " + source + "; " + ending,
           JsonLine().Add("event", "ready").Add("live_source", source).Add("database", database));
  std::set<platform::WideString> types(typeList.begin(), typeList.end());
  std::thread(Feed, state, options.feeds, std::move(types), options.raw, &out).detach();

  StopReason reason = StopReason::None;
  std::chrono::steady_clock::time_point inputEndedAt;
  bool sawEnd = false;
  for (;;) {
    if (state->stop.Wait(100)) {
      reason = state->reason.load();
      break;
    }
    if (!endsWithInput || !state->inputEnded.load()) continue;
    const auto now = std::chrono::steady_clock::now();
    if (!sawEnd) {
      sawEnd = true;
      HostSession::WaitLiveDelivered(60000);
      inputEndedAt = now;
    }
    if (!storedCanArrive || waitMs == 0) {
      reason = StopReason::EndOfInput;
      break;
    }
    if (now - inputEndedAt >= std::chrono::milliseconds(waitMs)) {
      reason = StopReason::WaitOver;
      break;
    }
    if (options.untilIdle && printer.SinceLastStoredMs() >= 1000) {
      long queued = 0;
      for (const platform::WideString& type : typeList) queued += queue.CountRows(type);
      if (queued == 0) {
        reason = StopReason::Idle;
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> hold(state->feedLock);
    state->closed = true;
  }
  session.Shutdown();
  SetDebugLineSink(nullptr);
  order.FlushAll();
  g_debugOrder.store(nullptr);

  // The rows that left the queue since Load, against the stored records the handlers received:
  // the difference was taken by the module and reached no handler (its Type item names no
  // registered type, or it is no XML). Rows queued during the run and delivered are counted
  // among the received, so the figure is a lower bound.
  long stillQueued = 0;
  long takenUnreceived = 0;
  if (storedCanArrive) {
    std::multiset<std::string> rowsNow;
    for (const platform::WideString& type : typeList) {
      queue.RowKeys(type, &rowsNow);
      stillQueued += std::max(0L, queue.CountRows(type));
    }
    long left = 0;
    for (const std::string& key : rowsAtLoad) {
      const auto found = rowsNow.find(key);
      if (found == rowsNow.end()) {
        ++left;
      } else {
        rowsNow.erase(found);
      }
    }
    const long received = printer.StoredRecords(handlers);
    takenUnreceived = left > received ? left - received : 0;
  }
  const int dropped = state->dropped.load();
  const int refused = state->refused.load();
  std::string summary = "unloaded after " + std::string(ReasonText(reason)) + ": " +
                        Count(printer.Live() + printer.Stored(), "record") + " delivered (" +
                        std::to_string(printer.Live()) + " live, " +
                        std::to_string(printer.Stored()) + " stored)";
  if (dropped > 0) summary += "; " + Count(dropped, "live record") + " dropped";
  if (refused > 0) summary += "; " + Count(refused, "input line") + " refused";
  if (takenUnreceived > 0) {
    summary += "; " + Count(takenUnreceived, "stored row") +
               " taken from the queue reached no handler (a Type item of another type, or no XML)";
  }
  if (storedCanArrive) {
    summary += "; " + Count(stillQueued, "row") + " still queued for " +
               (typeList.size() == 1 ? "this type" : "these types");
  }
  out.Final(summary, JsonLine()
                         .Add("event", "unloaded")
                         .Add("reason", ReasonText(reason))
                         .Add("live", printer.Live())
                         .Add("stored", printer.Stored())
                         .Add("dropped", dropped)
                         .Add("refused", refused)
                         .Add("taken_unreceived", static_cast<int64_t>(takenUnreceived))
                         .Add("still_queued", static_cast<int64_t>(stillQueued)));
  out.OnClosed(nullptr, nullptr);
  if (!storedCanArrive && reason == StopReason::EndOfInput && state->published.load() == 0) {
    out.Problem("nothing could arrive: no live record was given, and stored records cannot arrive");
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace qorhost
