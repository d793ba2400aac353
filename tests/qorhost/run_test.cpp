// `qorhost run`: the module hosted as the host does. Live records from standard input or --feed
// files reach the handlers of their type with the road "live"; queued records, and those of a
// module that delivers on a thread of its own, show the road "stored"; end of input with --once,
// Ctrl-C and SIGTERM all end with Unload and status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/child_process.h"
#include "tests/qorhost/qorhost_process.h"
#include "tests/support/temp_dir.h"

namespace {

using qorhosttest::Events;
using qorhosttest::JsonField;
using qorhosttest::JsonNumber;
using qorhosttest::Qorhost;

std::string Record(const std::string& type, const std::string& body) {
  return "<Audit><Type>" + type + "</Type><Body>" + body + "</Body></Audit>";
}

// (type, id, road) -> the records delivered, in arrival order.
using Key = std::tuple<std::string, long, std::string>;
std::map<Key, std::vector<std::string>> Deliveries(const std::vector<std::string>& lines) {
  std::map<Key, std::vector<std::string>> found;
  for (const std::string& line : Events(lines, "delivery")) {
    found[{JsonField(line, "type"), JsonNumber(line, "id"), JsonField(line, "road")}].push_back(
        JsonField(line, "record"));
  }
  return found;
}

class QorhostRun : public ::testing::Test {
 protected:
  std::vector<std::string> Arguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments{"run", "--json", "--system-dir", temp.SystemDir()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }
  testsupport::TempDir temp;
};

TEST_F(QorhostRun, LiveRecordsFromStandardInputReachTheHandlersOfTheirType) {
  const std::string a1 = Record("A", "one"), b = Record("B", "two"), a2 = Record("A", "three");
  const auto result =
      Qorhost(Arguments({"--type", "A", "--type", "A", "--type", "B", "--once"}),
              a1 + "\n" + b + "\r\n\nthis is not xml\n" + a2 + "\n" + Record("C", "nobody") + "\n");
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = result.OutLines();
  const auto registered = Events(lines, "registered");
  ASSERT_EQ(registered.size(), 3u) << result.out;
  EXPECT_EQ(JsonNumber(registered[0], "id"), 1);
  EXPECT_EQ(JsonNumber(registered[2], "id"), 3);
  EXPECT_EQ(JsonField(registered[2], "type"), "B");

  const std::map<Key, std::vector<std::string>> expected = {
      {{"A", 1, "live"}, {a1, a2}}, {{"A", 2, "live"}, {a1, a2}}, {{"B", 3, "live"}, {b}}};
  auto delivered = Deliveries(lines);
  for (auto& entry : delivered) {  // live records may be delivered on several threads at once
    std::sort(entry.second.begin(), entry.second.end());
  }
  auto sorted = expected;
  for (auto& entry : sorted) std::sort(entry.second.begin(), entry.second.end());
  EXPECT_EQ(delivered, sorted) << result.out;

  const auto unloaded = Events(lines, "unloaded");
  ASSERT_EQ(unloaded.size(), 1u) << result.out;
  EXPECT_EQ(JsonField(unloaded[0], "reason"), "end of input");
  EXPECT_EQ(JsonNumber(unloaded[0], "live"), 5);
  EXPECT_EQ(JsonNumber(unloaded[0], "stored"), 0);
  EXPECT_EQ(lines.back(), unloaded[0]) << "nothing is delivered after Unload";
}

TEST_F(QorhostRun, FeedFilesAreReadInsteadOfStandardInputAndPrintedForPeople) {
  const std::string first = temp.Path() + "/first.xml", second = temp.Path() + "/second.xml";
  std::ofstream(first) << Record("T", "f1") << "\n";
  std::ofstream(second) << Record("T", "f2") << "\n" << Record("T", "f3") << "\n";
  const auto result = Qorhost({"run", "--system-dir", temp.SystemDir(), "--type", "T", "--feed",
                               first, "--feed", second, "--once"},
                              Record("T", "from standard input") + "\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("registered handler #1 for type \"T\"\n"), std::string::npos);
  for (const char* body : {"f1", "f2", "f3"}) {
    EXPECT_NE(result.out.find("  T #1  live    " + Record("T", body) + "\n"), std::string::npos)
        << body << " in\n"
        << result.out;
  }
  EXPECT_EQ(result.out.find("from standard input"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("unloaded after end of input: 3 records delivered, 3 live, 0 stored"),
            std::string::npos)
      << result.out;
}

TEST_F(QorhostRun, InterruptAndTerminationUnloadAndExitZero) {
  if (!platform::ChildProcess::StopRequestsReachChild()) {
    GTEST_SKIP() << "this platform cannot ask a child process under a test runner to stop";
  }
  struct Case {
    const char* name;
    void (testsupport::RunningProcess::*stop)();
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", &testsupport::RunningProcess::Interrupt, "interrupt"},
      {"SIGTERM", &testsupport::RunningProcess::Terminate, "termination request"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> commandLine{qorhosttest::kQorhost};
    for (const std::string& argument : Arguments({"--type", "S"})) commandLine.push_back(argument);
    testsupport::RunningProcess process(commandLine, {{"QORHOOK_SYSTEM_DIR", ""}});
    ASSERT_TRUE(process.ReadUntil("\"event\":\"ready\"")) << c.name;
    ASSERT_TRUE(process.Write(Record("S", c.name) + "\n"));
    std::string delivery;
    ASSERT_TRUE(process.ReadUntil("\"event\":\"delivery\"", &delivery)) << c.name;
    EXPECT_EQ(JsonField(delivery, "record"), Record("S", c.name));
    EXPECT_EQ(JsonField(delivery, "road"), "live");
    (process.*c.stop)();
    const auto result = process.Finish();
    EXPECT_EQ(result.status, 0) << c.name << result.err;
    const auto unloaded = Events(result.OutLines(), "unloaded");
    ASSERT_EQ(unloaded.size(), 1u) << c.name << result.out;
    EXPECT_EQ(JsonField(unloaded[0], "reason"), c.reason);
    EXPECT_EQ(JsonNumber(unloaded[0], "live"), 1);
  }
}

TEST_F(QorhostRun, QueuedRecordsArriveOnTheStoredRoadAndLeaveTheQueue) {
  const std::string queued = Record("Q", "one") + "\n" + Record("Q", "two") + "\n";
  ASSERT_EQ(
      Qorhost({"enqueue", "--system-dir", temp.SystemDir(), "--type", "Q", "-"}, queued).status, 0);
  // --once with the input held open: the run ends when the test closes it, on every platform.
  std::vector<std::string> commandLine{qorhosttest::kQorhost};
  for (const std::string& argument : Arguments({"--type", "Q", "--once"})) {
    commandLine.push_back(argument);
  }
  testsupport::RunningProcess process(commandLine, {{"QORHOOK_SYSTEM_DIR", ""}});
  std::vector<std::string> records;
  for (int i = 0; i < 2; ++i) {
    std::string delivery;
    ASSERT_TRUE(process.ReadUntil("\"event\":\"delivery\"", &delivery));
    EXPECT_EQ(JsonField(delivery, "road"), "stored") << delivery;
    EXPECT_EQ(JsonField(delivery, "type"), "Q");
    records.push_back(JsonField(delivery, "record"));
  }
  EXPECT_EQ(records, (std::vector<std::string>{Record("Q", "one"), Record("Q", "two")}));
  process.CloseInput();
  const auto result = process.Finish();
  EXPECT_EQ(result.status, 0) << result.err;
  const auto unloaded = Events(result.OutLines(), "unloaded");
  ASSERT_EQ(unloaded.size(), 1u) << result.out;
  EXPECT_EQ(JsonNumber(unloaded[0], "stored"), 2);
  EXPECT_TRUE(qorhosttest::Query(temp.DatabasePath(), "select * from auditTranslate").empty());
}

TEST_F(QorhostRun, AModuleThatDeliversOnItsOwnThreadShowsTheStoredRoad) {
  const auto result =
      Qorhost(Arguments({qorhosttest::kFakePlugin, "--type", "X", "--type", "Y", "--once"}));
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = result.OutLines();
  const auto loaded = Events(lines, "loaded");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_NE(loaded[0].find("\"live_subscription\":false"), std::string::npos) << loaded[0];
  const std::map<Key, std::vector<std::string>> expected = {
      {{"X", 101, "stored"}, {"<Audit><Type>X</Type><From>fake</From></Audit>"}},
      {{"Y", 102, "stored"}, {"<Audit><Type>Y</Type><From>fake</From></Audit>"}}};
  EXPECT_EQ(Deliveries(lines), expected) << result.out;
}

TEST_F(QorhostRun, AFileThatIsNoModuleIsRefused) {
  const std::string text = temp.Path() + "/plain.txt";
  std::ofstream(text) << "plain\n";
  for (const std::string& module : {text, qorhosttest::kNotAPlugin}) {
    const auto result = Qorhost(Arguments({module, "--type", "A", "--once"}));
    EXPECT_EQ(result.status, 2) << module;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(module), std::string::npos) << result.err;
  }
}

}  // namespace
