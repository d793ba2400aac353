// The deliveries of `run`: each printed as it arrives (or, with --debug, through the
// DeliveryOrder beside the module's debug lines) and counted by road and by handler. Called on
// the module's delivering threads while the main thread reads the counts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/utf.h"
#include "tools/qorhost/delivery_order.h"
#include "tools/qorhost/handler_table.h"
#include "tools/qorhost/output.h"

namespace qorhost {

// What one handler was offered, by road.
struct HandlerCount {
  int live = 0;
  int stored = 0;
};

class RunPrinter : public DeliverySink {
 public:
  // `order`: where deliveries go with --debug; null to print them at once.
  // `typeWidth`: the longest type's width, so that the columns align.
  RunPrinter(Output& out, DeliveryOrder* order, size_t typeWidth)
      : out_(out), order_(order), typeWidth_(typeWidth) {}
  void OnDelivery(const Delivery& d) override;
  int Live() const { return live_.load(); }
  int Stored() const { return stored_.load(); }
  // The stored records delivered, given how many handlers each type has: each record reaches
  // every handler of its type once.
  int StoredRecords(const std::map<platform::WideString, int>& handlers);
  // The stored deliveries of each record text (UTF-8).
  std::map<std::string, int> StoredByRecord();
  // What the handler with the module's identifier `id` was offered.
  HandlerCount OfHandler(int id);
  // Milliseconds since the last stored delivery (or since the printer was made).
  int64_t SinceLastStoredMs();

 private:
  Output& out_;
  DeliveryOrder* const order_;
  const size_t typeWidth_;
  std::atomic<int> live_{0};
  std::atomic<int> stored_{0};
  std::mutex lock_;                            // guards the four below
  std::map<std::string, int> storedByType_;    // stored deliveries by handler type (UTF-8)
  std::map<std::string, int> storedByRecord_;  // stored deliveries by record (UTF-8)
  std::map<int, HandlerCount> byHandler_;      // by the module's identifier
  std::chrono::steady_clock::time_point lastStored_ = std::chrono::steady_clock::now();
};

}  // namespace qorhost
