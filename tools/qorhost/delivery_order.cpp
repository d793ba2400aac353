#include "tools/qorhost/delivery_order.h"

#include "tools/qorhost/record_check.h"

namespace qorhost {
namespace {

const char kAnnouncement[] = "HookPlatformLog_";

}  // namespace

// The caller holds lock_. The id is taken by value because FlushAll passes a key of open_, which
// the erase destroys.
void DeliveryOrder::FlushLocked(std::thread::id thread) {
  const auto found = open_.find(thread);
  if (found == open_.end()) return;
  for (const auto& line : found->second.lines) out_.Line(line.first, line.second);
  open_.erase(found);
}

void DeliveryOrder::AddHandler(const platform::WideString& type) {
  std::lock_guard<std::mutex> hold(lock_);
  ++handlers_[type];
}

void DeliveryOrder::DebugLine(const std::string& line, bool wide) {
  const std::string human = "debug: " + line;
  const JsonLine json = JsonLine().Add("event", "debug").Add("wide", wide).Add("line", line);
  const std::thread::id thread = std::this_thread::get_id();
  const bool announcement = line.compare(0, sizeof kAnnouncement - 1, kAnnouncement) == 0;
  RecordCheck check;
  if (announcement)
    check = CheckRecord(platform::Utf8ToUtf16(line.substr(sizeof kAnnouncement - 1)));
  std::lock_guard<std::mutex> hold(lock_);
  int handlers = 0;
  if (announcement && check.hasType) {
    const auto found = handlers_.find(check.type);
    handlers = found == handlers_.end() ? 0 : found->second;
  }
  if (announcement) FlushLocked(thread);
  const auto open = open_.find(thread);
  if (open != open_.end()) {
    open->second.lines.emplace_back(human, json);
  } else if (handlers > 0) {
    Block& block = open_[thread];
    block.lines.emplace_back(human, json);
    block.deliveriesLeft = handlers;
  } else {
    out_.Line(human, json);
  }
}

void DeliveryOrder::Delivery(bool live, const std::string& human, const JsonLine& json) {
  const std::thread::id thread = std::this_thread::get_id();
  std::lock_guard<std::mutex> hold(lock_);
  const auto open = open_.find(thread);
  if (!live || open == open_.end()) {
    out_.Line(human, json);
    return;
  }
  open->second.lines.emplace_back(human, json);
  // With two handlers the count goes 2, 1, 0, and the second delivery prints the block.
  if (--open->second.deliveriesLeft <= 0) FlushLocked(thread);
}

void DeliveryOrder::FlushAll() {
  std::lock_guard<std::mutex> hold(lock_);
  while (!open_.empty()) FlushLocked(open_.begin()->first);
}

}  // namespace qorhost
