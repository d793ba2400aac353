#include "tools/qorhost/option_texts.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "hostkit/environment.h"
#include "hostkit/plugin_module.h"
#include "qorhook_version.h"
#include "tools/qorhost/help_text.h"
#include "tools/qorhost/queue_location.h"

namespace qorhost {

namespace fs = std::filesystem;

const PlatformHelp& ThisPlatform() {
  static const PlatformHelp kLinux{
      false,
      "Ctrl-C, SIGTERM, SIGHUP",
      "/dev/null",
      "build/dev/bin/libQorHookPlatformLog.so",
      "echo '<Audit><Type>A</Type></Audit>' | qorhost run --type A --once",
      "echo '<Audit><Type>A</Type></Audit>' | qorhost enqueue --type A -",
      "qorhost demo --json | jq .",
  };
  static const PlatformHelp kWindows{
      true,
      "Ctrl-C, Ctrl-Break, the console closing",
      "NUL",
      "..\\QorHookPlatformLog-" QORHOOK_VERSION_STRING "-win32\\QorHookPlatformLog.dll",
      "qorhost run --type A --once < records.xml",
      "qorhost enqueue --type A - < records.xml",
      "qorhost demo --json > demo.jsonl",
  };
  return hostkit::SystemDirectoryFollowsEnvironment() ? kLinux : kWindows;
}

std::string DefaultModule() {
  const std::string beside = hostkit::ModuleBesideExecutable("QorHookPlatformLog");
  std::error_code error;
  if (fs::exists(fs::u8path(beside), error)) return beside;
  const fs::path file = fs::u8path(beside).filename();
  const fs::path product = fs::u8path(beside).parent_path().parent_path() /
                           ("QorHookPlatformLog-" QORHOOK_VERSION_STRING "-win32") / file;
  if (fs::exists(product, error)) return product.u8string();
  return beside;
}

std::string ModuleHelp() {
  return Describe(
      "the plugin module's file (default: the one beside qorhost, else the one in the product "
      "zip's folder beside the tools zip's; now " +
      DefaultModule() + ")");
}

std::string SystemDirHelp() {
  if (ThisPlatform().windows) {
    return Describe(
        "refused on Windows: the module's queue database is AuditTranslate.db in the parent "
        "folder of the system directory, which Windows reports and nothing can change; it is " +
        DefaultQueueDatabase());
  }
  return Describe(
      "the system directory to report to the module; the queue database is AuditTranslate.db "
      "in its parent folder (qorhost sets QORHOOK_SYSTEM_DIR). Default: $QORHOOK_SYSTEM_DIR, "
      "else ~/.local/state/qorhost/system; the database now: " +
      DefaultQueueDatabase());
}

std::string DemoPlaceText() {
  if (!ThisPlatform().windows) {
    return "Everything happens in a fresh temporary folder with a queue database of its own, "
           "removed at the end, also on Ctrl-C.";
  }
  return "The queue database is the machine's own (" + DefaultQueueDatabase() +
         "), which the host's components use too: the demo queues records only of two types "
         "unique to its run, never takes or counts a record it did not queue, and removes "
         "those of its records still queued at the end, also on Ctrl-C or a closed output.";
}

CLI::Validator SystemDirectory() {
  return CLI::Validator(
      [](std::string& value) {
        if (!ThisPlatform().windows) return CLI::ExistingDirectory(value);
        return std::string(
            "not on Windows: the module's queue database is fixed by the system directory "
            "Windows reports (" +
            DefaultQueueDatabase() + ")");
      },
      "");
}

CLI::Validator FileOrStandardInput() {
  return CLI::Validator(
      [](std::string& value) { return value == "-" ? std::string() : CLI::ExistingFile(value); },
      "");
}

CLI::Validator WholeNumber(long low, long high) {
  return CLI::Validator(
      [low, high](std::string& value) {
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(value.c_str(), &end, 10);
        const bool digits =
            !value.empty() && value.find_first_not_of("+-0123456789") == std::string::npos;
        if (!digits || end == value.c_str() || *end != '\0') return value + " is not a number";
        if (errno == ERANGE || number < low || number > high) {
          return value + " is not in " + std::to_string(low) + " to " + std::to_string(high);
        }
        return std::string();
      },
      "");
}

}  // namespace qorhost
