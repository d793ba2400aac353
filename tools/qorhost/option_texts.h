// What the help screens say that depends on the platform qorhost runs on (paths, how a run is
// stopped, examples for its shell), the default module file, and the checks of option values
// that give a message of their own.
//
// Windows reports its own system directory, so there the module's queue database is the
// machine's one file: hostkit::SystemDirectoryFollowsEnvironment() tells the two platforms apart.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace qorhost {

struct PlatformHelp {
  bool windows;
  const char* stops;          // what ends a run from outside
  const char* nullInput;      // an empty input for a shell redirection
  const char* moduleExample;  // a module path for the examples
  const char* typedRecord;    // an example that sends one typed record to `run`
  const char* typedEnqueue;   // the same, queued
  const char* jsonExample;    // the demo's JSON lines, read by another program
};

const PlatformHelp& ThisPlatform();

// The module file when none is given: the one beside qorhost, or else the one in the product
// zip's folder unpacked beside the tools zip's (the tools README's layout), when that exists.
std::string DefaultModule();

std::string ModuleHelp();
std::string SystemDirHelp();
// Where the demo's queue is, and what the demo does there.
std::string DemoPlaceText();

// An existing folder where the platform follows QORHOOK_SYSTEM_DIR; refused on Windows, whose
// system directory, and with it the module's queue database, is the system's own.
CLI::Validator SystemDirectory();
// An existing file, or "-" for standard input.
CLI::Validator FileOrStandardInput();
// A whole number from `low` to `high`: "abc is not a number", "0 is not in 1 to 3600".
CLI::Validator WholeNumber(long low, long high);

}  // namespace qorhost
