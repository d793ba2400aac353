// The system's narrow texts in UTF-8, for the tools (never the module): a tool's command-line
// arguments, and texts in a named Windows code page (e.g. 936, Simplified Chinese) such as the
// module stores, and the ANSI code page in force. Thread-safe: no shared state, except that
// Utf8Arguments reads the process's command line (call it on the main thread, before anything
// changes that line).
#pragma once

#include <string>
#include <vector>

namespace hostkit {

// argv[0] .. argv[argc - 1] in UTF-8. Linux hands main() its arguments as they were given (UTF-8).
// Windows hands main() arguments in the ANSI code page, which loses what that code page cannot
// hold (a Chinese record type under code page 1252); there they are read again from the wide
// command line.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Converts `bytes`, encoded in `codePage`, to UTF-8. Returns false (and leaves `utf8` alone) when
// the code page is unknown here or the bytes are not valid in it.
bool CodePageToUtf8(unsigned codePage, const std::string& bytes, std::string* utf8);

// The ANSI code page in force (CP_ACP): 65001 (UTF-8) on Linux; on Windows what the system
// reports, e.g. 936 under a Simplified Chinese locale, 1252 under a Western one.
unsigned AnsiCodePage();

}  // namespace hostkit
