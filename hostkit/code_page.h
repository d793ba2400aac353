// Conversion of narrow texts in a named Windows code page (e.g. 936, Simplified Chinese) to
// UTF-8, for tools that print what the module stores in such a code page. Not used by the module.
// Thread-safe: no shared state.
#pragma once

#include <string>

namespace hostkit {

// Converts `bytes`, encoded in `codePage`, to UTF-8. Returns false (and leaves `utf8` alone) when
// the code page is unknown here or the bytes are not valid in it.
bool CodePageToUtf8(unsigned codePage, const std::string& bytes, std::string* utf8);

}  // namespace hostkit
