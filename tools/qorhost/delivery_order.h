// With --debug, keeps the module's debug lines of a live record together with its deliveries.
//
// The module announces a live record on its debug channel ("HookPlatformLog_<record>") on the
// message-queue thread that then hands it to the handlers, and several such threads run at
// once: printed as they come, the announcements of a few records run ahead of their
// deliveries. Here each thread's announcement opens a block that collects that thread's debug
// lines and deliveries until every handler of the record's type has had it (or the thread
// announces its next record), and the block is then printed in one piece. Lines outside a block
// are printed at once. Called on the module's threads; one lock keeps blocks whole.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/utf.h"
#include "tools/qorhost/output.h"

namespace qorhost {

class DeliveryOrder {
 public:
  // `handlers`: how many handlers are registered for each type.
  DeliveryOrder(Output& out, std::map<platform::WideString, int> handlers)
      : out_(out), handlers_(std::move(handlers)) {}

  // One more handler of `type` (one a plugin registered after Load).
  void AddHandler(const platform::WideString& type);
  // One debug line of the module (UTF-8, its line end dropped), on the writing thread.
  void DebugLine(const std::string& line, bool wide);
  // One delivery, printed as `human` or `json`; `live` when it came on the live road.
  void Delivery(bool live, const std::string& human, const JsonLine& json);
  // Prints every block still open (at the end of the run).
  void FlushAll();

 private:
  struct Block {
    std::vector<std::pair<std::string, JsonLine>> lines;
    int deliveriesLeft = 0;
  };
  void FlushLocked(std::thread::id thread);

  Output& out_;
  std::mutex lock_;  // guards handlers_ and open_, held while a line is printed
  std::map<platform::WideString, int> handlers_;
  std::map<std::thread::id, Block> open_;
};

}  // namespace qorhost
