// `qorhost run --plugin FILE[:START]`: a plugin of the authors' header (the example plugin) is
// loaded after Load and started with the route call; every record the module offers its handler,
// live and stored, is shown and counted once, and handed on. A plugin that cannot be started is
// named in one line, and START is told from a Windows drive's colon.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostkit/environment.h"
#include "tests/qorhost/platform_arguments.h"
#include "tests/qorhost/qorhost_process.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_dir.h"

namespace {

using qorhosttest::Events;
using qorhosttest::JsonField;
using qorhosttest::JsonNumber;
using qorhosttest::Qorhost;
using testsupport::RecordText;

// The example plugin, in every build (ALL).
const std::string kExamplePlugin = QORHOST_EXAMPLE_PLUGIN;
const std::string kExample = kExamplePlugin + ":ExamplePlugin_Start";

TEST(QorhostPlugin, EveryRecordOfItsTypeIsOfferedToThePluginOnce) {
  testsupport::TempDir temp;
  const std::string queued = RecordText("ExampleAudit", "s1") + "\n" +
                             RecordText("ExampleAudit", "s2") + "\n" + RecordText("Other", "s3");
  ASSERT_EQ(Qorhost(qorhosttest::ForThisPlatform({"enqueue", "--system-dir", temp.SystemDir(),
                                                  "--type", "ExampleAudit", "-"}),
                    queued)
                .status,
            0);
  const std::string live = RecordText("ExampleAudit", "l1") + "\n" + RecordText("Other", "l2") +
                           "\n" + RecordText("ExampleAudit", "l3") + "\n";
  const auto result =
      Qorhost(qorhosttest::ForThisPlatform({"run", "--json", "--system-dir", temp.SystemDir(),
                                            "--plugin", kExample, "--until-idle"}),
              live);
  EXPECT_EQ(result.status, 0) << result.err;
  const auto lines = result.OutLines();
  const auto started = Events(lines, "plugin");
  ASSERT_EQ(started.size(), 1u) << result.out;
  EXPECT_EQ(JsonField(started[0], "start"), "ExamplePlugin_Start");
  const auto registered = Events(lines, "registered");
  ASSERT_EQ(registered.size(), 1u) << result.out;
  EXPECT_EQ(JsonField(registered[0], "plugin"), kExamplePlugin);
  EXPECT_EQ(JsonField(registered[0], "type"), "ExampleAudit");
  // The example answers its handler's identifier.
  EXPECT_EQ(JsonNumber(started[0], "answer"), JsonNumber(registered[0], "id"));

  std::vector<std::string> liveRecords, storedRecords;
  for (const std::string& line : Events(lines, "delivery")) {
    EXPECT_EQ(JsonField(line, "type"), "ExampleAudit") << line;
    (JsonField(line, "road") == "live" ? liveRecords : storedRecords)
        .push_back(JsonField(line, "record"));
  }
  // The message queue calls on several threads at once: live records come in no set order.
  std::sort(liveRecords.begin(), liveRecords.end());
  EXPECT_EQ(liveRecords, (std::vector<std::string>{RecordText("ExampleAudit", "l1"),
                                                   RecordText("ExampleAudit", "l3")}));
  EXPECT_EQ(storedRecords, (std::vector<std::string>{RecordText("ExampleAudit", "s1"),
                                                     RecordText("ExampleAudit", "s2")}));
  const auto unloaded = Events(lines, "unloaded");
  ASSERT_EQ(unloaded.size(), 1u) << result.out;
  EXPECT_NE(unloaded[0].find("\"live\":2,\"stored\":2}"), std::string::npos) << unloaded[0];
  EXPECT_EQ(JsonNumber(unloaded[0], "still_queued"), 0) << unloaded[0];
}

// The callback's rules that a plugin can try, each by a start function of the rules plugin: a
// null callback is registered (answered an identifier) and skipped; a callback may register
// another handler; live records reach a callback on several threads at once.
TEST(QorhostPlugin, TheCallbacksRulesHold) {
  const std::string rules = QORHOST_RULES_PLUGIN;
  testsupport::TempDir temp;
  std::string live;
  for (const char* type : {"Null", "Outer", "Outer", "Inner", "Together", "Together"}) {
    live += RecordText(type, "live") + "\n";
  }
  const auto result =
      Qorhost(qorhosttest::ForThisPlatform({"run", "--system-dir", temp.SystemDir(), "--plugin",
                                            rules + ":Rules_StartNull", "--plugin",
                                            rules + ":Rules_StartNested", "--plugin",
                                            rules + ":Rules_StartTogether", "--once"}),
              live);
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* seen : {"rules_plugin: a null callback was answered #1\n",
                           "rules_plugin: Outer registered Inner from its callback as #4\n",
                           "rules_plugin: 2 calls inside at once\n"}) {
    EXPECT_NE(result.err.find(seen), std::string::npos) << seen << " in\n" << result.err;
  }
}

// A C++ exception that leaves a callback built with MinGW-w64 ends the host (status 3): the
// callback's unwinder knows none of the module's frames.
TEST(QorhostPlugin, AMinGWExceptionFromACallbackEndsTheHost) {
  if (hostkit::SystemDirectoryFollowsEnvironment()) {
    GTEST_SKIP() << "the module and a plugin share one C++ runtime on Linux";
  }
  const testsupport::TempDir temp;  // removes the machine's queue database the run made
  const std::string rules = QORHOST_RULES_PLUGIN;
  const auto result = Qorhost({"run", "--plugin", rules + ":Rules_StartThrow", "--once"},
                              RecordText("Throw", "live") + "\n");
  EXPECT_EQ(result.status, 3) << result.err;
}

TEST(QorhostPlugin, APluginThatCannotBeStartedIsNamed) {
  struct Case {
    std::string plugin;
    std::string message;
  };
  const std::vector<Case> cases = {
      {kExamplePlugin, "no start function QorHookPlugin_Start"},
      {kExamplePlugin + ":NoSuchStart", "no start function NoSuchStart"},
      {"/no/such/plugin", "/no/such/plugin"},
      // A drive's colon is part of the file's name.
      {"C:\\no\\such\\plugin.dll", "C:\\no\\such\\plugin.dll"},
  };
  testsupport::TempDir temp;
  for (const Case& c : cases) {
    const auto result = Qorhost(qorhosttest::ForThisPlatform(
        {"run", "--system-dir", temp.SystemDir(), "--plugin", c.plugin, "--once"}));
    EXPECT_EQ(result.status, 1) << c.plugin;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.plugin << "\n" << result.err;
  }
}

}  // namespace
