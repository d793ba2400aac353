// The log handler registry: identifiers, exact matching by type, order of delivery, what the
// debug channel shows, and soundness under concurrent registrations and deliveries.
#include "registry/hook_log_proc_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/debug_capture.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/wide.h"

using testsupport::DeliveryLog;
using testsupport::Recorder;
using testsupport::W;

namespace {

// The registry is one process-wide object, and SetUp empties only the delivery log and the
// captured debug lines, so handlers added by earlier tests stay registered. Each test that
// registers therefore uses type strings found in no other test; a shared one would add recorders
// to the expected order.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeliveryLog::Get().Clear();
    testsupport::ClearDebugLines();
  }
  qorlog::CHookLogProcMgr& registry = *qorlog::CHookLogProcMgr::Instance();
};

TEST_F(RegistryTest, InstanceIsOneObject) {
  EXPECT_EQ(qorlog::CHookLogProcMgr::Instance(), qorlog::CHookLogProcMgr::Instance());
}

// Identifiers are compared with the first one returned, not with a fixed number, because earlier
// tests may already have raised the counter. The third call repeats the first one's type and
// callback and must still get a new identifier.
TEST_F(RegistryTest, IdentifiersCountUpWhateverTheType) {
  const int first = registry.AddProc(W("ids-a"), Recorder<1>);
  EXPECT_EQ(registry.AddProc(W("ids-b"), Recorder<2>), first + 1);
  EXPECT_EQ(registry.AddProc(W("ids-a"), Recorder<1>), first + 2);
}

// Recorders 2 to 5 are near misses of "Exact" (case, trailing space, leading space, a prefix), so
// folding, trimming or prefix matching would put their numbers into the order.
TEST_F(RegistryTest, DeliversOnlyToExactlyEqualTypes) {
  registry.AddProc(W("Exact"), Recorder<1>);
  registry.AddProc(W("exact"), Recorder<2>);
  registry.AddProc(W("Exact "), Recorder<3>);
  registry.AddProc(W(" Exact"), Recorder<4>);
  registry.AddProc(W("Exac"), Recorder<5>);
  registry.AddProc(W("Exact"), Recorder<6>);
  const platform::WideString text = testsupport::WideRecordText("Exact");
  registry.DeliverToAll(text.c_str());

  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1, 6}));
  // The callback gets the delivered text itself, not a copy.
  for (const auto& entry : DeliveryLog::Get().Entries()) EXPECT_EQ(entry.pointer, text.c_str());
}

TEST_F(RegistryTest, RecordsThatMatchNothingReachNoCallback) {
  registry.AddProc(W("nomatch-handler"), Recorder<1>);
  const std::vector<std::string> texts = {
      "<Audit><Type>nobody-wants-this</Type></Audit>",
      "<Audit><Body>no type item</Body></Audit>",
      "<Audit><Inner><Type>nomatch-handler</Type></Inner></Audit>",  // not a child of the root
      "not xml at all",
      "<Audit><Type>nomatch-handler</Type>",  // not well-formed
      "",
  };
  // AddProc writes a debug line itself, so the capture is emptied here and the check after the
  // loop sees only what the deliveries wrote.
  testsupport::ClearDebugLines();
  for (const std::string& text : texts) registry.DeliverToAll(W(text).c_str());
  EXPECT_TRUE(DeliveryLog::Get().Entries().empty());
  EXPECT_TRUE(testsupport::CapturedDebugLines().empty());
}

TEST_F(RegistryTest, SameTypeAndCallbackTwiceAreTwoHandlers) {
  registry.AddProc(W("twice"), Recorder<1>);
  registry.AddProc(W("twice"), Recorder<2>);
  registry.AddProc(W("twice"), Recorder<1>);
  registry.DeliverToAll(testsupport::WideRecordText("twice").c_str());
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1, 2, 1}));
}

// A debug viewer reads wide lines in the ANSI code page: what that code page lacks (1252 lacks
// 审计) is named by its units, what it holds stays as it is; the type itself is kept whole.
TEST_F(RegistryTest, RegistrationLineNamesWhatTheCodePageLacksByItsUnits) {
  const std::string type = "Audit审计";
  registry.AddProc(W(type), Recorder<1>);
  const std::string shown = testsupport::Ansi(type) ? type : "Audit\\u5BA1\\u8BA1";
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(), (std::vector<std::string>{"[AddProc]" + shown}));
  registry.DeliverToAll(testsupport::WideRecordText(type).c_str());
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1}));
}

TEST_F(RegistryTest, RegistrationWritesItsTypeCutTo259Characters) {
  registry.AddProc(W("short"), Recorder<1>);
  const std::string longType(300, 'x');
  registry.AddProc(W(longType), Recorder<2>);
  const auto lines = testsupport::CapturedWideLinesUtf8();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[AddProc]short");
  // The prefix "[AddProc]" takes 9 of the 259 characters, which leaves 250 of the 300 for the
  // type.
  EXPECT_EQ(lines[1], "[AddProc]" + longType.substr(0, 250));

  // The type itself is stored whole.
  registry.DeliverToAll(testsupport::WideRecordText(longType).c_str());
  registry.DeliverToAll(testsupport::WideRecordText(longType.substr(0, 250)).c_str());
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{2}));
}

TEST_F(RegistryTest, EmptyAndNonAsciiTypesAreTypesLikeAnyOther) {
  registry.AddProc(W(""), Recorder<1>);
  registry.AddProc(W("审计\xF0\x9F\x94\x92"), Recorder<2>);
  // A start and end tag with nothing between them and a self-closing element both count as the
  // empty type, so recorder 1 runs twice before recorder 2.
  registry.DeliverToAll(W("<A><Type></Type></A>").c_str());
  registry.DeliverToAll(W("<A><Type/></A>").c_str());
  registry.DeliverToAll(testsupport::WideRecordText("审计\xF0\x9F\x94\x92").c_str());
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1, 1, 2}));
}

// A handler registered without a callback takes no record; the handlers after it of the same
// type get every one.
TEST_F(RegistryTest, AHandlerWithoutACallbackAheadOfARealOneTakesNothing) {
  registry.AddProc(W("no-callback"), nullptr);
  registry.AddProc(W("no-callback"), Recorder<1>);
  registry.AddProc(W("no-callback"), nullptr);
  for (int n = 0; n < 2; ++n) {
    registry.DeliverToAll(testsupport::WideRecordText("no-callback").c_str());
  }
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1, 1}));
}

int QOR_CALL Throwing(const WCHAR*) { throw std::runtime_error("handler failed"); }
int QOR_CALL OutOfMemory(const WCHAR*) { throw std::bad_alloc(); }
// An int does not derive from std::exception, so a handler for that class alone would let this one
// through to the caller.
int QOR_CALL ThrowingAnything(const WCHAR*) { throw 42; }

// What one handler raises stays with it: the handlers after it get the record, the caller sees
// nothing, and the thrower's parsed document is released (a leak would fail the sanitizer run).
TEST_F(RegistryTest, AHandlerThatThrowsKeepsTheRecordFromNoOtherHandler) {
  registry.AddProc(W("throws"), Throwing);
  registry.AddProc(W("throws"), Recorder<1>);
  registry.AddProc(W("throws"), OutOfMemory);
  registry.AddProc(W("throws"), ThrowingAnything);
  registry.AddProc(W("throws"), Recorder<2>);
  EXPECT_NO_THROW(registry.DeliverToAll(testsupport::WideRecordText("throws").c_str()));
  // The second round shows that the registry still delivers after a throw: each round adds 1, 2 to
  // the order.
  EXPECT_NO_THROW(registry.DeliverToAll(testsupport::WideRecordText("throws").c_str()));
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1, 2, 1, 2}));
}

// Three threads keep delivering while four others register 200 handlers each, so the set of
// handlers grows under deliveries in progress. The results are checked only after all threads are
// joined.
TEST_F(RegistryTest, ConcurrentRegistrationsAndDeliveriesStaySound) {
  constexpr int kRegistrars = 4;
  constexpr int kPerRegistrar = 200;
  std::atomic<bool> stop{false};
  std::vector<std::thread> deliverers;
  const platform::WideString text = testsupport::WideRecordText("concurrent");
  for (int i = 0; i < 3; ++i) {
    deliverers.emplace_back([&] {
      while (!stop.load()) registry.DeliverToAll(text.c_str());
    });
  }
  // Sized before the threads start: each registrar appends to its own inner vector and the outer
  // one never reallocates, so no lock is needed.
  std::vector<std::vector<int>> ids(kRegistrars);
  std::vector<std::thread> registrars;
  for (int r = 0; r < kRegistrars; ++r) {
    registrars.emplace_back([&, r] {
      for (int k = 0; k < kPerRegistrar; ++k) {
        ids[r].push_back(registry.AddProc(W("concurrent"), Recorder<7>));
      }
    });
  }
  for (auto& thread : registrars) thread.join();
  stop.store(true);
  for (auto& thread : deliverers) thread.join();

  std::vector<int> all;
  for (const auto& part : ids) all.insert(all.end(), part.begin(), part.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "identifiers repeat";
  // Once repeats are ruled out, 800 identifiers have no gap exactly when they span 800 values, for
  // instance 21 to 820: 820 - 21 + 1 = 800.
  EXPECT_EQ(all.back() - all.front() + 1, kRegistrars * kPerRegistrar) << "identifiers skip";

  // Deliveries made during the registrations reached a varying number of handlers, so they are
  // dropped; only the one below has a known count.
  DeliveryLog::Get().Clear();
  registry.DeliverToAll(text.c_str());
  EXPECT_EQ(DeliveryLog::Get().Entries().size(), size_t{kRegistrars * kPerRegistrar});
}

}  // namespace
