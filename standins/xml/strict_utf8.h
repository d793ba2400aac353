// Strict UTF-16 to UTF-8 encoding for the XML stand-in (QorKvXml): the parser feeds expat with
// it, chunk by chunk, and item lookups compare names with it.
//
// Unlike platform/utf.h, which narrows an unpaired surrogate to '?', these functions fail on
// one: such a text is no well-formed XML. Pure functions, thread-safe.
#pragma once

#include <string>

#include "contract/qor_abi.h"

namespace qorxml {

// The most bytes one character takes in UTF-8.
constexpr int kMaxUtf8Bytes = 4;

// Encodes characters from `*cursor` up to `end` (the text's terminator) into `out` until
// `end` or until the next character might not fit in `capacity` bytes (at least kMaxUtf8Bytes).
// Advances `*cursor` past what was encoded and returns the byte count; -1 for an unpaired
// surrogate.
int EncodeChunk(const WCHAR** cursor, const WCHAR* end, char* out, int capacity);

// True when the zero-terminated `wide` encodes to exactly the bytes of `utf8`.
bool EqualsUtf8(const WCHAR* wide, const std::string& utf8);

}  // namespace qorxml
