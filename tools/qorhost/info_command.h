// `qorhost info MODULE`: loads a module and prints its identity record and interface list.
// Runs on the main thread; loads no stand-in state and calls neither Load nor Unload.
#pragma once

#include <string>

#include "tools/qorhost/output.h"

namespace qorhost {

struct InfoOptions {
  std::string module;
};

// Exit status: 0 printed; 2 the file is missing, no module, lacks an export, or its record is
// not one the host can read.
int RunInfo(const InfoOptions& options, Output& out);

}  // namespace qorhost
