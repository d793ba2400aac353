// Linux side of command_line.h: the arguments are UTF-8 already.
#include "hostkit/command_line.h"

namespace hostkit {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace hostkit
