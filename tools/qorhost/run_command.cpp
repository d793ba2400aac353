#include "tools/qorhost/run_command.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/environment.h"
#include "platform/interrupt.h"
#include "platform/kernel.h"
#include "standins/mq/mq_control.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/host_session.h"
#include "tools/qorhost/queue_database.h"
#include "tools/qorhost/record_lines.h"

namespace qorhost {
namespace {

enum class StopReason { None, EndOfInput, Interrupt, Terminate };

const char* ReasonText(StopReason reason) {
  switch (reason) {
    case StopReason::EndOfInput:
      return "end of input";
    case StopReason::Interrupt:
      return "interrupt";
    case StopReason::Terminate:
      return "termination request";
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

  void Request(StopReason why) {
    StopReason none = StopReason::None;
    reason.compare_exchange_strong(none, why);
    stop.Set();
  }
};

void OnInterrupt(platform::InterruptKind kind, void* context) {
  static_cast<StopState*>(context)->Request(
      kind == platform::InterruptKind::Terminate ? StopReason::Terminate : StopReason::Interrupt);
}

Output* g_debugOut = nullptr;  // set while --debug prints the module's debug lines
void PrintDebugLine(const std::string& line, bool wide) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (g_debugOut != nullptr) {
    g_debugOut->Line("debug: " + text,
                     JsonLine().Add("event", "debug").Add("wide", wide).Add("line", text));
  }
}

class RunPrinter : public DeliverySink {
 public:
  explicit RunPrinter(Output& out) : out_(out) {}
  void OnDelivery(const Delivery& d) override {
    (d.road == Road::Live ? live_ : stored_).fetch_add(1);
    const bool json = out_.Json();
    out_.Line(TimeText(false) + "  " + d.type + " #" + std::to_string(d.id) + "  " +
                  RoadName(d.road) + (d.road == Road::Live ? "    " : "  ") + d.record,
              JsonLine()
                  .Add("event", "delivery")
                  .Add("time", json ? TimeText(true) : std::string())
                  .Add("type", d.type)
                  .Add("id", d.id)
                  .Add("road", RoadName(d.road))
                  .Add("record", d.record));
  }
  int Live() const { return live_.load(); }
  int Stored() const { return stored_.load(); }

 private:
  Output& out_;
  std::atomic<int> live_{0};
  std::atomic<int> stored_{0};
};

// Reads every live record and publishes it, until the input ends or the main thread closes the
// feed. Runs on a detached thread: a read of standard input cannot be cancelled.
void Feed(std::shared_ptr<StopState> state, std::vector<std::string> files, bool once,
          Output* out) {
  const auto publish = [&](const std::string& line) {
    std::lock_guard<std::mutex> hold(state->feedLock);
    if (state->closed) return false;
    if (HostSession::Publish(platform::Utf8ToUtf16(line)) == 0) {
      out->Problem("a live record went to nobody: the module has no live subscription");
    }
    return true;
  };
  bool open = true;
  if (files.empty()) {
    open = ForEachRecordLine(std::cin, publish);
  } else {
    for (const std::string& file : files) {
      std::ifstream stream(std::filesystem::u8path(file), std::ios::binary);
      if (!stream) {
        std::lock_guard<std::mutex> hold(state->feedLock);
        if (state->closed) return;
        out->Problem("cannot read " + file);
      }
      if (!(open = ForEachRecordLine(stream, publish))) break;
    }
  }
  if (open && once) state->Request(StopReason::EndOfInput);
}

}  // namespace

int RunRun(const RunOptions& options, Output& out) {
  if (!options.systemDir.empty()) platform::SetEnv("QORHOOK_SYSTEM_DIR", options.systemDir);
  auto state = std::make_shared<StopState>();
  platform::InterruptWatch watch(OnInterrupt, state.get());
  if (options.debug) {
    g_debugOut = &out;
    SetDebugLineSink(PrintDebugLine);
  }
  HostSession session;
  std::string problem;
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
  RunPrinter printer(out);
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
  const std::string source = options.feeds.empty() ? "standard input" : "the --feed files";
  out.Line("live records: one XML record a line from " + source +
               "; stored records: " + QueueDatabase::ModulePath() + "; Ctrl-C ends",
           JsonLine()
               .Add("event", "ready")
               .Add("live_source", source)
               .Add("database", QueueDatabase::ModulePath()));
  std::thread(Feed, state, options.feeds, options.once, &out).detach();

  state->stop.Wait(platform::kInfinite);
  const StopReason reason = state->reason.load();
  if (reason == StopReason::EndOfInput) HostSession::WaitLiveDelivered(60000);
  {
    std::lock_guard<std::mutex> hold(state->feedLock);
    state->closed = true;
  }
  session.Shutdown();
  SetDebugLineSink(nullptr);
  g_debugOut = nullptr;
  out.Line("unloaded after " + std::string(ReasonText(reason)) + ": " +
               std::to_string(printer.Live() + printer.Stored()) + " records delivered, " +
               std::to_string(printer.Live()) + " live, " + std::to_string(printer.Stored()) +
               " stored",
           JsonLine()
               .Add("event", "unloaded")
               .Add("reason", ReasonText(reason))
               .Add("live", printer.Live())
               .Add("stored", printer.Stored()));
  return kExitOk;
}

}  // namespace qorhost
