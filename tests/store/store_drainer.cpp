// store_drainer: another process that drains the queue as the module's store does, for the
// store's tests of several consumers, a killed host and a row too large for the process.
//
//   store_drainer TYPE [SLOW_MS [BOUND_BYTES [EXTRA_ADDRESS_SPACE_MB]]]
//     fetches TYPE with a zero-filled store again and again, without pauses, until its standard
//     input has ended and a fetch delivered nothing. It prints "ready" once it runs, and "got
//     CONTENT" for each record as its sink receives it (then sleeps SLOW_MS); debug lines of the
//     store appear on standard error. BOUND_BYTES sets the store's fetch byte bound (0: the
//     default); EXTRA_ADDRESS_SPACE_MB limits the process's address space to what it uses plus
//     that many MiB, or ends at once with status 3 where no limit can be set.
// Exit status 0, 2 on bad arguments.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "platform/utf.h"
#include "store/audit_translate_db.h"
#include "tests/store/address_limit.h"

namespace {

std::atomic<bool> g_inputEnded{false};

class PrintingSink final : public qorlog::CAuditRecordSink {
 public:
  explicit PrintingSink(int slowMs) : slowMs_(slowMs) {}
  void Deliver(const WCHAR* content) override {
    const std::string text = platform::Utf16ToUtf8(content);
    std::fprintf(stdout, "got %s\n", text.c_str());
    std::fflush(stdout);
    ++delivered;
    if (slowMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs_));
  }
  int delivered = 0;

 private:
  int slowMs_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const platform::WideString type = platform::Utf8ToUtf16(argv[1]);
  const int slowMs = argc > 2 ? std::stoi(argv[2]) : 0;
  qorlog::CAuditTranslateDb store{};
  store.fetchByteBound = argc > 3 ? std::stoull(argv[3]) : 0;
  if (argc > 4 && !storetest::LimitAddressSpace(std::stoull(argv[4]) << 20)) {
    std::puts("limit unsupported");
    return 3;
  }
  std::thread input([] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    g_inputEnded.store(true);
  });
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    const bool ended = g_inputEnded.load();
    PrintingSink sink(slowMs);
    store.FetchByType(type.c_str(), sink);
    if (sink.delivered == 0 && ended) break;
    if (sink.delivered == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  input.join();
  return 0;
}
