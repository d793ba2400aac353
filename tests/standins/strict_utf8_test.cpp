// The XML stand-in's strict encoder, chunk by chunk: at every capacity the chunks put together
// are the whole text's UTF-8, no chunk is written past its capacity, no character is split, and
// an unpaired surrogate anywhere fails the text, also where it falls on a seam.
#include "standins/xml/strict_utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;
using testsupport::Units;

// Every UTF-8 length, pairs at every offset of a 16-unit block, and ASCII runs long enough to
// take the block path.
WideString MixedText() {
  WideString text;
  for (int i = 0; i < 40; ++i) {
    text += WideString(static_cast<size_t>(i % 19), static_cast<WCHAR>('a'));
    text += Units({0xE9, 0x4E2D, 0xD83D, 0xDE00, 'z'});
  }
  return text;
}

// The chunks of `text` at `capacity`, put together; false when a chunk failed.
bool EncodeInChunks(const WideString& text, int capacity, std::string* utf8) {
  const WCHAR* cursor = text.c_str();
  const WCHAR* const end = text.c_str() + text.size();
  std::vector<char> buffer(static_cast<size_t>(capacity) + 8, '#');
  utf8->clear();
  while (cursor != end) {
    const WCHAR* const before = cursor;
    const int bytes = qorxml::EncodeChunk(&cursor, end, buffer.data(), capacity);
    if (bytes < 0) return false;
    EXPECT_LE(bytes, capacity);
    EXPECT_EQ(buffer[static_cast<size_t>(capacity)], '#') << "written past the capacity";
    EXPECT_GT(cursor, before) << "no progress at capacity " << capacity;
    if (cursor == before) return false;
    utf8->append(buffer.data(), static_cast<size_t>(bytes));
  }
  return true;
}

TEST(StrictUtf8Test, ChunksAtEveryCapacityMakeTheWholeText) {
  const WideString text = MixedText();
  const std::string whole = platform::Utf16ToUtf8(text);
  for (int capacity = qorxml::kMaxUtf8Bytes; capacity <= 70; ++capacity) {
    std::string utf8;
    ASSERT_TRUE(EncodeInChunks(text, capacity, &utf8)) << "capacity " << capacity;
    EXPECT_EQ(utf8, whole) << "capacity " << capacity;
  }
}

TEST(StrictUtf8Test, AnUnpairedSurrogateFailsTheTextWhereverItFalls) {
  const std::vector<WideString> broken = {Units({'a', 0xD800, 'b'}), Units({'a', 0xDC00, 'b'}),
                                          Units({0xDE00, 0xD83D}), Units({'a', 'b', 0xD83D}),
                                          Units({0xD83D, 0xD83D, 0xDE00})};
  for (const WideString& tail : broken) {
    for (size_t lead = 0; lead < 40; ++lead) {
      const WideString text = WideString(lead, static_cast<WCHAR>('x')) + tail;
      for (int capacity : {4, 5, 7, 16, 17, 64}) {
        std::string utf8;
        EXPECT_FALSE(EncodeInChunks(text, capacity, &utf8))
            << lead << " units before, capacity " << capacity;
      }
    }
  }
}

TEST(StrictUtf8Test, NamesCompareByTheirWholeEncoding) {
  const WideString pair = Units({'T', 0xD83D, 0xDE00});
  EXPECT_TRUE(qorxml::EqualsUtf8(pair.c_str(), "T\xF0\x9F\x98\x80"));
  EXPECT_FALSE(qorxml::EqualsUtf8(pair.c_str(), "T\xF0\x9F\x98"));
  EXPECT_FALSE(qorxml::EqualsUtf8(pair.c_str(), "T\xF0\x9F\x98\x80x"));
  const WideString lone = Units({'T', 0xD83D});
  EXPECT_FALSE(qorxml::EqualsUtf8(lone.c_str(), "T?"));
  const WideString empty;
  EXPECT_TRUE(qorxml::EqualsUtf8(empty.c_str(), ""));
}

}  // namespace
