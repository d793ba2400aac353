// `qorhost run`: the module hosted as the host does. Live records from standard input or --feed
// files reach the handlers of their type with the road "live", and those no handler takes are
// noted; queued records, and those of a module that delivers on a thread of its own, show the
// road "stored"; end of input with --once, Ctrl-C, SIGTERM, SIGHUP and a closed standard output
// all end with Unload, and status 0 (130 when interrupted). Without --system-dir, run and enqueue
// share one database.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "hostkit/child_process.h"
#include "hostkit/environment.h"
#include "tests/qorhost/platform_arguments.h"
#include "tests/qorhost/qorhost_process.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_dir.h"

namespace {

using qorhosttest::Events;
using qorhosttest::JsonField;
using qorhosttest::JsonNumber;
using qorhosttest::Qorhost;

using testsupport::RecordText;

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
    return qorhosttest::ForThisPlatform(arguments);
  }
  testsupport::TempDir temp;
};

TEST_F(QorhostRun, LiveRecordsFromStandardInputReachTheHandlersOfTheirType) {
  const std::string a1 = RecordText("A", "one"), b = RecordText("B", "two"),
                    a2 = RecordText("A", "three");
  const auto result = Qorhost(
      Arguments({"--type", "A", "--type", "A", "--type", "B", "--once"}),
      a1 + "\n" + b + "\r\n\nthis is not xml\n" + a2 + "\n" + RecordText("C", "nobody") + "\n");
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
  EXPECT_EQ(JsonNumber(unloaded[0], "dropped"), 2);
  EXPECT_EQ(lines.back(), unloaded[0]) << "nothing is delivered after Unload";
  // What the module drops is noted, each line once, counted as the input's records are.
  for (const char* note : {"qorhost: standard input:4: not XML (record 3); dropped\n",
                           "qorhost: standard input:6: Type \"C\", which no registered "
                           "handler takes (record 5); dropped\n"}) {
    EXPECT_NE(result.err.find(note), std::string::npos) << note << " in\n" << result.err;
  }
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

// Live records are delivered on several threads at once; with --debug each record's
// announcement on the debug channel still comes right before its deliveries.
// Their times are RFC 3339 with the zone's offset.
TEST_F(QorhostRun, DebugLinesOfARecordPrintBesideItsDeliveries) {
  std::string input;
  for (int i = 0; i < 8; ++i) input += RecordText("A", std::to_string(i)) + "\n";
  input += RecordText("B", "nobody") + "\n";
  std::vector<std::string> commandLine{qorhosttest::kQorhost};
  for (const std::string& argument : Arguments({"--type", "A", "--type", "A", "--debug", "--once"}))
    commandLine.push_back(argument);
  // Times are RFC 3339 with the zone's offset; this zone is 5 h 30 min east of UTC.
  const auto result =
      testsupport::RunProcess(commandLine, input, {{"QORHOOK_SYSTEM_DIR", ""}, {"TZ", "QOR-5:30"}});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = result.OutLines();
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+05:30)");
  for (const std::string& delivery : Events(lines, "delivery")) {
    EXPECT_TRUE(std::regex_match(JsonField(delivery, "time"), rfc3339)) << delivery;
  }
  int announced = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = JsonField(lines[i], "line");
    if (JsonField(lines[i], "event") != "debug" || line.rfind("HookPlatformLog_", 0) != 0) continue;
    const std::string record = line.substr(std::string("HookPlatformLog_").size());
    if (record.find("<Type>A</Type>") == std::string::npos) continue;
    ++announced;
    ASSERT_LT(i + 2, lines.size());
    for (size_t j = i + 1; j <= i + 2; ++j) {
      EXPECT_EQ(JsonField(lines[j], "event"), "delivery") << lines[j];
      EXPECT_EQ(JsonField(lines[j], "record"), record) << result.out;
    }
  }
  EXPECT_EQ(announced, 8) << result.out;
}

TEST_F(QorhostRun, FeedFilesAreReadInsteadOfStandardInputAndPrintedForPeople) {
  const std::string first = temp.Path() + "/first.xml", second = temp.Path() + "/second.xml";
  std::ofstream(first) << RecordText("T", "f1") << "\n";
  std::ofstream(second) << RecordText("T", "f2") << "\n" << RecordText("T", "f3") << "\n";
  const auto result =
      Qorhost(qorhosttest::ForThisPlatform({"run", "--system-dir", temp.SystemDir(), "--type", "T",
                                            "--feed", first, "--feed", second, "--once"}),
              RecordText("T", "from standard input") + "\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("registered handler #1 for type \"T\"\n"), std::string::npos);
  for (const char* body : {"f1", "f2", "f3"}) {
    EXPECT_NE(result.out.find("  T  #1    live    " + RecordText("T", body) + "\n"),
              std::string::npos)
        << body << " in\n"
        << result.out;
  }
  EXPECT_EQ(result.out.find("from standard input"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("unloaded after end of input: 3 records delivered (3 live, 0 stored); "
                            "0 rows still queued for this type\n"),
            std::string::npos)
      << result.out;
}

TEST_F(QorhostRun, InterruptTerminationAndHangupUnloadAndExit130) {
  if (!hostkit::ChildProcess::StopRequestsReachChild()) {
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
      {"SIGHUP", &testsupport::RunningProcess::Hangup, "hangup"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> commandLine{qorhosttest::kQorhost};
    for (const std::string& argument : Arguments({"--type", "S"})) commandLine.push_back(argument);
    testsupport::RunningProcess process(commandLine, {{"QORHOOK_SYSTEM_DIR", ""}});
    ASSERT_TRUE(process.ReadUntil("\"event\":\"ready\"")) << c.name;
    ASSERT_TRUE(process.Write(RecordText("S", c.name) + "\n"));
    std::string delivery;
    ASSERT_TRUE(process.ReadUntil("\"event\":\"delivery\"", &delivery)) << c.name;
    EXPECT_EQ(JsonField(delivery, "record"), RecordText("S", c.name));
    EXPECT_EQ(JsonField(delivery, "road"), "live");
    (process.*c.stop)();
    const auto result = process.Finish();
    EXPECT_EQ(result.status, 130) << c.name << result.err;
    const auto unloaded = Events(result.OutLines(), "unloaded");
    ASSERT_EQ(unloaded.size(), 1u) << c.name << result.out;
    EXPECT_EQ(JsonField(unloaded[0], "reason"), c.reason);
    EXPECT_EQ(JsonNumber(unloaded[0], "live"), 1);
  }
}

// `run ... | head -n 1`: once the reader has gone, the next line cannot be written; the run then
// ends as on SIGTERM, and its summary goes to standard error, the one stream left.
TEST_F(QorhostRun, AClosedStandardOutputEndsTheRunInOrder) {
  const std::string shell = hostkit::FindProgram("sh");
  if (!hostkit::ChildProcess::StopRequestsReachChild() || shell.empty()) {
    GTEST_SKIP() << "needs a POSIX shell and SIGPIPE";
  }
  // The reader closes its end before it says that it has ended, so the next delivery's line
  // meets a pipe without a reader.
  const std::string script =
      "exec 3>&1; { \"$0\" \"$@\"; echo \"status $?\" >&2; } | "
      "{ head -n 1 >/dev/null; exec <&-; echo reader-gone >&3; }";
  std::vector<std::string> commandLine{shell, "-c", script, qorhosttest::kQorhost};
  for (const std::string& argument : Arguments({"--type", "P"})) commandLine.push_back(argument);
  testsupport::RunningProcess process(commandLine, {{"QORHOOK_SYSTEM_DIR", ""}});
  ASSERT_TRUE(process.ReadUntil("reader-gone"));
  // A banner line may have met the closed pipe already; if not, this record's delivery does.
  process.Write(RecordText("P", "into a closed pipe") + "\n");
  process.CloseInput();
  const auto result = process.Finish();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("unloaded after standard output closed: "), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("status 0\n"), std::string::npos) << result.err;
}

// Neither --system-dir nor QORHOOK_SYSTEM_DIR: enqueue and run use the one database under the
// user's state folder (on Windows the module's own), and name it by its absolute path.
TEST_F(QorhostRun, WithoutASystemDirectoryRunAndEnqueueShareOneNamedDatabase) {
  const std::string state = temp.Path() + "/state";
  const hostkit::ChildProcess::Environment environment = {{"QORHOOK_SYSTEM_DIR", ""},
                                                          {"XDG_STATE_HOME", state}};
  const auto queued =
      testsupport::RunProcess({qorhosttest::kQorhost, "enqueue", "--json", "--type", "D", "-"},
                              RecordText("D", "kept"), environment);
  ASSERT_EQ(queued.status, 0) << queued.err;
  const std::string database = JsonField(Events(queued.OutLines(), "summary").at(0), "database");
  if (hostkit::SystemDirectoryFollowsEnvironment()) {
    EXPECT_EQ(database, state + "/qorhost/AuditTranslate.db");
  } else {
    EXPECT_EQ(database, temp.DatabasePath());
  }
  EXPECT_EQ(qorhosttest::Query(database, "select Content from auditTranslate"),
            std::vector<std::string>{RecordText("D", "kept")});
  const auto run = testsupport::RunProcess({qorhosttest::kQorhost, "run", "--type", "D", "--once"},
                                           "", environment);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("stored records: " + database +
                         "; a queued record of these types comes within 10 s "),
            std::string::npos)
      << run.out;
  // With no state folder to be had, there is no default: never the current folder.
  if (hostkit::SystemDirectoryFollowsEnvironment()) {
    const hostkit::ChildProcess::Environment homeless = {
        {"QORHOOK_SYSTEM_DIR", ""}, {"XDG_STATE_HOME", ""}, {"HOME", ""}};
    for (const char* last : {"--once", "-"}) {
      const std::string command = std::string(last) == "-" ? "enqueue" : "run";
      const auto refused = testsupport::RunProcess(
          {qorhosttest::kQorhost, command, "--type", "D", last}, RecordText("D", "x"), homeless);
      EXPECT_EQ(refused.status, 1) << command;
      EXPECT_NE(refused.err.find("HOME is not set; give one with --system-dir DIR"),
                std::string::npos)
          << refused.err;
    }
  }
}

TEST_F(QorhostRun, QueuedRecordsArriveOnTheStoredRoadAndLeaveTheQueue) {
  const std::string queued = RecordText("Q", "one") + "\n" + RecordText("Q", "two") + "\n";
  ASSERT_EQ(Qorhost(qorhosttest::ForThisPlatform(
                        {"enqueue", "--system-dir", temp.SystemDir(), "--type", "Q", "-"}),
                    queued)
                .status,
            0);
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
  EXPECT_EQ(records, (std::vector<std::string>{RecordText("Q", "one"), RecordText("Q", "two")}));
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
    EXPECT_EQ(result.status, 1) << module;
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(module), std::string::npos) << result.err;
  }
}

}  // namespace

namespace {

// Lines that are refused before they reach the module: one too long (the rest of that input is
// not read), one that is not UTF-8 (published with --raw). Each problem names FILE:LINE.
TEST_F(QorhostRun, LinesThatAreTooLongOrNotUtf8AreRefusedWithTheirLine) {
  const std::string good = RecordText("A", "fine"), bad = RecordText("A", "caf\xe9");
  const struct {
    std::vector<std::string> extra;
    std::string input;
    long live;
    long refused;
    std::string problem;
  } cases[] = {
      {{},
       good + "\n\n" + bad + "\n",
       1,
       1,
       "qorhost: standard input:3: not UTF-8 (byte 31) (record 2); refused"},
      // An overlong form and a surrogate are refused as any other ill-formed bytes.
      {{},
       good + "\n<a>\xE0\x80\xAF</a>\n",
       1,
       1,
       "qorhost: standard input:2: not UTF-8 (byte 4) (record 2); refused"},
      {{},
       "\n<a>\xED\xBF\xBF</a>\n" + good + "\n",
       1,
       1,
       "qorhost: standard input:2: not UTF-8 (byte 4) (record 1); refused"},
      {{"--raw"}, good + "\n\n" + bad + "\n", 2, 0, ""},
      {{},
       good + "\n" + std::string((1 << 20) + 1, 'x') + "\n" + good + "\n",
       1,
       1,
       "qorhost: standard input:2: a line longer than 1048576 bytes; the rest of this input is "
       "not read\n"},
      {{"--feed", "-"}, good + "\n", 1, 0, ""},
      // A byte order mark opens the input: the record after it is XML.
      {{}, "\xEF\xBB\xBF" + good + "\n", 1, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> extra{"--type", "A", "--once"};
    extra.insert(extra.end(), c.extra.begin(), c.extra.end());
    const auto result = Qorhost(Arguments(extra), c.input);
    // A refused line fails the run.
    ASSERT_EQ(result.status, c.refused > 0 ? 1 : 0) << result.err;
    const auto unloaded = Events(result.OutLines(), "unloaded");
    ASSERT_EQ(unloaded.size(), 1u) << result.out;
    EXPECT_EQ(JsonNumber(unloaded[0], "live"), c.live) << result.out;
    EXPECT_EQ(JsonNumber(unloaded[0], "refused"), c.refused) << result.out;
    if (!c.problem.empty()) {
      EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
    } else {
      EXPECT_TRUE(result.err.empty()) << result.err;
    }
  }
}

// The rows that left the queue without reaching this run's handlers, by cause: rows that another
// consumer of the file takes (here the test, while the run's poller waits for its next pass),
// a row whose record names another type, and one that is no XML.
TEST_F(QorhostRun, RowsThatLeftTheQueueAreToldByCause) {
  const auto queue = [&](const std::vector<std::string>& extra, const std::string& input) {
    std::vector<std::string> arguments{"enqueue", "--system-dir", temp.SystemDir(), "--type", "Q"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back("-");
    return Qorhost(qorhosttest::ForThisPlatform(arguments), input).status;
  };
  ASSERT_EQ(queue({"--guid", "other-1"}, RecordText("Q", "one")), 0);
  ASSERT_EQ(queue({"--guid", "other-2"}, RecordText("Q", "two")), 0);
  ASSERT_EQ(queue({}, RecordText("Elsewhere", "three")), 0);
  ASSERT_EQ(queue({"--raw"}, "no xml"), 0);
  std::vector<std::string> commandLine{qorhosttest::kQorhost};
  for (const std::string& argument : Arguments({"--type", "Q", "--until-idle"})) {
    commandLine.push_back(argument);
  }
  testsupport::RunningProcess process(commandLine, {{"QORHOOK_SYSTEM_DIR", ""}});
  process.CloseInput();
  ASSERT_TRUE(process.ReadUntil("\"event\":\"registered\""));
  {
    testsupport::QueueFile other(temp.DatabasePath());
    other.Exec("delete from auditTranslate where Guid like 'other-%'");
  }
  const auto result = process.Finish();
  EXPECT_EQ(result.status, 0) << result.err;
  const auto unloaded = Events(result.OutLines(), "unloaded");
  ASSERT_EQ(unloaded.size(), 1u) << result.out;
  EXPECT_EQ(JsonNumber(unloaded[0], "stored"), 0) << unloaded[0];
  EXPECT_EQ(JsonNumber(unloaded[0], "taken_unreceived"), 4) << unloaded[0];
  EXPECT_EQ(JsonNumber(unloaded[0], "taken_by_another_consumer"), 2) << unloaded[0];
  EXPECT_EQ(JsonNumber(unloaded[0], "taken_of_another_type"), 1) << unloaded[0];
  EXPECT_EQ(JsonNumber(unloaded[0], "taken_not_xml"), 1) << unloaded[0];
}

// A stored row whose Type column is a registered type but whose record names another is taken
// by the module and reaches no handler: the summary counts it. --until-idle ends the run once
// nothing of the types is queued.
TEST_F(QorhostRun, StoredRowsThatReachNoHandlerAreCounted) {
  ASSERT_EQ(Qorhost(qorhosttest::ForThisPlatform(
                        {"enqueue", "--system-dir", temp.SystemDir(), "--type", "Q", "-"}),
                    RecordText("Q", "kept") + "\n" + RecordText("Other", "lost") + "\n")
                .status,
            0);
  const auto result = Qorhost(Arguments({"--type", "Q", "--until-idle"}));
  ASSERT_EQ(result.status, 0) << result.err;
  const auto unloaded = Events(result.OutLines(), "unloaded");
  ASSERT_EQ(unloaded.size(), 1u) << result.out;
  EXPECT_EQ(JsonField(unloaded[0], "reason"), "nothing left queued");
  EXPECT_EQ(JsonNumber(unloaded[0], "stored"), 1);
  EXPECT_EQ(JsonNumber(unloaded[0], "taken_unreceived"), 1);
  EXPECT_EQ(JsonNumber(unloaded[0], "still_queued"), 0);
  const auto human = Qorhost(qorhosttest::ForThisPlatform(
      {"run", "--system-dir", temp.SystemDir(), "--type", "Q", "--wait", "1"}));
  EXPECT_NE(
      human.out.find("unloaded after the --wait time: 0 records delivered (0 live, 0 stored); "
                     "0 rows still queued for this type\n"),
      std::string::npos)
      << human.out;
}

// A type given twice has two handlers, but its queued rows are watched and counted once; each
// handler receives each stored record once. Rows whose Type holds the type's bytes as a BLOB stay
// queued (no fetch takes them) and are counted, whenever the poller's first fetch comes.
// --until-idle ends the run only once every row of its types has been taken: here more than one
// fetch takes, so the queue is empty only after several passes of the poller.
TEST_F(QorhostRun, ATypeGivenTwiceIsCountedOnceAndUntilIdleWaitsForEveryRow) {
  const struct {
    const char* ending;
    int rows;      // of Type "Q", each taken and delivered
    int blobRows;  // of Type the BLOB 'Q', left queued
    std::string reason;
    long stillQueued;
  } cases[] = {
      {"--once", 0, 3, "end of input", 3},
      {"--until-idle", 120, 0, "nothing left queued", 0},
  };
  for (const auto& c : cases) {
    std::string queued;
    std::vector<std::string> records;
    for (int i = 0; i < c.rows; ++i) {
      records.push_back(RecordText("Q", std::to_string(i)));
      queued += records.back() + "\n";
    }
    if (c.blobRows > 0) {  // the first case: the file has no table yet
      testsupport::QueueFile file(temp.DatabasePath());
      file.CreateTable();
      for (int i = 0; i < c.blobRows; ++i) {
        file.Exec("insert into auditTranslate values ('blob-" + std::to_string(i) +
                  "', cast('Q' as blob), '" + RecordText("Q", "blob") + "')");
      }
    }
    if (c.rows > 0) {
      ASSERT_EQ(Qorhost(qorhosttest::ForThisPlatform(
                            {"enqueue", "--system-dir", temp.SystemDir(), "--type", "Q", "-"}),
                        queued)
                    .status,
                0);
    }
    const auto result = Qorhost(Arguments({"--type", "Q", "--type", "Q", c.ending}));
    ASSERT_EQ(result.status, 0) << c.ending << "\n" << result.err;
    const auto lines = result.OutLines();
    const auto unloaded = Events(lines, "unloaded");
    ASSERT_EQ(unloaded.size(), 1u) << result.out;
    EXPECT_EQ(JsonField(unloaded[0], "reason"), c.reason) << unloaded[0];
    EXPECT_EQ(JsonNumber(unloaded[0], "stored"), 2L * c.rows) << unloaded[0];
    EXPECT_EQ(JsonNumber(unloaded[0], "taken_unreceived"), 0) << unloaded[0];
    EXPECT_EQ(JsonNumber(unloaded[0], "still_queued"), c.stillQueued) << unloaded[0];
    if (c.rows > 0) {
      const std::map<Key, std::vector<std::string>> expected = {{{"Q", 1, "stored"}, records},
                                                                {{"Q", 2, "stored"}, records}};
      EXPECT_EQ(Deliveries(lines), expected) << result.out;
    }
    testsupport::QueueFile(temp.DatabasePath()).Exec("delete from auditTranslate");
  }
}

// When the queue database cannot be opened, run says so before Load; with no live record either,
// nothing could arrive, and the status is 1. (Linux: Windows's system directory is its own.)
TEST_F(QorhostRun, AQueueDatabaseThatCannotBeOpenedIsToldAtOnce) {
  if (!hostkit::SystemDirectoryFollowsEnvironment()) GTEST_SKIP() << "the system's own folder";
  const hostkit::ChildProcess::Environment missing = {
      {"QORHOOK_SYSTEM_DIR", temp.Path() + "/no/such/folder/system"}};
  const auto empty =
      testsupport::RunProcess({qorhosttest::kQorhost, "run", "--type", "A", "--once"}, "", missing);
  EXPECT_EQ(empty.status, 1) << empty.err;
  for (const char* text : {"qorhost: stored records cannot arrive: ",
                           "qorhost: nothing could arrive: no live record was given"}) {
    EXPECT_NE(empty.err.find(text), std::string::npos) << text << " in\n" << empty.err;
  }
  EXPECT_NE(empty.out.find("stored records: none can arrive"), std::string::npos) << empty.out;
  // Live records still come; without --once the run ends with its input, since nothing else can.
  const auto live = testsupport::RunProcess({qorhosttest::kQorhost, "run", "--type", "A"},
                                            RecordText("A", "live") + "\n", missing);
  EXPECT_EQ(live.status, 0) << live.err;
  EXPECT_NE(live.out.find("unloaded after end of input: 1 record delivered (1 live, 0 stored)\n"),
            std::string::npos)
      << live.out;
}

// The columns of delivery lines align whatever the types' lengths: every record starts at the same
// column.
TEST_F(QorhostRun, DeliveryColumnsAlign) {
  const auto result = testsupport::RunProcess(
      qorhosttest::ForThisPlatform({qorhosttest::kQorhost, "run", "--system-dir", temp.SystemDir(),
                                    "--type", "A", "--type", "LongerType", "--once"}),
      RecordText("A", "1") + "\n" + RecordText("LongerType", "2") + "\n",
      {{"QORHOOK_SYSTEM_DIR", ""}});
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<size_t> columns;
  for (const std::string& line : result.OutLines()) {
    if (line.find("  live  ") != std::string::npos) columns.push_back(line.find("<Audit>"));
  }
  ASSERT_EQ(columns.size(), 2u) << result.out;
  EXPECT_EQ(columns[0], columns[1]) << result.out;
}

}  // namespace
