// The process runner: a child that answers is read line by line to its end; a step that does not
// end within the bound kills the child, returns, and fails the test with a line naming the test,
// the command and the step, in moments rather than at ctest's limit.
#include "tests/support/process_runner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::ProcessResult;
using testsupport::RunningProcess;

const std::string kEcho = KIT_ECHO_CHILD;
constexpr std::chrono::milliseconds kShortBound{100};

TEST(ProcessRunner, AChildThatAnswersIsReadToItsEnd) {
  RunningProcess child({kEcho});
  ASSERT_TRUE(child.Write("one\ntwo\n"));
  std::string line;
  ASSERT_TRUE(child.ReadLine(&line));
  EXPECT_EQ(line, "one");
  child.CloseInput();
  const ProcessResult result = child.Finish();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "two\n");
}

TEST(ProcessRunner, AStepPastItsBoundKillsTheChildAndNamesTheStep) {
  struct Case {
    const char* step;
    std::vector<std::string> commandLine;
    std::function<void(RunningProcess&)> act;
  };
  const std::string aLot(4 << 20, 'x');
  const std::vector<Case> cases = {
      {"writing its input", {kEcho, "deaf"}, [&](RunningProcess& p) { p.Write(aLot); }},
      {"waiting for a line of its output",
       {kEcho},
       [](RunningProcess& p) {
         std::string line;
         EXPECT_FALSE(p.ReadLine(&line));
       }},
      {"waiting for it to end", {kEcho}, [](RunningProcess& p) { p.Finish(); }},
  };
  for (const Case& c : cases) {
    RunningProcess child(c.commandLine, {}, kShortBound);
    std::string command = std::filesystem::path(kEcho).filename().string();
    for (size_t i = 1; i < c.commandLine.size(); ++i) command += " " + c.commandLine[i];
    EXPECT_NONFATAL_FAILURE(
        c.act(child), "ProcessRunner.AStepPastItsBoundKillsTheChildAndNamesTheStep: `" + command +
                          "`: " + c.step + ": not done within 100 ms; the child was killed");
    EXPECT_NE(child.Finish().status, 0) << c.step;  // killed, and now ended in time
  }
}

}  // namespace
