// qorhost: a host simulator for the QorHookPlatformLog module. It loads the module as the host
// does and drives it through its exports and the stand-ins' control APIs only.
//
//   qorhost info [MODULE]                      the identity record and interfaces
//   qorhost run [MODULE] --type T ...          host the module, print what it delivers
//   qorhost enqueue --type T [--guid G] FILE|- queue stored records as other components do
//   qorhost demo                               everything at once, in a temporary folder
//
// Every command takes --help and --json. Exit statuses: see exit_status.h.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "tools/qorhost/demo_command.h"
#include "tools/qorhost/enqueue_command.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/info_command.h"
#include "tools/qorhost/module_host.h"
#include "tools/qorhost/run_command.h"

namespace {

const char kModuleHelp[] =
    "the plugin module's file (default: the QorHookPlatformLog module beside qorhost)";
const char kSystemDirHelp[] =
    "the system directory to report to the module (sets QORHOOK_SYSTEM_DIR, which Linux "
    "follows; Windows reports its own); the queue database is AuditTranslate.db in its parent "
    "folder";

}  // namespace

int main(int argc, char** argv) {
  using namespace qorhost;
  CLI::App app{"qorhost: runs the QorHookPlatformLog plugin module as its host does", "qorhost"};
  app.require_subcommand(1);
  // Options are written --name on every platform: a file name such as /work/x.dll (which Wine
  // accepts) is an argument, not a Windows-style /option. Subcommands inherit this.
  app.allow_windows_style_options(false);
  bool json = false;

  InfoOptions info;
  info.module = DefaultModulePath();
  CLI::App* infoCommand =
      app.add_subcommand("info", "Load a module and print its identity record and interface GUIDs");
  infoCommand->add_option("MODULE", info.module, kModuleHelp);

  RunOptions run;
  run.module = DefaultModulePath();
  CLI::App* runCommand = app.add_subcommand(
      "run",
      "Host the module: Load, register a handler per type, and print every record it "
      "delivers (live ones from standard input or --feed files, one XML record a line; "
      "stored ones from the queue database) until end of input with --once, Ctrl-C or "
      "SIGTERM; then Unload");
  runCommand->add_option("MODULE", run.module, kModuleHelp);
  runCommand->add_option("--type", run.types, "a record type to register a handler for")
      ->required()
      ->type_name("T");
  runCommand->add_option("--feed", run.feeds, "a file of live records, one a line")
      ->check(CLI::ExistingFile)
      ->type_name("FILE");
  runCommand->add_option("--system-dir", run.systemDir, kSystemDirHelp)
      ->check(CLI::ExistingDirectory)
      ->type_name("DIR");
  runCommand->add_flag("--once", run.once, "Unload and exit at the end of the live input");
  runCommand->add_flag("--debug", run.debug, "also print the module's debug-output lines");

  EnqueueOptions enqueue;
  CLI::App* enqueueCommand = app.add_subcommand(
      "enqueue",
      "Queue records for the module's poller, as the platform's other components do: "
      "one record a line into the auditTranslate table");
  enqueueCommand->add_option("--type", enqueue.type, "the Type column of the queued records")
      ->required()
      ->type_name("T");
  enqueueCommand
      ->add_option("--guid", enqueue.guid,
                   "the Guid column, for a single record (default: a new GUID each)")
      ->type_name("G");
  enqueueCommand->add_option("--system-dir", enqueue.systemDir, kSystemDirHelp)
      ->check(CLI::ExistingDirectory)
      ->type_name("DIR");
  enqueueCommand->add_flag("--raw", enqueue.raw, "queue texts that are not XML too");
  enqueueCommand->add_option("FILE", enqueue.input, "the records, one a line; - for standard input")
      ->required();

  DemoOptions demo;
  demo.module = DefaultModulePath();
  CLI::App* demoCommand = app.add_subcommand(
      "demo",
      "Show the module at work: live and stored records of two types, delivered at the "
      "poller's real pace (about 17 s), then a summary");
  demoCommand->add_option("--module", demo.module, kModuleHelp);
  demoCommand
      ->add_option("--wait", demo.waitSeconds,
                   "how long to wait for the stored records after Load, in seconds")
      ->check(CLI::Range(1, 3600));

  for (CLI::App* command : {infoCommand, runCommand, enqueueCommand, demoCommand}) {
    command->add_flag("--json", json, "print one JSON object a line");
  }

  // In UTF-8 on every platform (main's own arguments are in the ANSI code page on Windows).
  std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (std::string& argument : arguments) utf8Argv.push_back(&argument[0]);
  argc = static_cast<int>(utf8Argv.size());
  utf8Argv.push_back(nullptr);
  argv = utf8Argv.data();

  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* command : app.get_subcommands({}))
      known = known || command->get_name() == argv[1];
    if (!known) {
      std::fprintf(
          stderr,
          "unknown command %s (info, run, enqueue, demo)\nRun with --help for more information.\n",
          argv[1]);
      return kExitBadInput;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? kExitOk : kExitBadInput;
  }

  Output out(json);
  if (infoCommand->parsed()) return RunInfo(info, out);
  if (runCommand->parsed()) return RunRun(run, out);
  if (enqueueCommand->parsed()) return RunEnqueue(enqueue, out);
  return RunDemo(demo, out);
}
