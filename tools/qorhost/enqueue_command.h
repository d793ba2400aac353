// `qorhost enqueue`: puts records into the audit queue table as the platform's other components
// do, for the module's poller to fetch. Main thread only.
#pragma once

#include <string>

#include "tools/qorhost/output.h"

namespace qorhost {

struct EnqueueOptions {
  std::string type;         // UTF-8, as given (hostkit/system_text.h)
  std::string guid;         // UTF-8; empty: a new GUID for every record
  std::string input;        // a file of records, one a line, or "-" for standard input
  std::string systemDir;    // empty: leave QORHOOK_SYSTEM_DIR as it is
  bool raw = false;         // queue texts that are not XML too
  bool quiet = false;       // print nothing but problems
  bool acceptLoss = false;  // queue characters the ANSI code page cannot hold, as its "?"
};

// Exit status (exit_status.h): 0 queued; 1 a record refused, the input unreadable or cut off, or
// a database failure (nothing is queued then); 2 a bad --type or --guid.
int RunEnqueue(const EnqueueOptions& options, Output& out);

}  // namespace qorhost
