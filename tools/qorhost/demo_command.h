// `qorhost demo`: the whole module at work in one command. In a fresh temporary directory it
// loads the module, registers handlers for two types, publishes live records, queues stored
// ones, waits (with a countdown) for the poller to fetch them at its real pace, unloads, and
// prints what arrived by road and type and what was lost. Main thread, plus the module's own.
#pragma once

#include <string>

#include "tools/qorhost/output.h"

namespace qorhost {

struct DemoOptions {
  std::string module;
  // How long to wait for the stored records after Load, in seconds.
  int waitSeconds = 40;
};

// Exit status (exit_status.h): 0 every record arrived on its road; 1 some did not, or no usable
// module; 130 ended early by a signal or Ctrl-C.
int RunDemo(const DemoOptions& options, Output& out);

}  // namespace qorhost
