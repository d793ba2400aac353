// The built module driven as the host and other plugins drive it: its four exports, the route
// through the framework stand-in, live records through the message-queue stand-in, and the debug
// channel through the in-process capture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "contract/names.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/support/debug_capture.h"
#include "tests/support/module_under_test.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

using testsupport::DeliveryLog;
using testsupport::Recorder;
using testsupport::W;

namespace {

const WCHAR* const kEvent = contract::kAuditEventName;
const char* const kRoute = contract::kRegHookLogRoute;

using testsupport::WideRecordText;

// The members are built before SetUp and destroyed after TearDown, in reverse order, so the module
// goes before the temporary directory it may have been polling. Every test therefore has a module
// already opened, but must call load itself.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
    testsupport::ClearDebugLines();
  }
  void TearDown() override { QorSE_Reset(); }

  // Returns -1 if the route was never reached, which no expected identifier equals. EXPECT is used
  // because gtest's ASSERT macros need a void function.
  int Register(const std::string& type, HookLogCallback callback) {
    int answer = -1;
    EXPECT_EQ(QorSE_CallRoute(kRoute, W(type).c_str(), callback, &answer), 1) << "no route";
    return answer;
  }
  // Waits until the queue is idle, so a test can check at once both what was delivered and what
  // was not. A failed ASSERT here ends only this helper, not the calling test.
  void Publish(const platform::WideString& text) {
    QorMQ_Publish(kEvent, text.c_str());
    ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
  }
  std::vector<std::string> WideLinesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : testsupport::CapturedWideLinesUtf8()) {
      // A line shorter than the prefix simply compares unequal. Matches keep their capture order,
      // which the tests index into.
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    }
    return out;
  }
  testsupport::TempDir dir;  // the queue database of this test, should the poller look
  testsupport::ModuleUnderTest module;
};

// Both exports are called without a preceding load, and each must give the same pointer twice.
TEST_F(ModuleTest, IdentityRecordAndInterfaceListAreStatic) {
  ASSERT_TRUE(module.Loaded());
  const void* info = module.info();
  EXPECT_EQ(info, module.info());
  uint32_t size = 0;
  std::memcpy(&size, info, 4);
  // The record's first four bytes hold its own size. With 8-byte pointers that is 16 + 48 + 16 + 8
  // = 88; with 4-byte pointers the same sum gives 56.
  EXPECT_EQ(size, sizeof(void*) == 4
                      ? 56u
                      : 4 * sizeof(uint32_t) + 6 * sizeof(void*) + 16 + 2 * (sizeof(void*) - 4));
  const auto* bytes = static_cast<const unsigned char*>(info);
  const unsigned char guid[16] = {0xEB, 0xEB, 0x86, 0x7B, 0xF2, 0xC2, 0xC3, 0x46,
                                  0xA4, 0x43, 0x61, 0x39, 0xD3, 0x8B, 0x25, 0x7C};
  EXPECT_EQ(std::memcmp(bytes + size - 16, guid, 16), 0);

  const QorGuid* interfaces = module.interfaces();
  EXPECT_EQ(interfaces, module.interfaces());
  // Only 16 bytes are listed and the language zeroes the rest, so the compare also demands an
  // all-zero second entry after the one identifier.
  const unsigned char expected[32] = {0xF4, 0x74, 0xB9, 0x53, 0x72, 0x3C, 0xBA, 0x4D,
                                      0x8F, 0xC2, 0x6F, 0x92, 0xFE, 0x01, 0x3B, 0x8C};
  EXPECT_EQ(std::memcmp(interfaces, expected, 32), 0);
}

TEST_F(ModuleTest, WithoutTheMessageQueueOnlyTheRouteAndPollerStart) {
  QorMQ_SetAvailable(0);
  ASSERT_EQ(module.load(0), 0);
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  EXPECT_EQ(stats.hookCalls, 0);
  EXPECT_EQ(Register("no-mq", Recorder<1>), 1);
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorMQ_GetStats(&stats);
  // Unload makes its unhook call even when nothing was hooked, and then passes 0.
  EXPECT_EQ(stats.unhookCalls, 1);
  EXPECT_EQ(stats.lastUnhookId, 0);
}

TEST_F(ModuleTest, LiveRecordsReachMatchingHandlersInRegistrationOrder) {
  ASSERT_EQ(module.load(0), 0);
  const platform::WideString early = WideRecordText("T", "before any handler");
  // Nobody is registered yet, so this record reaches no handler, but its debug line is still
  // expected as lines[0] below.
  Publish(early);
  EXPECT_TRUE(DeliveryLog::Get().Entries().empty());

  EXPECT_EQ(Register("T", Recorder<1>), 1);
  EXPECT_EQ(Register("T", Recorder<2>), 2);
  // Identifiers count on across types. "t" and "T " must not match a "T" record, so case and
  // trailing spaces matter.
  EXPECT_EQ(Register("t", Recorder<3>), 3);
  EXPECT_EQ(Register("T ", Recorder<4>), 4);
  const platform::WideString record = WideRecordText("T");
  Publish(record);
  Publish(W("this is not xml"));
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{1, 2}));

  const auto lines = WideLinesStartingWith("HookPlatformLog_");
  // One line per published text, whether two handlers matched, none did, or the text was not XML.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "HookPlatformLog_" + testsupport::U8(early) + "\n");
  EXPECT_EQ(lines[1], "HookPlatformLog_" + testsupport::U8(record) + "\n");
  EXPECT_EQ(lines[2], "HookPlatformLog_this is not xml\n");
  EXPECT_EQ(module.UnloadWithin(), 0);
}

TEST_F(ModuleTest, ALongRecordIsWrittenWholeInOneLine) {
  ASSERT_EQ(module.load(0), 0);
  const platform::WideString record = WideRecordText("long", std::string(10000, 'z'));
  Publish(record);
  const auto lines = WideLinesStartingWith("HookPlatformLog_");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "HookPlatformLog_" + testsupport::U8(record) + "\n");
  EXPECT_EQ(module.UnloadWithin(), 0);
}

TEST_F(ModuleTest, RegistrationLinesAreCutButTheTypeIsKeptWhole) {
  ASSERT_EQ(module.load(0), 0);
  const std::string type(300, 'k');
  Register(type, Recorder<5>);
  // Each line stops at 259 characters: 9 of prefix plus 250 of type here, 10 plus 249 for the
  // next, whose prefix ends in a space.
  EXPECT_EQ(WideLinesStartingWith("[AddProc]"),
            (std::vector<std::string>{"[AddProc]" + type.substr(0, 250)}));
  EXPECT_EQ(WideLinesStartingWith("[LogType]"),
            (std::vector<std::string>{"[LogType] " + type.substr(0, 249)}));
  Register(type, Recorder<6>);
  EXPECT_EQ(WideLinesStartingWith("[LogType]").size(), 1u) << "a watched type is not added twice";
  // The record carries all 300 characters, so delivery to both handlers shows that only the debug
  // lines were cut.
  Publish(WideRecordText(type));
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{5, 6}));
  EXPECT_EQ(module.UnloadWithin(), 0);
}

TEST_F(ModuleTest, ARegistrationAfterUnloadStillGetsTheNextIdentifier) {
  ASSERT_EQ(module.load(0), 0);
  EXPECT_EQ(Register("after", Recorder<7>), 1);
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  EXPECT_EQ(stats.liveSubscriptions, 0);
  EXPECT_NE(stats.lastUnhookId, 0);
  // The numbering goes on from 1 to 2, so the registry's count survives Unload while the module
  // stays open.
  EXPECT_EQ(Register("after", Recorder<7>), 2);
  EXPECT_EQ(WideLinesStartingWith("[LogType]").size(), 2u) << "the old watched types were dropped";
}

TEST_F(ModuleTest, EachLoadOfTheModuleStartsWithAnEmptyRegistry) {
  ASSERT_EQ(module.load(0), 0);
  EXPECT_EQ(Register("reload", Recorder<8>), 1);
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorSE_Reset();
  module.Close();

  testsupport::ModuleUnderTest again;
  ASSERT_EQ(again.load(0), 0);
  // The answer is 1 again, where Unload alone would have led to 2: the count lives and ends with
  // the opened module.
  EXPECT_EQ(Register("reload", Recorder<8>), 1);
  EXPECT_EQ(again.UnloadWithin(), 0);
}

}  // namespace
