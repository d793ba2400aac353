// The tool's exit statuses, the same for every command (`qorhost help` lists them).
#pragma once

namespace qorhost {

enum ExitStatus {
  kExitOk = 0,
  // The run failed: no usable module or plugin, nothing could arrive, a record or input line
  // refused, an input cut off or unread, a database failure, records missing in the demo.
  kExitFailed = 1,
  // A usage error: an unknown command or option, a missing or bad argument.
  kExitUsage = 2,
  // Ended by Ctrl-C, a termination request or a hangup (a second one ends it at once).
  kExitInterrupted = 130,
};

// For the help: one line a status.
inline const char* ExitStatusHelp() {
  return "Exit statuses:\n"
         "  0    success\n"
         "  1    the run failed: no usable module or plugin, nothing could arrive, a\n"
         "       record refused, an input cut off, a database failure, records missing\n"
         "       in the demo\n"
         "  2    a usage error: an unknown command or option, a missing or bad argument\n"
         "  130  interrupted: Ctrl-C, a termination request or a hangup";
}

}  // namespace qorhost
