// The command line of qorhost: help for every command, its version, and a message with a
// non-zero status for every bad argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostkit/child_process.h"
#include "hostkit/environment.h"
#include "qorhook_version.h"
#include "tests/qorhost/platform_arguments.h"
#include "tests/qorhost/qorhost_process.h"
#include "tests/support/temp_dir.h"

namespace {

using qorhosttest::Qorhost;

// Runs qorhost with one argument list after another and checks its exit status, standard output
// and standard error. Requests for help or the version must end with 0 and answer on standard
// output; bad arguments must end with 2, a message on standard error and nothing on standard
// output. Two spellings of the same request are compared by their whole output, so that they
// cannot drift apart.
struct HelpCase {
  std::vector<std::string> arguments;
  std::vector<std::string> mentions;
};

TEST(QorhostCli, EveryCommandHasHelp) {
  const std::vector<HelpCase> cases = {
      {{"--help"}, {"info", "run", "enqueue", "demo", "--version", "AuditTranslate.db"}},
      {{"info", "--help"}, {"MODULE", "--module FILE", "--json"}},
      {{"run", "--help"},
       {"MODULE", "--module FILE", "--type TYPE", "--feed FILE", "--system-dir DIR", "--once",
        "--json", "(default: run until Ctrl-C)", "AuditTranslate.db"}},
      {{"enqueue", "--help"},
       {"--type TYPE", "--guid GUID", "--system-dir DIR", "--raw", "FILE", "--json",
        "(default:", "at most 60 s"}},
      {{"demo", "--help"},
       {"MODULE", "--module FILE", "--wait SECONDS", "(default: 40)", "--json"}},
  };
  for (const HelpCase& c : cases) {
    const auto result = Qorhost(c.arguments);
    EXPECT_EQ(result.status, 0) << c.arguments.front();
    EXPECT_NE(result.out.find("Usage"), std::string::npos) << result.out;
    // The heading must be followed directly by an indented command line, so a heading with no
    // example under it fails.
    EXPECT_NE(result.out.find("Examples:\n  qorhost "), std::string::npos) << result.out;
    for (const std::string& word : c.mentions) {
      EXPECT_NE(result.out.find(word), std::string::npos) << word << " in\n" << result.out;
    }
    // Placeholders are plain words, not CLI11's TEXT:FILE or INT:INT in [1 - 3600].
    for (const char* placeholder : {":FILE", ":DIR", "INT", "TEXT"}) {
      // The search is case-sensitive and covers the whole output, so no help text may hold INT or
      // TEXT in capitals, even inside a longer word.
      EXPECT_EQ(result.out.find(placeholder), std::string::npos) << placeholder << result.out;
    }
    // Wrapped: no line is wider than a terminal, but one that holds a single long word (a path).
    for (const std::string& line : result.OutLines()) {
      // Indentation does not count as a gap between words: in a line of two spaces and a path,
      // start is 2 and no space follows, so the line may be wider than 80. An empty line has no
      // start, but passes by its size of 0.
      const size_t start = line.find_first_not_of(' ');
      const bool oneWord = start != std::string::npos && line.find(' ', start) == std::string::npos;
      EXPECT_TRUE(line.size() <= 80 || oneWord) << line;
    }
  }
}

// The help speaks of the platform it runs on: its paths, its shell, how a run is stopped.
TEST(QorhostCli, HelpSpeaksOfThisPlatform) {
  const bool windows = !hostkit::SystemDirectoryFollowsEnvironment();
  const std::vector<std::string> linuxWords = {"SIGTERM", "/dev/null", ".so", "~/.local"};
  const std::vector<std::string> windowsWords = {"Ctrl-Break", "NUL", ".dll", "C:\\"};
  std::string all;
  for (const char* command : {"info", "run", "enqueue", "demo"}) {
    all += Qorhost({command, "--help"}).out;
  }
  for (const std::string& word : windows ? windowsWords : linuxWords) {
    EXPECT_NE(all.find(word), std::string::npos) << word;
  }
  for (const std::string& word : windows ? linuxWords : windowsWords) {
    EXPECT_EQ(all.find(word), std::string::npos) << word;
  }
}

TEST(QorhostCli, VersionAndJsonAnywhere) {
  const auto version = Qorhost({"--version"});
  EXPECT_EQ(version.status, 0);
  // Compared whole, so nothing else may be printed; the number comes from the version header and
  // needs no change here.
  EXPECT_EQ(version.out, std::string("qorhost ") + QORHOOK_VERSION_STRING + "\n");
  // --json before the command counts as after it.
  const auto before = Qorhost({"--json", "info"});
  const auto after = Qorhost({"info", "--json"});
  // Checked before the outputs are compared, since two failed runs could also print the same.
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(before.out, after.out);
  // With position 0, rfind can match only at the very start, so this asks that the output begins
  // with the info event.
  EXPECT_EQ(before.out.rfind("{\"event\":\"info\"", 0), 0u) << before.out;
}

// `qorhost help` is --help; `qorhost help COMMAND` is that command's --help, whatever options
// come with them; `qorhost help help` tells what help does. The top help lists the exit statuses.
TEST(QorhostCli, HelpListsTheCommands) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--json", "help"}, {"help", "--json"}}) {
    const auto withOption = Qorhost(arguments);
    EXPECT_EQ(withOption.status, 0) << withOption.err;
    EXPECT_EQ(withOption.out, Qorhost({"--help"}).out);
  }
  const auto runHelp = Qorhost({"--json", "help", "run", "--wait", "5"});
  EXPECT_EQ(runHelp.status, 0) << runHelp.err;
  EXPECT_EQ(runHelp.out, Qorhost({"run", "--help"}).out);
  const auto helpHelp = Qorhost({"help", "help"});
  EXPECT_EQ(helpHelp.status, 0) << helpHelp.err;
  EXPECT_EQ(helpHelp.out.rfind("Usage: qorhost help [COMMAND]", 0), 0u) << helpHelp.out;
  for (const char* status : {"\n  0    success", "\n  1    the run failed",
                             "\n  2    a usage error", "\n  130  interrupted"}) {
    EXPECT_NE(Qorhost({"help"}).out.find(status), std::string::npos) << status;
  }
  const auto list = Qorhost({"help"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, Qorhost({"--help"}).out);
  for (const char* command : {"demo", "info", "run", "enqueue", "help COMMAND"}) {
    EXPECT_NE(list.out.find(command), std::string::npos) << command << " in\n" << list.out;
  }
  for (const char* command : {"demo", "info", "run", "enqueue"}) {
    const auto one = Qorhost({"help", command});
    EXPECT_EQ(one.status, 0) << command;
    EXPECT_EQ(one.out, Qorhost({command, "--help"}).out) << command;
  }
}

struct BadCase {
  std::vector<std::string> arguments;
  // Part of the expected message, which may stand anywhere in standard error: a short one such as
  // --wait asks only that the option is named.
  std::string message;
};

TEST(QorhostCli, BadArgumentsAreRefusedWithAMessage) {
  // Windows fixes the system directory, and with it the queue database: --system-dir is refused.
  const std::string noSuchDir = hostkit::SystemDirectoryFollowsEnvironment()
                                    ? "/no/such/dir"
                                    : "--system-dir: not on Windows: the module's queue database "
                                      "is fixed by the system directory";
  const std::vector<BadCase> cases = {
      {{}, "qorhost: a command is required\nCommands:\n  demo "},
      {{"-V"}, "qorhost: unknown option -V"},
      {{"--jsn", "info"}, "qorhost: unknown option --jsn"},
      {{"help", "nope"}, "qorhost: help: unknown command nope\nCommands:"},
      {{"frobnicate"}, "qorhost: unknown command frobnicate"},
      {{"--json", "frobnicate"}, "qorhost: unknown command frobnicate"},
      {{"info", "a", "b"}, "qorhost: The following argument was not expected: b"},
      {{"info", "--bogus"}, "not expected: --bogus"},
      {{"run"}, "--type is required"},
      {{"run", "--type"}, "--type"},
      {{"run", "--type", "A", "--feed", "/no/such/feed"}, "/no/such/feed"},
      {{"run", "--type", "A", "--system-dir", "/no/such/dir"}, noSuchDir},
      {{"enqueue", "-"}, "--type is required"},
      {{"enqueue", "--type", "A"}, "FILE is required"},
      {{"enqueue", "--type", "A", "--system-dir", "/no/such/dir", "-"}, noSuchDir},
      {{"demo", "--wait", "0"}, "--wait: 0 is not in 1 to 3600"},
      {{"demo", "--wait", "soon"}, "--wait: soon is not a number"},
      {{"run", "--type", "A", "--wait", "1.5"}, "--wait: 1.5 is not a number"},
      {{"run", "--type", "A", "--wait", "99999999999999999999"}, "is not in 1 to 3600"},
      {{"demo", "a", "b"}, "not expected: b"},
  };
  for (const BadCase& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    const auto result = Qorhost(c.arguments);
    EXPECT_EQ(result.status, 2) << shown;
    EXPECT_TRUE(result.out.empty()) << shown << result.out;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
  }
}

// The exit statuses: 0 success, 1 the run failed, 2 a usage error, 130 interrupted.
TEST(QorhostCli, ExitStatusesTellWhatHappened) {
  testsupport::TempDir temp;
  const auto withDir = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin() + 1, {"--system-dir", temp.SystemDir()});
    return qorhosttest::ForThisPlatform(arguments);
  };
  const std::string record = "<Audit><Type>A</Type></Audit>\n";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"success", withDir({"run", "--type", "A", "--once"}), record, 0},
      {"quiet success", withDir({"enqueue", "-q", "--type", "A", "-"}), record, 0},
      {"usage: an unknown option", {"run", "--type", "A", "--bogus"}, "", 2},
      {"usage: a bad number", {"run", "--type", "A", "--wait", "abc"}, "", 2},
      {"no module", withDir({"run", "/no/such/module", "--type", "A", "--once"}), record, 1},
      {"no module for the demo", {"demo", "--module", "/no/such/module"}, "", 1},
      {"a record refused", withDir({"enqueue", "--type", "A", "-"}), "not xml\n", 1},
      {"a line refused", withDir({"run", "--type", "A", "--once"}), "caf\xe9\n", 1},
      {"the input cut off", withDir({"run", "--type", "A", "--once"}),
       record + std::string((1 << 20) + 1, 'x') + "\n", 1},
  };
  for (const Case& c : cases) {
    const auto result = Qorhost(c.arguments, c.input);
    EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.err;
  }
  const auto quiet = Qorhost(withDir({"enqueue", "--quiet", "--type", "A", "-"}), record);
  EXPECT_TRUE(quiet.out.empty()) << quiet.out;
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;
  // Interrupted: 130 (the run's other signals: run_test.cpp).
  if (hostkit::ChildProcess::StopRequestsReachChild()) {
    testsupport::RunningProcess process(
        {qorhosttest::kQorhost, "run", "--json", "--system-dir", temp.SystemDir(), "--type", "A"},
        {{"QORHOOK_SYSTEM_DIR", ""}});
    ASSERT_TRUE(process.ReadUntil("\"event\":\"ready\""));
    process.Interrupt();
    EXPECT_EQ(process.Finish().status, 130);
  }
}

}  // namespace
