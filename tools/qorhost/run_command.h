// `qorhost run`: hosts the module as the host does and prints every record it delivers.
//
// The main thread loads the module, registers the handlers, starts the plugins (their handlers'
// records are shown and counted, then handed to them) and then waits for a reason to stop;
// a feeding thread reads live records (standard input or --feed files) and publishes them; the
// module delivers on its own threads, and each delivery is printed as it arrives.
#pragma once

#include <string>
#include <vector>

#include "tools/qorhost/output.h"

namespace qorhost {

struct RunOptions {
  std::string module;
  std::vector<std::string> types;    // UTF-8, as given (hostkit/system_text.h)
  std::vector<std::string> feeds;    // files of live records; standard input when empty
  std::vector<std::string> plugins;  // FILE[:START] of each plugin to start after Load
  std::string systemDir;             // empty: leave QORHOOK_SYSTEM_DIR as it is
  bool once = false;
  bool debug = false;
  bool raw = false;        // publish lines that are not UTF-8 too (with U+FFFD in their place)
  int waitSeconds = 0;     // > 0: end this long after the live input ended
  bool untilIdle = false;  // end when nothing of the types is queued (at most --wait, 60 s)
};

// Exit status (exit_status.h): 0 after Unload at the end of the input (--once, --wait,
// --until-idle) or when standard output closed; 130 after Unload on Ctrl-C, a termination request
// or a hangup; 1 when the module or a plugin cannot be loaded or started, a handler cannot be
// registered, nothing could arrive (no stored record can, and no live subscription or no live
// record), an input line was refused, or an input was cut off or could not be read.
int RunRun(const RunOptions& options, Output& out);

}  // namespace qorhost
