#include "tools/qorhost/run_command.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "hostkit/interrupt.h"
#include "standins/mq/mq_control.h"
#include "tools/qorhost/delivery_order.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/host_session.h"
#include "tools/qorhost/live_feed.h"
#include "tools/qorhost/plugin_host.h"
#include "tools/qorhost/poller_pace.h"
#include "tools/qorhost/queue_database.h"
#include "tools/qorhost/queue_location.h"
#include "tools/qorhost/run_printer.h"
#include "tools/qorhost/run_summary.h"

namespace qorhost {
namespace {

// Set while --debug prints the module's debug lines, each record's beside its deliveries.
std::atomic<DeliveryOrder*> g_debugOrder{nullptr};
void PrintDebugLine(const std::string& line, bool wide) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (DeliveryOrder* order = g_debugOrder.load()) order->DebugLine(text, wide);
}

// One run, phase by phase: the queue checked before Load, Load, the handlers (--type and the
// plugins'), the banner, the wait for a reason to end, Unload, the summary.
class RunSession {
 public:
  RunSession(const RunOptions& options, Output& out)
      : options_(options), out_(out), order_(out, {}) {}
  int Run();

 private:
  bool CheckQueue();
  bool LoadModule();
  bool RegisterHandlers();
  void AddType(const platform::WideString& type);
  static void OnPluginType(const platform::WideString& type, void* self);
  void Announce();
  bool NothingCanArrive();
  StopReason WaitForEnd();
  bool EndsWithInput() const;
  int64_t WaitMs() const;
  void End();
  RowsThatLeft Left(long* stillQueued);
  void PrintSummary(StopReason reason);
  int ExitStatus(StopReason reason);
  std::string PluginCounts(JsonLine* json);

  const RunOptions& options_;
  Output& out_;
  std::string database_;
  bool storedCanArrive_ = false;
  bool subscribed_ = false;
  std::mutex queueLock_;  // guards the four below: plugins may register on any thread
  QueueDatabase queue_;
  std::vector<platform::WideString> typeList_;              // each registered type once
  std::map<platform::WideString, int> handlers_;            // handlers by type
  std::map<std::string, platform::WideString> rowsAtLoad_;  // each type's rows at its registration
  std::shared_ptr<StopState> state_ = std::make_shared<StopState>();
  DeliveryOrder order_;
  std::unique_ptr<RunPrinter> printer_;
  std::unique_ptr<PluginHost> plugins_;
  HostSession session_;  // last: it ends before what the module's deliveries reach
};

int RunSession::Run() {
  if (!CheckQueue()) return kExitFailed;
  hostkit::InterruptWatch watch(OnInterrupt, state_.get());
  out_.OnClosed(OnOutputClosed, state_.get());
  if (options_.debug) {
    g_debugOrder.store(&order_);
    SetDebugLineSink(PrintDebugLine);
  }
  if (!LoadModule()) return kExitFailed;
  if (!RegisterHandlers()) {
    End();
    return kExitFailed;
  }
  Announce();
  if (NothingCanArrive()) return kExitFailed;
  std::thread(Feed, state_, options_.feeds, options_.raw, &out_).detach();
  const StopReason reason = WaitForEnd();
  End();
  PrintSummary(reason);
  return ExitStatus(reason);
}

int RunSession::ExitStatus(StopReason reason) {
  if (!storedCanArrive_ && reason == StopReason::EndOfInput && state_->published.load() == 0) {
    out_.Problem(
        "nothing could arrive: no live record was given, and stored records cannot arrive");
    return kExitFailed;
  }
  if (state_->refused.load() > 0 || state_->cutOff.load() > 0) return kExitFailed;
  const bool interrupted = reason == StopReason::Interrupt || reason == StopReason::Terminate ||
                           reason == StopReason::Hangup;
  return interrupted ? kExitInterrupted : kExitOk;
}

// The queue database, checked before Load: the module's poller opens the same file, and creates
// its table as this does. When it cannot be opened, no stored record can arrive.
bool RunSession::CheckQueue() {
  std::string problem;
  if (!ChooseQueueDatabase(options_.systemDir, &database_, &problem)) {
    out_.Problem(problem);
    return false;
  }
  storedCanArrive_ = queue_.Open(database_, &problem) && queue_.Writable(&problem);
  if (!storedCanArrive_) {
    out_.Problem("stored records cannot arrive: " + problem +
                 "; the module's poller cannot take a row from it either");
  }
  return true;
}

bool RunSession::LoadModule() {
  std::string problem;
  if (!session_.Start(options_.module, &problem)) {
    out_.Problem(problem);
    return false;
  }
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  subscribed_ = stats.liveSubscriptions > 0;
  out_.Line(
      "loaded " + session_.Module().Path() + (subscribed_ ? "" : " (it made no live subscription)"),
      JsonLine()
          .Add("event", "loaded")
          .Add("module", session_.Module().Path())
          .Add("live_subscription", subscribed_));
  return true;
}

// A type gets a handler: its rows are keyed now, before the module's poller can take any.
void RunSession::AddType(const platform::WideString& type) {
  std::lock_guard<std::mutex> hold(queueLock_);
  order_.AddHandler(type);
  if (handlers_[type]++ > 0) return;
  typeList_.push_back(type);
  if (storedCanArrive_) queue_.Rows(type, &rowsAtLoad_);
  std::lock_guard<std::mutex> feed(state_->feedLock);
  state_->types.insert(type);
}

void RunSession::OnPluginType(const platform::WideString& type, void* self) {
  static_cast<RunSession*>(self)->AddType(type);
}

bool RunSession::RegisterHandlers() {
  size_t typeWidth = 0;
  for (const std::string& type : options_.types) typeWidth = std::max(typeWidth, type.size());
  printer_ = std::make_unique<RunPrinter>(out_, options_.debug ? &order_ : nullptr, typeWidth);
  std::string problem;
  for (const std::string& typeUtf8 : options_.types) {
    const platform::WideString type = platform::Utf8ToUtf16(typeUtf8);
    AddType(type);
    int id = 0;
    if (!session_.Register(type, printer_.get(), &id, &problem)) {
      out_.Problem(problem);
      return false;
    }
    out_.Line("registered handler #" + std::to_string(id) + " for type \"" + typeUtf8 + "\"",
              JsonLine().Add("event", "registered").Add("type", typeUtf8).Add("id", id));
  }
  plugins_ = std::make_unique<PluginHost>(out_, printer_.get(), OnPluginType, this);
  for (const std::string& plugin : options_.plugins) {
    if (!plugins_->Start(ParsePluginSpec(plugin), &problem)) {
      out_.Problem(problem);
      return false;
    }
  }
  return true;
}

void RunSession::Announce() {
  const int64_t idleS = kIdlePassMs / 1000;
  out_.Line(
      storedCanArrive_
          ? "stored records: " + database_ + "; a queued record of these types comes within " +
                std::to_string(idleS) + " s (the poller looks every " + std::to_string(idleS) +
                " s while the queue is empty)"
          : "stored records: none can arrive (" + database_ + " cannot be used, as said above)",
      JsonLine()
          .Add("event", "poller")
          .Add("database", database_)
          .Add("stored_can_arrive", storedCanArrive_)
          .Add("within_s", idleS)
          .Add("idle_pass_s", idleS));
  const int64_t waitMs = WaitMs();
  const std::string source = options_.feeds.empty() ? "standard input" : "the --feed files";
  std::string ending = "Ctrl-C ends";
  if (EndsWithInput()) {
    ending = "the run ends at the end of the input";
    if (options_.untilIdle && storedCanArrive_) {
      ending += ", once nothing of these types is queued (at most " +
                std::to_string(waitMs / 1000) + " s later)";
    } else if (waitMs > 0 && storedCanArrive_) {
      ending += " and " + std::to_string(waitMs / 1000) + " s";
    }
  }
  out_.Line("live records: one XML record a line from " + source + "; " + ending,
            JsonLine().Add("event", "ready").Add("live_source", source).Add("database", database_));
}

bool RunSession::NothingCanArrive() {
  if (storedCanArrive_ || subscribed_) return false;
  out_.Problem(
      "nothing can arrive: the module made no live subscription and stored records "
      "cannot arrive");
  End();
  return true;
}

// At the end of the live input with --once, --wait or --until-idle (or when no stored record can
// arrive, so that nothing more could come); otherwise on Ctrl-C.
bool RunSession::EndsWithInput() const {
  return options_.once || options_.waitSeconds > 0 || options_.untilIdle || !storedCanArrive_;
}

int64_t RunSession::WaitMs() const {
  return options_.waitSeconds > 0 ? options_.waitSeconds * 1000 : options_.untilIdle ? 60000 : 0;
}

StopReason RunSession::WaitForEnd() {
  const int64_t waitMs = WaitMs();
  std::chrono::steady_clock::time_point inputEndedAt;
  bool sawEnd = false;
  for (;;) {
    if (state_->stop.Wait(100)) return state_->reason.load();
    if (!EndsWithInput() || !state_->inputEnded.load()) continue;
    const auto now = std::chrono::steady_clock::now();
    if (!sawEnd) {
      sawEnd = true;
      HostSession::WaitLiveDelivered(60000);
      inputEndedAt = now;
    }
    if (!storedCanArrive_ || waitMs == 0) return StopReason::EndOfInput;
    if (now - inputEndedAt >= std::chrono::milliseconds(waitMs)) return StopReason::WaitOver;
    if (options_.untilIdle && printer_->SinceLastStoredMs() >= 1000) {
      std::lock_guard<std::mutex> hold(queueLock_);
      long queued = 0;
      for (const platform::WideString& type : typeList_) queued += queue_.CountRows(type);
      if (queued == 0) return StopReason::Idle;
    }
  }
}

// Closes the feed, Unload, and takes back every way into the module and the plugins.
void RunSession::End() {
  state_->Close();
  if (plugins_ != nullptr) plugins_->Detach();
  session_.Shutdown();
  SetDebugLineSink(nullptr);
  order_.FlushAll();
  g_debugOrder.store(nullptr);
  out_.OnClosed(nullptr, nullptr);
}

// The rows of the registered types that left the queue since their type was registered and
// reached none of this run's handlers (run_summary.h), and how many are still queued.
RowsThatLeft RunSession::Left(long* stillQueued) {
  std::lock_guard<std::mutex> hold(queueLock_);
  *stillQueued = 0;
  if (!storedCanArrive_) return RowsThatLeft();
  std::map<std::string, platform::WideString> rowsNow;
  for (const platform::WideString& type : typeList_) {
    queue_.Rows(type, &rowsNow);
    *stillQueued += std::max(0L, queue_.CountRows(type));
  }
  return TellRowsThatLeft(rowsAtLoad_, rowsNow, printer_->StoredByRecord(), handlers_);
}

// "; plugin FILE handler #N (type T) offered L live and S stored records" for each.
std::string RunSession::PluginCounts(JsonLine* json) {
  std::string text;
  std::string list = "[";
  for (const PluginHandler& handler : plugins_->Handlers()) {
    const HandlerCount count = printer_->OfHandler(handler.id);
    text += "; plugin " + handler.plugin + " handler #" + std::to_string(handler.id) + " (type \"" +
            handler.type + "\") offered " + Count(count.live + count.stored, "record") + " (" +
            std::to_string(count.live) + " live, " + std::to_string(count.stored) + " stored)";
    list += (list.size() > 1 ? "," : "") + JsonLine()
                                               .Add("plugin", handler.plugin)
                                               .Add("type", handler.type)
                                               .Add("id", handler.id)
                                               .Add("live", count.live)
                                               .Add("stored", count.stored)
                                               .Text();
  }
  json->AddRaw("plugin_handlers", list + "]");
  return text;
}

void RunSession::PrintSummary(StopReason reason) {
  long stillQueued = 0;
  const RowsThatLeft left = Left(&stillQueued);
  const int dropped = state_->dropped.load();
  const int refused = state_->refused.load();
  std::string summary = "unloaded after " + std::string(ReasonText(reason)) + ": " +
                        Count(printer_->Live() + printer_->Stored(), "record") + " delivered (" +
                        std::to_string(printer_->Live()) + " live, " +
                        std::to_string(printer_->Stored()) + " stored)";
  if (dropped > 0) summary += "; " + Count(dropped, "live record") + " dropped";
  if (refused > 0) summary += "; " + Count(refused, "input line") + " refused";
  summary += LeftText(left);
  if (storedCanArrive_) {
    summary += "; " + Count(stillQueued, "row") + " still queued for " +
               (typeList_.size() == 1 ? "this type" : "these types");
  }
  JsonLine json = JsonLine()
                      .Add("event", "unloaded")
                      .Add("reason", ReasonText(reason))
                      .Add("live", printer_->Live())
                      .Add("stored", printer_->Stored())
                      .Add("dropped", dropped)
                      .Add("refused", refused)
                      .Add("taken_unreceived", static_cast<int64_t>(left.Total()))
                      .Add("taken_by_another_consumer", static_cast<int64_t>(left.otherConsumer))
                      .Add("taken_of_another_type", static_cast<int64_t>(left.otherType))
                      .Add("taken_not_xml", static_cast<int64_t>(left.notXml))
                      .Add("still_queued", static_cast<int64_t>(stillQueued));
  summary += PluginCounts(&json);
  out_.Final(summary, json);
}

}  // namespace

int RunRun(const RunOptions& options, Output& out) { return RunSession(options, out).Run(); }

}  // namespace qorhost
