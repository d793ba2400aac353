// The live input of `run`: a feeding thread reads live records (standard input or --feed files,
// one a line) and publishes each on the live event, noting on standard error every line that is
// refused or that no handler takes. It shares a StopState with the main thread, which waits on
// it for a reason to end the run; the feeding thread may outlive the run (a read of standard
// input cannot be cancelled), so the state is shared, and once the main thread closes the feed
// nothing more is published or written.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hostkit/interrupt.h"
#include "platform/kernel.h"
#include "platform/utf.h"
#include "tools/qorhost/output.h"

namespace qorhost {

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

const char* ReasonText(StopReason reason);

// What the main thread waits for; shared with the feeding thread.
struct StopState {
  platform::Event stop;  // set by an interrupt or a closed standard output
  std::atomic<StopReason> reason{StopReason::None};
  std::atomic<bool> inputEnded{false};  // the feeding thread has read all its live input
  std::mutex feedLock;                  // guards closed and types; held while a record is published
  bool closed = false;
  std::set<platform::WideString> types;  // the registered types, for the notes on dropped lines
  std::atomic<int> dropped{0};           // live records that no handler takes
  std::atomic<int> refused{0};           // lines not published: not UTF-8, or too long
  std::atomic<int> cutOff{0};            // inputs whose rest was not read (a line too long)
  std::atomic<int> published{0};         // live records published

  void Request(StopReason why);
  // Ends the feed: nothing more is published or written.
  void Close();
};

// The hooks of an InterruptWatch and of Output::OnClosed, with a StopState as context.
void OnInterrupt(hostkit::InterruptKind kind, void* context);
void OnOutputClosed(void* context);

// Reads every live record of `files` (standard input when empty, or for "-") and publishes it,
// until the input ends or the feed is closed. Run it on a detached thread.
void Feed(std::shared_ptr<StopState> state, std::vector<std::string> files, bool raw, Output* out);

}  // namespace qorhost
