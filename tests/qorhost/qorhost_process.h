// Shared helpers of the host simulator's tests: the built files, running qorhost as a child
// process, reading its JSON lines (the tool prints flat objects, one a line), and reading the
// queue database.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace qorhosttest {

inline const std::string kQorhost = QORHOST_EXE;
inline const std::string kModule = QORHOST_MODULE;
inline const std::string kFakePlugin = QORHOST_FAKE_PLUGIN;
inline const std::string kFakePluginBadSize = QORHOST_FAKE_PLUGIN_BAD_SIZE;
inline const std::string kNotAPlugin = QORHOST_NOT_A_PLUGIN;

// qorhost with `arguments`, run to its end with `input` on its standard input.
inline testsupport::ProcessResult Qorhost(const std::vector<std::string>& arguments,
                                          const std::string& input = std::string()) {
  std::vector<std::string> commandLine{kQorhost};
  commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
  return testsupport::RunProcess(commandLine, input, {{"QORHOOK_SYSTEM_DIR", ""}});
}

// The text of string field `key` in a JSON line, unescaped for \" \\ and \n; "" when absent.
std::string JsonField(const std::string& line, const std::string& key);
// The integer field `key`, or -1 when absent.
long JsonNumber(const std::string& line, const std::string& key);
// Runs `sql` on the database file at `path` (read-only) and returns every row, its columns
// joined by '|'.
std::vector<std::string> Query(const std::string& path, const std::string& sql);
// The lines whose "event" is `event`.
std::vector<std::string> Events(const std::vector<std::string>& lines, const std::string& event);

}  // namespace qorhosttest
