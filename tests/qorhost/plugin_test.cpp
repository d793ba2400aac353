// `qorhost run --plugin FILE[:START]`: a plugin of the authors' header (the example plugin) is
// loaded after Load and started with the route call; every record the module offers its handler,
// live and stored, is shown and counted once, and handed on. A plugin that cannot be started is
// named in one line, and START is told from a Windows drive's colon.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
