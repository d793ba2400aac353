#include "tools/qorhost/run_command.h"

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
#include "tools/qorhost/queue_location.h"
#include "tools/qorhost/record_check.h"
#include "tools/qorhost/record_lines.h"

namespace qorhost {
namespace {

enum class StopReason { None, EndOfInput, Interrupt, Terminate, Hangup, OutputClosed };

const char* ReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::EndOfInput:
      return "end of input";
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
  platform::Event stop;
  std::atomic<StopReason> reason{StopReason::None};
  std::mutex feedLock;  // guards closed; held while a record is published
  bool closed = false;
  std::atomic<int> dropped{0};  // live records that no handler takes

  void Request(StopReason why) {
    StopReason none = StopReason::None;
    reason.compare_exchange_strong(none, why);
    stop.Set();
  }
};

void OnInterrupt(platform::InterruptKind kind, void* context) {
  static_cast<StopState*>(context)->Request(
      kind == platform::InterruptKind::Terminate ? StopReason::Terminate
      : kind == platform::InterruptKind::Hangup  ? StopReason::Hangup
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
  RunPrinter(Output& out, DeliveryOrder* order) : out_(out), order_(order) {}
  void OnDelivery(const Delivery& d) override {
    (d.road == Road::Live ? live_ : stored_).fetch_add(1);
    const bool json = out_.Json();
    const std::string human = TimeText(false) + "  " + d.type + " #" + std::to_string(d.id) + "  " +
                              RoadName(d.road) + (d.road == Road::Live ? "    " : "  ") + d.record;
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

 private:
  Output& out_;
  DeliveryOrder* const order_;
  std::atomic<int> live_{0};
  std::atomic<int> stored_{0};
};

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
          std::set<platform::WideString> types, bool once, Output* out) {
  std::string source;
  size_t number = 0;
  const auto publish = [&](const std::string& line) {
    ++number;
    const platform::WideString record = platform::Utf8ToUtf16(line);
    std::lock_guard<std::mutex> hold(state->feedLock);
    if (state->closed) return false;
    // The module drops what it cannot read or what no handler takes: say so, or it would go
    // without a word. (Under the lock: once the feed is closed, the XML library may be gone.)
    const std::string why = DropReason(record, types);
    if (!why.empty()) {
      state->dropped.fetch_add(1);
      out->Problem(source + ", record " + std::to_string(number) + ": " + why + "; dropped");
    }
    if (HostSession::Publish(record) == 0) {
      out->Problem("a live record went to nobody: the module has no live subscription");
    }
    return true;
  };
  bool open = true;
  if (files.empty()) {
    source = "standard input";
    open = ForEachRecordLine(std::cin, publish);
  } else {
    for (const std::string& file : files) {
      source = file;
      number = 0;
      std::ifstream stream(std::filesystem::u8path(file), std::ios::binary);
      if (!stream) {
        std::lock_guard<std::mutex> hold(state->feedLock);
        if (state->closed) return;
        out->Problem(file + ": cannot read it");
      }
      if (!(open = ForEachRecordLine(stream, publish))) break;
    }
  }
  if (open && once) state->Request(StopReason::EndOfInput);
}

}  // namespace

int RunRun(const RunOptions& options, Output& out) {
  std::string database;
  std::string problem;
  if (!ChooseQueueDatabase(options.systemDir, &database, &problem)) {
    out.Problem(problem);
    return kExitFailed;
  }
  auto state = std::make_shared<StopState>();
  platform::InterruptWatch watch(OnInterrupt, state.get());
  out.OnClosed(OnOutputClosed, state.get());
  std::map<platform::WideString, int> handlers;
  for (const std::string& type : options.types) ++handlers[platform::Utf8ToUtf16(type)];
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
  const auto loaded = std::chrono::system_clock::now();
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  const bool subscribed = stats.liveSubscriptions > 0;
  out.Line(
      "loaded " + session.Module().Path() + (subscribed ? "" : " (it made no live subscription)"),
      JsonLine()
          .Add("event", "loaded")
          .Add("module", session.Module().Path())
          .Add("live_subscription", subscribed));
  RunPrinter printer(out, options.debug ? &order : nullptr);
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
  // The poller's first pass begins at Load, before any handler is registered, and finds no
  // type to fetch; the one after it is the first to fetch these types.
  const std::string firstPass = TimeText(false, loaded + std::chrono::milliseconds(kIdlePassMs));
  out.Line("stored records: " + database + "; the poller's first pass over these types comes " +
               std::to_string(kIdlePassMs / 1000) + " s after Load, at " + firstPass +
               ", then every " + std::to_string(kIdlePassMs / 1000) + " s while nothing is queued",
           JsonLine()
               .Add("event", "poller")
               .Add("database", database)
               .Add("first_pass_in_s", static_cast<int64_t>(kIdlePassMs / 1000))
               .Add("idle_pass_s", static_cast<int64_t>(kIdlePassMs / 1000)));
  const std::string source = options.feeds.empty() ? "standard input" : "the --feed files";
  out.Line("live records: one XML record a line from " + source + "; Ctrl-C ends",
           JsonLine().Add("event", "ready").Add("live_source", source).Add("database", database));
  std::set<platform::WideString> types;
  for (const std::string& type : options.types) types.insert(platform::Utf8ToUtf16(type));
  std::thread(Feed, state, options.feeds, std::move(types), options.once, &out).detach();

  state->stop.Wait(platform::kInfinite);
  const StopReason reason = state->reason.load();
  if (reason == StopReason::EndOfInput) HostSession::WaitLiveDelivered(60000);
  {
    std::lock_guard<std::mutex> hold(state->feedLock);
    state->closed = true;
  }
  session.Shutdown();
  SetDebugLineSink(nullptr);
  order.FlushAll();
  g_debugOrder.store(nullptr);
  const int dropped = state->dropped.load();
  out.Final("unloaded after " + std::string(ReasonText(reason)) + ": " +
                std::to_string(printer.Live() + printer.Stored()) + " records delivered, " +
                std::to_string(printer.Live()) + " live, " + std::to_string(printer.Stored()) +
                " stored" +
                (dropped > 0 ? "; " + std::to_string(dropped) + " live record" +
                                   (dropped > 1 ? "s" : "") + " dropped"
                             : ""),
            JsonLine()
                .Add("event", "unloaded")
                .Add("reason", ReasonText(reason))
                .Add("live", printer.Live())
                .Add("stored", printer.Stored())
                .Add("dropped", dropped));
  out.OnClosed(nullptr, nullptr);
  return kExitOk;
}

}  // namespace qorhost
