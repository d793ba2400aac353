// Audit records for the benchmarks: well-formed XML texts of a chosen type and size, in the
// shape the host's platform sends (a root with a Type item and a few others). Pure functions.
#pragma once

#include <cstddef>
#include <string>

#include "platform/utf.h"

namespace bench {

// A record whose Type item is `type`, padded with a Body item to exactly `units` UTF-16 units
// (or the least that holds the other items, when `units` is smaller).
platform::WideString Record(const std::string& type, size_t units);

// The ASCII text `text` as a wide string.
platform::WideString Wide(const std::string& text);

}  // namespace bench
