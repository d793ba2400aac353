// `qorhost run`: hosts the module as the host does and prints every record it delivers.
//
// The main thread loads the module, registers the handlers and then waits for a reason to stop;
// a feeding thread reads live records (standard input or --feed files) and publishes them; the
// module delivers on its own threads, and each delivery is printed as it arrives.
#pragma once

#include <string>
#include <vector>

#include "tools/qorhost/output.h"

namespace qorhost {

struct RunOptions {
  std::string module;
  std::vector<std::string> types;  // UTF-8, as given (hostkit/system_text.h)
  std::vector<std::string> feeds;  // files of live records; standard input when empty
  std::string systemDir;           // empty: leave QORHOOK_SYSTEM_DIR as it is
  bool once = false;
  bool debug = false;
  bool raw = false;        // publish lines that are not UTF-8 too (with U+FFFD in their place)
  int waitSeconds = 0;     // > 0: end this long after the live input ended
  bool untilIdle = false;  // end when nothing of the types is queued (at most --wait, 60 s)
};

// Exit status: 0 after Unload (end of input with --once, --wait or --until-idle, Ctrl-C,
// SIGTERM); 2 when the module cannot be loaded; 1 when a handler cannot be registered, or when
// nothing could arrive (no stored record can, and no live subscription or no live record); 130
// on a second Ctrl-C.
int RunRun(const RunOptions& options, Output& out);

}  // namespace qorhost
