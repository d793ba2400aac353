// The command-line arguments of a tool in UTF-8 on every platform. Not used by the module.
//
// Linux hands main() its arguments as they were given (UTF-8). Windows hands main() arguments in
// the ANSI code page, which loses what that code page cannot hold (a Chinese record type under
// code page 1252); here they are read again from the wide command line. Call on the main thread,
// before anything changes the process's command line.
#pragma once

#include <string>
#include <vector>

namespace hostkit {

// argv[0] .. argv[argc - 1] in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace hostkit
