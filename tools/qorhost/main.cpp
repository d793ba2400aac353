// qorhost: a host simulator for the QorHookPlatformLog module. It loads the module as the host
// does and drives it through its exports and the stand-ins' control APIs only.
//
//   qorhost info [MODULE]                      the identity record and interfaces
//   qorhost run [MODULE] --type T ...          host the module, print what it delivers
//   qorhost enqueue --type T [--guid G] FILE|- queue stored records as other components do
//   qorhost demo [MODULE]                      everything at once, in a temporary folder
//
// Every command takes --help and --json (before or after the command). Exit statuses: see
// exit_status.h.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hostkit/plugin_module.h"
#include "hostkit/system_text.h"
#include "qorhook_version.h"
#include "tools/qorhost/demo_command.h"
#include "tools/qorhost/enqueue_command.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/help_text.h"
#include "tools/qorhost/info_command.h"
#include "tools/qorhost/queue_location.h"
#include "tools/qorhost/run_command.h"

namespace qorhost {
namespace {

// The commands, one a line with what each does, and where to read more.
std::string CommandList(const std::vector<CLI::App*>& commands) {
  std::string list = "Commands:\n";
  for (const CLI::App* command : commands) {
    std::string description = command->get_description();
    for (char& c : description) c = c == '\n' ? ' ' : c;
    list += "  " + command->get_name() + std::string(10 - command->get_name().size(), ' ') +
            description + "\n";
  }
  list +=
      "  help [COMMAND]  this list, or one command's options\n"
      "Run 'qorhost help COMMAND' or 'qorhost COMMAND --help' for a command's options.\n";
  return list;
}

const char kVersion[] = "qorhost " QORHOOK_VERSION_STRING;

std::string ModuleHelp() {
  return Describe("the plugin module's file (default: " +
                  hostkit::ModuleBesideExecutable("QorHookPlatformLog") + ")");
}

std::string SystemDirHelp() {
  return Describe(
      "the system directory to report to the module; the queue database is AuditTranslate.db "
      "in its parent folder. Linux follows it (it sets QORHOOK_SYSTEM_DIR); Windows reports its "
      "own. Default: $QORHOOK_SYSTEM_DIR, else ~/.local/state/qorhost/system; the database "
      "now: " +
      DefaultQueueDatabase());
}

// The one style of every error line: "qorhost: what went wrong", then where to read more.
std::string FailureMessage(const CLI::App*, const CLI::Error& error) {
  return std::string("qorhost: ") + error.what() + "\nRun with --help for more information.\n";
}

void AddModule(CLI::App* command, std::string* module) {
  *module = hostkit::ModuleBesideExecutable("QorHookPlatformLog");
  command->add_option("MODULE,--module", *module, ModuleHelp())->type_name("FILE");
}

// An existing file, or "-" for standard input.
CLI::Validator FileOrStandardInput() {
  return CLI::Validator(
      [](std::string& value) { return value == "-" ? std::string() : CLI::ExistingFile(value); },
      "");
}

int Main(int argc, char** argv) {
  CLI::App app{Wrap(std::string(kVersion) +
                        ": runs the QorHookPlatformLog plugin module as its host does, and "
                        "shows what it delivers",
                    kHelpWidth),
               "qorhost"};
  app.formatter(HelpFormatter());
  app.failure_message(FailureMessage);
  app.set_version_flag("--version", kVersion, "print the version and exit");
  app.require_subcommand(1);
  // Options are written --name on every platform: a file name such as /work/x.dll (which Wine
  // accepts) is an argument, not a Windows-style /option. Subcommands inherit this.
  app.allow_windows_style_options(false);
  app.footer(Wrap(
      "Examples:\n"
      "  qorhost demo                      # the module at work, about 17 s\n"
      "  qorhost info --json               # the module's identity record\n"
      "  echo '<Audit><Type>A</Type></Audit>' | qorhost run --type A --once\n"
      "  qorhost enqueue --type A records.xml\n"
      "\nThe queue database of run and enqueue: " +
          DefaultQueueDatabase() +
          " (see --system-dir). Run 'qorhost help COMMAND' or 'qorhost COMMAND --help' for more.",
      kHelpWidth));
  bool json = false;

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand(
      "info", Describe("Load a module and print its identity record and interface GUIDs"));
  AddModule(infoCommand, &info.module);
  infoCommand->footer(Wrap(
      "Examples:\n  qorhost info\n  qorhost info --json build/dev/bin/libQorHookPlatformLog.so",
      kHelpWidth));

  RunOptions run;
  CLI::App* runCommand = app.add_subcommand(
      "run", Describe("Host the module and print every record it delivers, live and stored"));
  AddModule(runCommand, &run.module);
  runCommand
      ->add_option("--type", run.types,
                   Describe("a record type to register a handler for; repeat for more"))
      ->required()
      ->type_name("TYPE");
  runCommand
      ->add_option("--feed", run.feeds,
                   Describe("a file of live records, one a line, read instead of standard "
                            "input (- for standard input); repeat for more"))
      ->check(FileOrStandardInput())
      ->type_name("FILE");
  runCommand->add_option("--system-dir", run.systemDir, SystemDirHelp())
      ->check(Quiet(CLI::ExistingDirectory))
      ->type_name("DIR");
  runCommand->add_flag("--once", run.once,
                       Describe("Unload and exit at the end of the live input (default: run "
                                "until Ctrl-C)"));
  runCommand
      ->add_option("--wait", run.waitSeconds,
                   Describe("end SECONDS after the live input ends, 1 to 3600 (stored records "
                            "keep coming until then)"))
      ->check(Quiet(CLI::Range(1, 3600)))
      ->type_name("SECONDS");
  runCommand->add_flag("--until-idle", run.untilIdle,
                       Describe("end after the live input once nothing of the types is queued "
                                "(at most --wait SECONDS, default 60)"));
  runCommand->add_flag("--raw", run.raw,
                       Describe("publish lines that are not UTF-8 too, with U+FFFD in place of "
                                "their bad bytes (default: refused)"));
  runCommand->add_flag("--debug", run.debug, Describe("also print the module's debug lines"));
  runCommand->footer(Wrap(

      "Host the module: Load, register a handler per type, and print every record it delivers: "
      "live ones from standard input or --feed files, one XML record a line (in UTF-8, at most "
      "1048576 bytes), and stored ones from the queue database. Ends at the end of the input "
      "with --once, --wait or --until-idle, on Ctrl-C, SIGTERM, SIGHUP or when standard output "
      "closes; then Unload and a summary. Lines that no handler takes are noted on standard "
      "error as FILE:LINE."
      "\n\n"
      "Examples:\n"
      "  qorhost run --type FileAudit                  # type records, Ctrl-C ends\n"
      "  qorhost run --type A --type B --feed live.xml --once\n"
      "  qorhost run --type A --until-idle < /dev/null   # what is queued, then end\n"
      "  qorhost run --json --type A < live.xml",
      kHelpWidth));

  EnqueueOptions enqueue;
  CLI::App* enqueueCommand = app.add_subcommand(
      "enqueue", Describe("Queue records for the module's poller, as the platform's other "
                          "components do"));
  enqueueCommand
      ->add_option("--type", enqueue.type, Describe("the Type column of the queued records"))
      ->required()
      ->type_name("TYPE");
  enqueueCommand
      ->add_option("--guid", enqueue.guid,
                   Describe("the Guid column, for a single record (default: a new GUID each)"))
      ->type_name("GUID");
  enqueueCommand->add_option("--system-dir", enqueue.systemDir, SystemDirHelp())
      ->check(Quiet(CLI::ExistingDirectory))
      ->type_name("DIR");
  enqueueCommand->add_flag(
      "--raw", enqueue.raw,
      Describe("queue texts that are not XML, or longer than the module reads, too"));
  enqueueCommand
      ->add_option("FILE", enqueue.input, Describe("the records, one a line; - for standard input"))
      ->required()
      ->type_name("");
  enqueueCommand->footer(
      Wrap("Queue records for the module's poller, as the platform's other components do: one "
           "record a line into the auditTranslate table of the queue database. A locked database "
           "is waited for, at most 60 s."
           "\n\n"
           "Examples:\n"
           "  qorhost enqueue --type FileAudit records.xml\n"
           "  echo '<Audit><Type>A</Type></Audit>' | qorhost enqueue --type A -",
           kHelpWidth));

  DemoOptions demo;
  CLI::App* demoCommand = app.add_subcommand(
      "demo", Describe("Show the module at work in a temporary folder, about 17 s"));
  AddModule(demoCommand, &demo.module);
  demoCommand
      ->add_option("--wait", demo.waitSeconds,
                   Describe("how long to wait for the stored records after Load, 1 to 3600 "
                            "(default: " +
                            std::to_string(demo.waitSeconds) + ")"))
      ->check(Quiet(CLI::Range(1, 3600)))
      ->type_name("SECONDS");
  demoCommand->footer(
      Wrap("Show the module at work: live and stored records of two types, delivered at the "
           "poller's real pace (about 17 s), then a summary. Everything happens in a fresh "
           "temporary folder, removed at the end, also on Ctrl-C."
           "\n\n"
           "Examples:\n  qorhost demo\n  qorhost demo --json | jq .",
           kHelpWidth));

  app.add_flag("--json", json, Describe("print one JSON object a line (any command)"));
  for (CLI::App* command : {infoCommand, runCommand, enqueueCommand, demoCommand}) {
    command->add_flag("--json", json, Describe("print one JSON object a line"));
  }

  // In UTF-8 on every platform (main's own arguments are in the ANSI code page on Windows).
  std::vector<std::string> arguments = hostkit::Utf8Arguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (std::string& argument : arguments) utf8Argv.push_back(&argument[0]);
  argc = static_cast<int>(utf8Argv.size());
  utf8Argv.push_back(nullptr);
  argv = utf8Argv.data();

  // Bare `qorhost`, and `qorhost help [COMMAND]`: the commands, or one command's help.
  const std::vector<CLI::App*> commands = {demoCommand, infoCommand, runCommand, enqueueCommand};
  if (argc == 1) {
    std::fprintf(stderr, "qorhost: a command is required\n%s", CommandList(commands).c_str());
    return kExitBadInput;
  }
  // `help` is --help, `help COMMAND` is `COMMAND --help`.
  std::string helpFlag = "--help";
  if (std::string(argv[1]) == "help") {
    bool known = argc == 2;
    for (const CLI::App* command : commands)
      known = known || (argc == 3 && command->get_name() == argv[2]);
    if (!known) {
      std::fprintf(stderr, "qorhost: help: %s\n%s",
                   argc == 3 ? ("unknown command " + std::string(argv[2])).c_str()
                             : "give one command at most",
                   CommandList(commands).c_str());
      return kExitBadInput;
    }
    if (argc == 2) {
      argv[1] = &helpFlag[0];
    } else {
      argv[1] = argv[2];
      argv[2] = &helpFlag[0];
    }
  }
  // The first word that is no option names the command; the options before it are qorhost's own.
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word[0] == '-') {
      if (word == "--json" || word == "--help" || word == "-h" || word == "--version") continue;
      std::fprintf(stderr,
                   "qorhost: unknown option %s (before a command: --help, --version, --json)\n%s",
                   word.c_str(), CommandList(commands).c_str());
      return kExitBadInput;
    }
    bool known = false;
    for (const CLI::App* command : commands) known = known || command->get_name() == word;
    if (!known) {
      std::fprintf(stderr, "qorhost: unknown command %s\n%s", word.c_str(),
                   CommandList(commands).c_str());
      return kExitBadInput;
    }
    break;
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

}  // namespace
}  // namespace qorhost

int main(int argc, char** argv) {
  // Nothing is thrown out of main: a failure the commands did not foresee is one line and 1.
  try {
    return qorhost::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qorhost: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "qorhost: an unexpected failure\n");
  }
  return qorhost::kExitFailed;
}
