#include "tools/qorhost/run_printer.h"

namespace qorhost {

void RunPrinter::OnDelivery(const Delivery& d) {
  (d.road == Road::Live ? live_ : stored_).fetch_add(1);
  {
    std::lock_guard<std::mutex> hold(lock_);
    HandlerCount& count = byHandler_[d.id];
    ++(d.road == Road::Live ? count.live : count.stored);
    if (d.road != Road::Live) {
      ++storedByType_[d.type];
      ++storedByRecord_[d.record];
      lastStored_ = std::chrono::steady_clock::now();
    }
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

int RunPrinter::StoredRecords(const std::map<platform::WideString, int>& handlers) {
  std::lock_guard<std::mutex> hold(lock_);
  int records = 0;
  for (const auto& entry : storedByType_) {
    const auto found = handlers.find(platform::Utf8ToUtf16(entry.first));
    records += found != handlers.end() && found->second > 0 ? entry.second / found->second : 0;
  }
  return records;
}

std::map<std::string, int> RunPrinter::StoredByRecord() {
  std::lock_guard<std::mutex> hold(lock_);
  return storedByRecord_;
}

HandlerCount RunPrinter::OfHandler(int id) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = byHandler_.find(id);
  return found == byHandler_.end() ? HandlerCount{} : found->second;
}

int64_t RunPrinter::SinceLastStoredMs() {
  std::lock_guard<std::mutex> hold(lock_);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               lastStored_)
      .count();
}

}  // namespace qorhost
