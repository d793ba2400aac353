// The tool's exit statuses, the same for every command.
#pragma once

namespace qorhost {

enum ExitStatus {
  kExitOk = 0,
  // The work could not be done: a database failure, records lost in the demo.
  kExitFailed = 1,
  // A bad argument, a bad input (a text that is not XML) or a file that is not a usable module.
  kExitBadInput = 2,
  // A second Ctrl-C ended the tool at once, or a signal or Ctrl-C ended the demo early.
  kExitInterrupted = 130,
};

}  // namespace qorhost
