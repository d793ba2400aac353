// Whether a text read from a file or standard input is UTF-8, as qorhost's inputs must be (the
// module would otherwise receive U+FFFD where the bytes were). Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace qorhost {

// The offset of the first byte that is not part of a well-formed UTF-8 sequence (an overlong
// form, a surrogate or a value above U+10FFFF counts as ill-formed), or std::string::npos when
// `text` is UTF-8 throughout.
size_t InvalidUtf8At(const std::string& text);

}  // namespace qorhost
