#include "tools/qorhost/commands.h"

#include <cstdio>

#include "qorhook_version.h"
#include "tools/qorhost/exit_status.h"
#include "tools/qorhost/help_text.h"
#include "tools/qorhost/option_texts.h"
#include "tools/qorhost/plugin_host.h"
#include "tools/qorhost/queue_location.h"

namespace qorhost {
namespace {

const char kVersion[] = "qorhost " QORHOOK_VERSION_STRING;

const char kHelpOfHelp[] =
    "Usage: qorhost help [COMMAND]\n\n"
    "With no COMMAND: the commands, the options before them and the exit statuses. With a\n"
    "COMMAND: its options, their defaults and examples, as 'qorhost COMMAND --help'. Options\n"
    "and words given after these (such as --json) change nothing.\n";

// The one style of every error line: "qorhost: what went wrong", then where to read more.
std::string FailureMessage(const CLI::App*, const CLI::Error& error) {
  return std::string("qorhost: ") + error.what() + "\nRun with --help for more information.\n";
}

bool IsOption(const std::string& word) { return !word.empty() && word[0] == '-'; }

}  // namespace

Commands::Commands()
    : app_(Wrap(std::string(kVersion) +
                    ": runs the QorHookPlatformLog plugin module as its host does, and shows "
                    "what it delivers",
                kHelpWidth),
           "qorhost") {
  app_.formatter(HelpFormatter());
  app_.failure_message(FailureMessage);
  app_.set_version_flag("--version", kVersion, "print the version and exit");
  app_.require_subcommand(1);
  // Options are written --name on every platform: a file name such as /work/x.dll (which Wine
  // accepts) is an argument, not a Windows-style /option. Subcommands inherit this.
  app_.allow_windows_style_options(false);
  const PlatformHelp& platform = ThisPlatform();
  app_.footer(Wrap(std::string("Examples:\n"
                               "  qorhost demo                      # the module at work, about "
                               "17 s\n"
                               "  qorhost info --json               # the module's identity "
                               "record\n  ") +
                       platform.typedRecord + "\n  qorhost enqueue --type A records.xml\n" +
                       "\nThe queue database of run and enqueue: " + DefaultQueueDatabase() +
                       " (see --system-dir). Run 'qorhost help COMMAND' or 'qorhost COMMAND "
                       "--help' for more.\n\n" +
                       ExitStatusHelp(),
                   kHelpWidth));
  AddInfo();
  AddRun();
  AddEnqueue();
  AddDemo();
  app_.add_flag("--json", json, Describe("print one JSON object a line (any command)"));
  for (CLI::App* command : {info_, run_, enqueue_, demo_}) {
    command->add_flag("--json", json, Describe("print one JSON object a line"));
  }
}

void Commands::AddModule(CLI::App* command, std::string* module) {
  *module = DefaultModule();
  command->add_option("MODULE,--module", *module, ModuleHelp())->type_name("FILE");
}

void Commands::AddInfo() {
  info_ = app_.add_subcommand(
      "info", Describe("Load a module and print its identity record and interface GUIDs"));
  AddModule(info_, &info.module);
  info_->footer(Wrap(std::string("Examples:\n  qorhost info\n  qorhost info --json ") +
                         ThisPlatform().moduleExample,
                     kHelpWidth));
}

void Commands::AddRun() {
  run_ = app_.add_subcommand(
      "run", Describe("Host the module and print every record it delivers, live and stored"));
  AddModule(run_, &run.module);
  run_->add_option("--type", run.types,
                   Describe("a record type to register a handler for; repeat for more"))
      ->type_name("TYPE");
  run_->add_option("--plugin", run.plugins,
                   Describe("a plugin to load after Load and start with the route call (the "
                            "header's QorHookPluginStart; START defaults to " +
                            std::string(kDefaultPluginStart) +
                            "); the records offered to its handlers are shown and counted; "
                            "repeat for more"))
      ->type_name("FILE[:START]");
  run_->add_option("--feed", run.feeds,
                   Describe("a file of live records, one a line, read instead of standard "
                            "input (- for standard input); repeat for more"))
      ->check(FileOrStandardInput())
      ->type_name("FILE");
  run_->add_option("--system-dir", run.systemDir, SystemDirHelp())
      ->check(SystemDirectory())
      ->type_name("DIR");
  run_->add_flag("--raw", run.raw,
                 Describe("publish lines that are not UTF-8 too, with U+FFFD in place of "
                          "their bad bytes (default: refused)"));
  run_->add_flag("--debug", run.debug, Describe("also print the module's debug lines"));
  AddRunEnding();
}

// The options that end a run, and its help.
void Commands::AddRunEnding() {
  const PlatformHelp& platform = ThisPlatform();
  run_->add_flag("--once", run.once,
                 Describe("Unload and exit at the end of the live input (default: run "
                          "until Ctrl-C)"));
  run_->add_option("--wait", run.waitSeconds,
                   Describe("end SECONDS after the live input ends, 1 to 3600 (stored records "
                            "keep coming until then)"))
      ->check(WholeNumber(1, 3600))
      ->type_name("SECONDS");
  run_->add_flag("--until-idle", run.untilIdle,
                 Describe("end after the live input once nothing of the types is queued "
                          "(at most --wait SECONDS, default 60)"));
  run_->footer(
      Wrap(std::string("Host the module: Load, register a handler per type, start the plugins, and "
                       "print every record it delivers: live ones from standard input or --feed "
                       "files, one XML record a line (in UTF-8, at most 1048576 bytes), and stored "
                       "ones from the queue database. Ends at the end of the input with --once, "
                       "--wait or --until-idle, on ") +
               platform.stops +
               " or when standard output closes; then Unload and a summary. Lines that no handler "
               "takes are noted on standard error as FILE:LINE.\n\n"
               "Examples:\n"
               "  qorhost run --type FileAudit                  # type records, Ctrl-C ends\n"
               "  qorhost run --type A --type B --feed live.xml --once\n"
               "  qorhost run --type A --until-idle < " +
               platform.nullInput +
               "   # what is queued, then end\n"
               "  qorhost run --plugin example_plugin" +
               (platform.windows ? ".dll" : ".so") +
               ":ExamplePlugin_Start < live.xml\n"
               "  qorhost run --json --type A < live.xml",
           kHelpWidth));
}

void Commands::AddEnqueue() {
  enqueue_ = app_.add_subcommand(
      "enqueue", Describe("Queue records for the module's poller, as the platform's other "
                          "components do"));
  enqueue_->add_option("--type", enqueue.type, Describe("the Type column of the queued records"))
      ->required()
      ->type_name("TYPE");
  enqueue_
      ->add_option("--guid", enqueue.guid,
                   Describe("the Guid column, for a single record (default: a new GUID each)"))
      ->type_name("GUID");
  enqueue_->add_option("--system-dir", enqueue.systemDir, SystemDirHelp())
      ->check(SystemDirectory())
      ->type_name("DIR");
  enqueue_->add_flag(
      "--raw", enqueue.raw,
      Describe("queue texts that are not XML, or longer than the module reads, too"));
  enqueue_->add_flag("--accept-loss", enqueue.acceptLoss,
                     Describe("queue records with characters the ANSI code page cannot hold, "
                              "which then arrive as its \"?\" (default: refused)"));
  enqueue_->add_flag("-q,--quiet", enqueue.quiet,
                     Describe("print nothing but problems (the exit status tells the rest)"));
  enqueue_
      ->add_option("FILE", enqueue.input, Describe("the records, one a line; - for standard input"))
      ->required()
      ->type_name("");
  enqueue_->footer(
      Wrap(std::string("Queue records for the module's poller, as the platform's other components "
                       "do: one record a line into the auditTranslate table of the queue database. "
                       "A locked database is waited for, at most 60 s.\n\n"
                       "Examples:\n"
                       "  qorhost enqueue --type FileAudit records.xml\n  ") +
               ThisPlatform().typedEnqueue,
           kHelpWidth));
}

void Commands::AddDemo() {
  demo_ = app_.add_subcommand(
      "demo", Describe("Show the module at work, live and stored records, about 17 s"));
  AddModule(demo_, &demo.module);
  demo_
      ->add_option("--wait", demo.waitSeconds,
                   Describe("how long to wait for the stored records after Load, 1 to 3600 "
                            "(default: " +
                            std::to_string(demo.waitSeconds) + ")"))
      ->check(WholeNumber(1, 3600))
      ->type_name("SECONDS");
  demo_->footer(
      Wrap("Show the module at work: live and stored records of two types, delivered "
           "at the poller's real pace (about 17 s), then a summary. " +
               DemoPlaceText() + "\n\nExamples:\n  qorhost demo\n  " + ThisPlatform().jsonExample,
           kHelpWidth));
}

// The commands, one a line with what each does, and where to read more.
std::string Commands::CommandList() const {
  std::string list = "Commands:\n";
  for (const CLI::App* command : {demo_, info_, run_, enqueue_}) {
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

int Commands::Usage(const std::string& what) const {
  std::fprintf(stderr, "qorhost: %s\n%s", what.c_str(), CommandList().c_str());
  return kExitUsage;
}

// `help` is --help, `help COMMAND` is `COMMAND --help`, whatever options come with them. True
// when Parse is to end with `status`.
bool Commands::RewriteHelp(std::vector<std::string>* arguments, int* status) const {
  std::vector<std::string> words;
  for (size_t i = 1; i < arguments->size(); ++i) {
    if (!IsOption((*arguments)[i])) words.push_back((*arguments)[i]);
  }
  if (words.empty() || words[0] != "help") return false;
  const std::string self = arguments->front();
  if (words.size() == 1) {
    *arguments = {self, "--help"};
    return false;
  }
  if (words[1] == "help") {
    std::fputs(kHelpOfHelp, stdout);
    *status = kExitOk;
    return true;
  }
  for (const CLI::App* command : {demo_, info_, run_, enqueue_}) {
    if (command->get_name() == words[1]) {
      *arguments = {self, words[1], "--help"};
      return false;
    }
  }
  *status = Usage("help: unknown command " + words[1]);
  return true;
}

// The first word that is no option names the command; the options before it are qorhost's own.
int Commands::CheckBeforeCommand(const std::vector<std::string>& arguments) const {
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (IsOption(word)) {
      if (word == "--json" || word == "--help" || word == "-h" || word == "--version") continue;
      return Usage("unknown option " + word + " (before a command: --help, --version, --json)");
    }
    for (const CLI::App* command : {demo_, info_, run_, enqueue_}) {
      if (command->get_name() == word) return -1;
    }
    return Usage("unknown command " + word);
  }
  return -1;
}

int Commands::Parse(std::vector<std::string> arguments) {
  if (arguments.size() <= 1) return Usage("a command is required");
  int status = -1;
  if (RewriteHelp(&arguments, &status)) return status;
  status = CheckBeforeCommand(arguments);
  if (status >= 0) return status;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  try {
    app_.parse(static_cast<int>(arguments.size()), argv.data());
  } catch (const CLI::ParseError& error) {
    return app_.exit(error) == 0 ? kExitOk : kExitUsage;
  }
  if (run_->parsed() && run.types.empty() && run.plugins.empty()) {
    std::fputs(
        "qorhost: run: --type is required, or --plugin\nRun with --help for more "
        "information.\n",
        stderr);
    return kExitUsage;
  }
  return -1;
}

Command Commands::Chosen() const {
  if (info_->parsed()) return Command::Info;
  if (run_->parsed()) return Command::Run;
  if (enqueue_->parsed()) return Command::Enqueue;
  return Command::Demo;
}

}  // namespace qorhost
