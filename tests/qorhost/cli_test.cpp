// The command line of qorhost: help for every command, and a message with a non-zero status for
// every bad argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/qorhost/qorhost_process.h"

namespace {

using qorhosttest::Qorhost;

struct HelpCase {
  std::vector<std::string> arguments;
  std::vector<std::string> mentions;
};

TEST(QorhostCli, EveryCommandHasHelp) {
  const std::vector<HelpCase> cases = {
      {{"--help"}, {"info", "run", "enqueue", "demo"}},
      {{"info", "--help"}, {"MODULE", "--json"}},
      {{"run", "--help"}, {"MODULE", "--type", "--feed", "--system-dir", "--once", "--json"}},
      {{"enqueue", "--help"}, {"--type", "--guid", "--system-dir", "--raw", "FILE", "--json"}},
      {{"demo", "--help"}, {"--json"}},
  };
  for (const HelpCase& c : cases) {
    const auto result = Qorhost(c.arguments);
    EXPECT_EQ(result.status, 0) << c.arguments.front();
    EXPECT_NE(result.out.find("Usage"), std::string::npos) << result.out;
    for (const std::string& word : c.mentions) {
      EXPECT_NE(result.out.find(word), std::string::npos) << word << " in\n" << result.out;
    }
  }
}

struct BadCase {
  std::vector<std::string> arguments;
  std::string message;
};

TEST(QorhostCli, BadArgumentsAreRefusedWithAMessage) {
  const std::vector<BadCase> cases = {
      {{}, "subcommand is required"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"info", "a", "b"}, "not expected: b"},
      {{"info", "--bogus"}, "not expected: --bogus"},
      {{"run"}, "--type is required"},
      {{"run", "--type"}, "--type"},
      {{"run", "--type", "A", "--feed", "/no/such/feed"}, "/no/such/feed"},
      {{"run", "--type", "A", "--system-dir", "/no/such/dir"}, "/no/such/dir"},
      {{"enqueue", "-"}, "--type is required"},
      {{"enqueue", "--type", "A"}, "FILE is required"},
      {{"enqueue", "--type", "A", "--system-dir", "/no/such/dir", "-"}, "/no/such/dir"},
      {{"demo", "--wait", "0"}, "--wait"},
      {{"demo", "--wait", "soon"}, "--wait"},
      {{"demo", "extra"}, "not expected: extra"},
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

}  // namespace
