// qorhost: a host simulator for the QorHookPlatformLog module. It loads the module as the host
// does and drives it through its exports and the stand-ins' control APIs only.
//
//   qorhost info [MODULE]                      the identity record and interfaces
//   qorhost run [MODULE] --type T ...          host the module, print what it delivers
//   qorhost enqueue --type T [--guid G] FILE|- queue stored records as other components do
//   qorhost demo [MODULE]                      everything at once
//
// Every command takes --help and --json (before or after the command); commands.h reads the
// command line. Exit statuses: see exit_status.h.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "hostkit/system_text.h"
#include "tools/qorhost/commands.h"
#include "tools/qorhost/exit_status.h"

namespace qorhost {
namespace {

int Main(int argc, char** argv) {
  Commands commands;
  // In UTF-8 on every platform (main's own arguments are in the ANSI code page on Windows).
  const int status = commands.Parse(hostkit::Utf8Arguments(argc, argv));
  if (status >= 0) return status;
  Output out(commands.json);
  switch (commands.Chosen()) {
    case Command::Info:
      return RunInfo(commands.info, out);
    case Command::Run:
      return RunRun(commands.run, out);
    case Command::Enqueue:
      return RunEnqueue(commands.enqueue, out);
    default:
      return RunDemo(commands.demo, out);
  }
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
  // Reached only from the two handlers, since the try block returns the command's own status.
  return qorhost::kExitFailed;
}
