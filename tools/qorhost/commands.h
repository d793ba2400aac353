// qorhost's command line: the four commands with their options and help, `help [COMMAND]`, and
// the options before a command. Parse reads the arguments (in UTF-8) into the options of the
// chosen command, or prints what was asked (help, the version) or what is wrong, on the main
// thread.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/qorhost/demo_command.h"
#include "tools/qorhost/enqueue_command.h"
#include "tools/qorhost/info_command.h"
#include "tools/qorhost/run_command.h"

namespace qorhost {

enum class Command { Info, Run, Enqueue, Demo };

class Commands {
 public:
  Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  // Parses `arguments` (argv[0] first). Returns -1 when a command is to run, with its options
  // filled; otherwise the exit status, after help, the version or an error line was printed.
  int Parse(std::vector<std::string> arguments);
  Command Chosen() const;

  bool json = false;
  InfoOptions info;
  RunOptions run;
  EnqueueOptions enqueue;
  DemoOptions demo;

 private:
  void AddInfo();
  void AddRun();
  void AddRunEnding();
  void AddEnqueue();
  void AddDemo();
  void AddModule(CLI::App* command, std::string* module);
  std::string CommandList() const;
  int Usage(const std::string& what) const;
  bool RewriteHelp(std::vector<std::string>* arguments, int* status) const;
  int CheckBeforeCommand(const std::vector<std::string>& arguments) const;

  CLI::App app_;
  CLI::App* info_ = nullptr;
  CLI::App* run_ = nullptr;
  CLI::App* enqueue_ = nullptr;
  CLI::App* demo_ = nullptr;
};

}  // namespace qorhost
