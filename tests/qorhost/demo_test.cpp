// `qorhost demo`: live and stored records of two types, each delivered once on its road, none
// lost, and the temporary folder and the queue database it created gone afterwards, also when
// a signal or a closed standard output ends it early. The suite is SHARED_DB, so no queue
// database is there when the demo starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/child_process.h"
#include "hostkit/environment.h"
#include "hostkit/queue_writer.h"
#include "tests/qorhost/qorhost_process.h"
#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"

namespace {

using qorhosttest::Events;
using qorhosttest::JsonField;
using qorhosttest::JsonNumber;
using qorhosttest::Qorhost;

TEST(QorhostDemo, EveryRecordArrivesOnItsRoadAndNoneIsLost) {
  const auto result = Qorhost({"demo", "--json"});
  const auto lines = result.OutLines();
  ASSERT_EQ(Events(lines, "summary").size(), 1u) << result.out << result.err;
  const std::string summary = Events(lines, "summary")[0];
  const std::string folder = JsonField(Events(lines, "demo").at(0), "folder");
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  // Outside the folder on Windows (the machine's one queue database): gone as well, since the
  // demo created it.
  const std::string database = JsonField(Events(lines, "demo").at(0), "database");
  EXPECT_FALSE(std::filesystem::exists(database)) << database;
  EXPECT_EQ(Events(lines, "registered").size(), 2u);

  // On the machine's one queue (Windows) each type carries a suffix unique to the run.
  const auto baseType = [](const std::string& type) { return type.substr(0, type.find("-demo-")); };
  std::map<std::pair<std::string, std::string>, int> delivered;
  for (const std::string& line : Events(lines, "delivery")) {
    ++delivered[{JsonField(line, "road"), baseType(JsonField(line, "type"))}];
    EXPECT_NE(JsonField(line, "record").find("<Type>" + JsonField(line, "type") + "</Type>"),
              std::string::npos)
        << line;
  }
  EXPECT_EQ((delivered[{"live", "FileAudit"}]), 2);
  EXPECT_EQ((delivered[{"live", "ProcessAudit"}]), 1);
  EXPECT_EQ(JsonNumber(summary, "live"), 3);
  EXPECT_EQ(JsonNumber(summary, "lost"), 0) << summary;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ((delivered[{"stored", "FileAudit"}]), 2);
  EXPECT_EQ((delivered[{"stored", "ProcessAudit"}]), 2);
  EXPECT_EQ(JsonNumber(summary, "missing"), 0);
  EXPECT_EQ(JsonNumber(summary, "queue_rows_left"), 0);
  EXPECT_FALSE(Events(lines, "progress").empty());
}

TEST(QorhostDemo, AnInterruptedDemoSaysSoAndLeavesNoFolder) {
  if (!hostkit::ChildProcess::StopRequestsReachChild()) {
    GTEST_SKIP() << "this platform cannot ask a child process under a test runner to stop";
  }
  struct Case {
    const char* name;
    void (testsupport::RunningProcess::*stop)();
    const char* by;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", &testsupport::RunningProcess::Interrupt, "Ctrl-C"},
      {"SIGTERM", &testsupport::RunningProcess::Terminate, "a termination request"},
      {"SIGHUP", &testsupport::RunningProcess::Hangup, "a hangup"},
  };
  for (const Case& c : cases) {
    testsupport::RunningProcess process({qorhosttest::kQorhost, "demo", "--json"},
                                        {{"QORHOOK_SYSTEM_DIR", ""}});
    std::string banner;
    ASSERT_TRUE(process.ReadUntil("\"event\":\"demo\"", &banner)) << c.name;
    const std::string folder = JsonField(banner, "folder");
    EXPECT_TRUE(std::filesystem::path(folder).is_absolute()) << folder;
    ASSERT_TRUE(process.ReadUntil("\"event\":\"registered\"")) << c.name;
    (process.*c.stop)();
    const auto result = process.Finish();
    EXPECT_EQ(result.status, 130) << c.name << result.err;
    const auto interrupted = Events(result.OutLines(), "interrupted");
    ASSERT_EQ(interrupted.size(), 1u) << c.name << result.out;
    EXPECT_EQ(JsonField(interrupted[0], "by"), c.by);
    EXPECT_EQ(Events(result.OutLines(), "summary").size(), 1u) << result.out;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  }
}

// On Windows the queue is the machine's one file, which the host's components fill: a record
// of FileAudit waiting there stays as it was, none of the demo's own stays behind, and the demo
// counts only what it queued.
TEST(QorhostDemo, OnTheMachinesQueueItTouchesNoRecordItDidNotQueue) {
  if (hostkit::SystemDirectoryFollowsEnvironment()) {
    GTEST_SKIP() << "the demo's queue is in its own folder where the platform follows "
                    "QORHOOK_SYSTEM_DIR";
  }
  // Its destructor removes the machine's queue database, as every suite that uses it does.
  const testsupport::TempDir temp;
  const std::string database = hostkit::QueueDatabasePath();
  const bool existed = std::filesystem::exists(database);
  const std::string waiting = "<Audit><Type>FileAudit</Type><Path>host's own</Path></Audit>";
  {
    testsupport::QueueFile queue(database);
    if (!existed) queue.CreateTable();
    queue.Insert({std::string("host-record"), std::string("FileAudit"), waiting});
  }
  const auto result = Qorhost({"demo", "--json"});
  const auto lines = result.OutLines();
  const auto banner = Events(lines, "demo");
  ASSERT_EQ(banner.size(), 1u) << result.out << result.err;
  EXPECT_EQ(JsonField(banner[0], "database"), database);
  EXPECT_NE(banner[0].find("\"shared_queue\":true"), std::string::npos) << banner[0];
  EXPECT_EQ(result.status, 0) << result.err;
  for (const std::string& line : Events(lines, "delivery")) {
    EXPECT_NE(JsonField(line, "type"), "FileAudit") << line;
    EXPECT_EQ(JsonField(line, "record").find("host's own"), std::string::npos) << line;
  }
  const auto summary = Events(lines, "summary");
  ASSERT_EQ(summary.size(), 1u) << result.out;
  EXPECT_EQ(JsonNumber(summary[0], "stored"), 4) << summary[0];
  testsupport::QueueFile queue(database);
  const auto rows = queue.Rows("Type = 'FileAudit' or Type like '%-demo-%'");
  ASSERT_EQ(rows.size(), 1u) << "the demo left rows of its own";
  EXPECT_EQ(rows[0].guid, std::string("host-record"));
  EXPECT_EQ(rows[0].type, std::string("FileAudit"));
  EXPECT_EQ(rows[0].content, waiting);
  queue.Exec("delete from auditTranslate where Guid = 'host-record'");
  queue.Close();
}

// A second Ctrl-C ends the demo at once, whether it comes while the first is handled or after;
// the folder goes either way.
TEST(QorhostDemo, ASecondInterruptEndsItAtOnceAndLeavesNoFolder) {
  if (!hostkit::ChildProcess::StopRequestsReachChild()) {
    GTEST_SKIP() << "this platform cannot ask a child process under a test runner to stop";
  }
  testsupport::RunningProcess process({qorhosttest::kQorhost, "demo", "--json"},
                                      {{"QORHOOK_SYSTEM_DIR", ""}});
  std::string banner;
  ASSERT_TRUE(process.ReadUntil("\"event\":\"demo\"", &banner));
  ASSERT_TRUE(process.ReadUntil("\"event\":\"publishing\""));
  process.Interrupt();
  process.Interrupt();
  const auto result = process.Finish();
  EXPECT_EQ(result.status, 130) << result.err;
  const std::string folder = JsonField(banner, "folder");
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder << result.err << result.out;
}

// `qorhost demo | head -n 1`: the demo stops at its first line that cannot be written, says so
// on standard error, and removes its folder.
TEST(QorhostDemo, AClosedStandardOutputEndsItAndLeavesNoFolder) {
  const std::string shell = hostkit::FindProgram("sh");
  if (!hostkit::ChildProcess::StopRequestsReachChild() || shell.empty()) {
    GTEST_SKIP() << "needs a POSIX shell and SIGPIPE";
  }
  const auto result =
      testsupport::RunProcess({shell, "-c", "\"$0\" demo | head -n 4", qorhosttest::kQorhost}, "",
                              {{"QORHOOK_SYSTEM_DIR", ""}});
  EXPECT_EQ(result.status, 0) << result.err;
  // Three lines on what the reader will see, then the folder.
  const auto lines = result.OutLines();
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[0].rfind("The demo loads the module as its host does", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("#N (the handler's number)"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("Road: live = ", 0), 0u) << lines[2];
  const std::string start = "demo folder ";
  ASSERT_EQ(lines[3].rfind(start, 0), 0u) << result.out;
  const std::string folder = lines[3].substr(start.size(), lines[3].find(';') - start.size());
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  EXPECT_NE(result.err.find("demo interrupted by standard output closing after "),
            std::string::npos)
      << result.err;
}

// For people, in a pipe: the countdown, meant for a terminal, is not written at all, and the
// delivery lines' records start in one column. (--wait 1 keeps it short; whether the stored
// records make it in time does not matter here.)
TEST(QorhostDemo, InAPipeItShowsNoCountdownAndItsColumnsAlign) {
  const auto result = qorhosttest::Qorhost({"demo", "--wait", "1"});
  EXPECT_EQ(result.err.find("waiting for the poller"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("waiting for the poller"), std::string::npos) << result.out;
  std::vector<size_t> columns;  // of every delivery line, live or stored
  for (const std::string& line : result.OutLines()) {
    if (line.find("<Audit>") != std::string::npos) columns.push_back(line.find("<Audit>"));
  }
  ASSERT_GE(columns.size(), 3u) << result.out;
  for (const size_t column : columns) EXPECT_EQ(column, columns[0]) << result.out;
}

}  // namespace
