// The watched types: no repeats, exact comparison, order of first registration, the debug line,
// and the instance's life from Instance to DestroyInstance.
#include "auditqueue/log_type_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/debug_capture.h"
#include "tests/support/wide.h"

using testsupport::W;

namespace {

std::vector<std::string> Snapshot() {
  // The vector starts with an entry so that each comparison also proves SnapshotTypes replaces
  // what the caller passed in instead of appending to it.
  std::vector<platform::WideString> types{W("left over")};
  qorlog::CLogTypeWatcher::Instance()->SnapshotTypes(types);
  std::vector<std::string> out;
  for (const auto& type : types) out.push_back(testsupport::U8(type));
  return out;
}

// The watcher is one instance per process, so each test destroys it before and after itself, and
// captured debug lines are cleared so that counts start at zero.
class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qorlog::CLogTypeWatcher::DestroyInstance();
    testsupport::ClearDebugLines();
  }
  void TearDown() override { qorlog::CLogTypeWatcher::DestroyInstance(); }
  int Add(const std::string& type) {
    return qorlog::CLogTypeWatcher::Instance()->AddLogType(W(type).c_str());
  }
};

TEST_F(WatcherTest, KeepsFirstRegistrationOrderWithoutRepeats) {
  EXPECT_EQ(Add("B"), 0);
  EXPECT_EQ(Add("A"), 0);
  // AddLogType returns 0 for a type it added and 1 for one already watched; the repeat changes
  // neither the order nor the lines.
  EXPECT_EQ(Add("B"), 1);
  EXPECT_EQ(Snapshot(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(),
            (std::vector<std::string>{"[LogType] B", "[LogType] A"}));
}

TEST_F(WatcherTest, ComparesExactly) {
  // Prefixes of a watched type, and types it is a prefix of, are types of their own.
  for (const char* type : {"audit", "Audit", "AUDIT", "audit ", "audi", ""}) {
    EXPECT_EQ(Add(type), 0) << type;
  }
  for (const char* type : {"", "audi", "audit "}) EXPECT_EQ(Add(type), 1) << type;
  EXPECT_EQ(Snapshot(),
            (std::vector<std::string>{"audit", "Audit", "AUDIT", "audit ", "audi", ""}));
  // Six types were added, the empty one included, and the three repeats wrote nothing.
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8().size(), 6u);
}

// Many distinct types, each registered again after all of them: the first time added, the
// second a repeat; the snapshot lists each once, in first-registration order (which neither the
// types' sorted order nor a hash order gives). Through a registration and through Load's watching.
TEST_F(WatcherTest, ManyDistinctTypesKeepTheirOrderAndComeOnce) {
  struct Case {
    const char* name;
    int count;
    bool atLoad;
  };
  for (const Case& c :
       {Case{"one", 1, false}, Case{"registered", 20000, false}, Case{"at Load", 20000, true}}) {
    qorlog::CLogTypeWatcher::DestroyInstance();
    testsupport::ClearDebugLines();
    std::vector<std::string> expected;
    std::vector<platform::WideString> wide;
    for (int k = c.count; k > 0; --k) {
      expected.push_back("type-" + std::to_string(k));
      wide.push_back(W(expected.back()));
    }
    for (int round = 0; round < 2; ++round) {
      if (c.atLoad) {
        qorlog::CLogTypeWatcher::WatchTypes(wide);
        continue;
      }
      for (const std::string& type : expected) ASSERT_EQ(Add(type), round) << c.name << type;
    }
    EXPECT_EQ(Snapshot(), expected) << c.name;
    EXPECT_EQ(testsupport::CapturedWideLinesUtf8().size(), c.atLoad ? 0u : expected.size())
        << c.name;
  }
}

// What the ANSI code page lacks (1252 lacks 审计) is named by its units in the line, as a debug
// viewer that reads wide lines in that code page would otherwise show '?'; the type is kept whole.
TEST_F(WatcherTest, TypeLineNamesWhatTheCodePageLacksByItsUnits) {
  const std::string type = "Audit审计";
  EXPECT_EQ(Add(type), 0);
  EXPECT_EQ(Snapshot(), (std::vector<std::string>{type}));
  const std::string shown = testsupport::Ansi(type) ? type : "Audit\\u5BA1\\u8BA1";
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(), (std::vector<std::string>{"[LogType] " + shown}));
}

TEST_F(WatcherTest, LongTypeIsStoredWholeAndItsLineIsCut) {
  const std::string type(300, 'q');
  EXPECT_EQ(Add(type), 0);
  EXPECT_EQ(Snapshot(), (std::vector<std::string>{type}));
  // The prefix takes 10 characters and 249 of the type follow, so the line ends at 259 while the
  // stored type keeps all 300.
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8(),
            (std::vector<std::string>{"[LogType] " + type.substr(0, 249)}));
}

TEST_F(WatcherTest, DestroyGivesAFreshInstanceNextTime) {
  Add("remembered?");
  qorlog::CLogTypeWatcher::DestroyInstance();
  qorlog::CLogTypeWatcher::DestroyInstance();  // none left: nothing happens

  EXPECT_TRUE(Snapshot().empty());
}

// A share taken before the drop keeps the old list whole; the place holds a fresh one.
TEST_F(WatcherTest, AShareOutlivesDestroy) {
  Add("kept");
  const std::shared_ptr<qorlog::CLogTypeWatcher> share = qorlog::CLogTypeWatcher::SharedInstance();
  qorlog::CLogTypeWatcher::DestroyInstance();
  Add("fresh");
  std::vector<platform::WideString> types;
  share->SnapshotTypes(types);
  EXPECT_EQ(types, std::vector<platform::WideString>{W("kept")});
  EXPECT_EQ(Snapshot(), std::vector<std::string>{"fresh"});
}

TEST_F(WatcherTest, TypesWatchedAgainAtLoadAreAddedOnceAndSilently) {
  Add("b");
  const size_t lines = testsupport::CapturedWideLinesUtf8().size();
  // "b" is already watched and keeps its place, the second "a" is dropped, and the empty text
  // counts as a type.
  qorlog::CLogTypeWatcher::WatchTypes({W("a"), W("b"), W("a"), W("")});
  EXPECT_EQ(Snapshot(), (std::vector<std::string>{"b", "a", ""}));
  EXPECT_EQ(testsupport::CapturedWideLinesUtf8().size(), lines);
}

TEST_F(WatcherTest, ConcurrentFirstInstanceAndRegistrationsAddEachTypeOnce) {
  constexpr int kThreads = 8;
  std::vector<qorlog::CLogTypeWatcher*> seen(kThreads);
  std::atomic<int> added{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own slot, and the slots are read after the joins, so the
      // vector needs no lock.
      seen[t] = qorlog::CLogTypeWatcher::Instance();
      for (int k = 0; k < 50; ++k) {
        if (qorlog::CLogTypeWatcher::WatchType(W("type-" + std::to_string(k)).c_str()) == 0)
          ++added;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (qorlog::CLogTypeWatcher* watcher : seen) EXPECT_EQ(watcher, seen[0]);
  // The 8 threads make 400 calls over 50 names; exactly one call for each name may return 0,
  // whichever thread wins.
  EXPECT_EQ(added.load(), 50);
  EXPECT_EQ(Snapshot().size(), 50u);
}

TEST_F(WatcherTest, RegistrationsRacingWithDestroyNeverTouchAFreedInstance) {
  std::atomic<bool> stop{false};
  std::thread registrar([&] {
    // WatchType is used here rather than a pointer from Instance, which the other thread could
    // destroy between the two calls.
    for (int k = 0; !stop.load(); ++k) qorlog::CLogTypeWatcher::WatchType(W("race").c_str());
  });
  for (int round = 0; round < 200; ++round) {
    qorlog::CLogTypeWatcher::Instance();
    qorlog::CLogTypeWatcher::DestroyInstance();
  }
  stop.store(true);
  registrar.join();
  // The last registration may fall before or after the last destroy, so either no type or the
  // single "race" remains.
  EXPECT_LE(Snapshot().size(), 1u);
}

}  // namespace
