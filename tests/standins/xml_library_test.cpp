// The XML stand-in: its table, item lookup over a table of documents, inputs that are not XML,
// the lifetime of handed-out texts, and parsing on several threads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "contract/closed_libraries.h"
#include "tests/support/record_text.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;
using testsupport::U8;
using testsupport::W;

// Typed copies of the three table slots these tests call. The table holds pointers of one common
// type, so each must be cast back to its real signature before a call.
struct Api {
  XmlReleaseFn release;
  XmlParseFn parse;
  XmlItemTextFn item;
};

// Picks slots by the contract's index constants. The compiler can't check these casts: pairing a
// slot with the wrong function type would still build and then call through a wrong signature.
Api TheApi() {
  const XmlApi& table = *QorGetXmlApi();
  return {reinterpret_cast<XmlReleaseFn>(table[kXmlApiRelease]),
          reinterpret_cast<XmlParseFn>(table[kXmlApiParse]),
          reinterpret_cast<XmlItemTextFn>(table[kXmlApiItemText])};
}

// Owns one parsed document for a test's scope.
class Parsed {
 public:
  explicit Parsed(const WCHAR* text) : api_(TheApi()), document_(api_.parse(text, 0, 0)) {}
  // Hands over a zero-terminated pointer and no length, so a zero unit inside the text would end
  // the document there.
  explicit Parsed(const WideString& text) : Parsed(text.c_str()) {}
  // Runs for a failed parse too, so release has to accept null; NullArgumentsGiveNull covers that
  // directly. Copying is deleted because two owners would release the same document twice.
  ~Parsed() { api_.release(document_); }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  bool ok() const { return document_ != nullptr; }
  // The returned pointer belongs to the document and must not be used after this object is
  // destroyed.
  const WCHAR* Raw(const WideString& name) const { return api_.item(document_, name.c_str()); }
  // Keeps a missing item apart from an empty one: a null pointer becomes nullopt, while a pointer
  // to an empty text becomes "".
  std::optional<std::string> Item(const std::string& name) const {
    const WCHAR* text = Raw(W(name));
    return text == nullptr ? std::nullopt : std::optional<std::string>(U8(text));
  }

 private:
  // Must stay declared before document_: members are initialized in declaration order, and the
  // constructor calls api_.parse to fill document_.
  Api api_;
  XmlDocument document_;
};

// Builds text from one raw UTF-16 unit, which allows a lone surrogate that valid UTF-8 cannot
// express.
WideString Unit(char16_t unit) { return WideString(1, static_cast<WCHAR>(unit)); }

TEST(XmlLibraryTest, TableHasReleaseParseAndItemSlotsOnly) {
  const XmlApi* table = QorGetXmlApi();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, QorGetXmlApi());
  // Walks the whole table, so a slot filled by mistake fails just as an empty required one does.
  for (int slot = 0; slot < kXmlApiSlots; ++slot) {
    const bool used = slot == kXmlApiRelease || slot == kXmlApiParse || slot == kXmlApiItemText;
    EXPECT_EQ((*table)[slot] != nullptr, used) << slot;
  }
}

struct ItemCase {
  const char* what;
  WideString text;
  std::string name;
  std::optional<std::string> expected;  // nullopt: no such item
};

const std::string kMegabyte(1 << 20, 'x');

// Long enough to be handed to the parser in several pieces, with characters of every UTF-8
// length (and surrogate pairs) falling on the seams.
std::string MixedText() {
  std::string text;
  // Each round adds characters of 1, 2, 3 and 4 bytes, 10 bytes or 5 UTF-16 units, then 0 to 6
  // 'z'. The changing run shifts where the next characters fall: seven rounds take 7 * 10 + 21 =
  // 91 bytes, and all 20000 make 259997.
  for (int i = 0; i < 20000; ++i)
    text += "a\xC3\xA9\xE5\xAE\x89\xF0\x9F\x98\x80" + std::string(i % 7, 'z');
  return text;
}

std::vector<ItemCase> ItemCases() {
  // Texts and names are written in UTF-8 and widened by W; expected values stay UTF-8. Some
  // literals are split after a hex escape because a following 'e' would otherwise be read as one
  // more hex digit. The declarations that lie name an encoding other than the UTF-16 actually
  // passed in, and must not change the result.
  return {
      {"found", W("<r><Type>Audit</Type></r>"), "Type", "Audit"},
      {"missing", W("<r><Kind>Audit</Kind></r>"), "Type", std::nullopt},
      {"empty element", W("<r><Type/></r>"), "Type", ""},
      {"empty pair", W("<r><Type></Type><Type>late</Type></r>"), "Type", ""},
      {"name is case-sensitive", W("<r><type>a</type><TYPE>b</TYPE></r>"), "Type", std::nullopt},
      {"no trimming of the name", W("<r><Type>a</Type></r>"), "Type ", std::nullopt},
      {"nested text included", W("<r><Type>a<b>c<d>e</d></b>f</Type></r>"), "Type", "acef"},
      {"only direct children", W("<r><x><Type>deep</Type></x></r>"), "Type", std::nullopt},
      {"root is not an item", W("<Type>self</Type>"), "Type", std::nullopt},
      {"first of two", W("<r><Type>1</Type><x/><Type>2</Type></r>"), "Type", "1"},
      {"after a sibling", W("<r><a>1</a><Type>2</Type></r>"), "Type", "2"},
      {"attributes ignored", W("<r Type='no'><Type Type='no' k=\"v\">yes</Type></r>"), "Type",
       "yes"},
      {"attribute is no item", W("<r Type='no'/>"), "Type", std::nullopt},
      {"whitespace kept", W("<r>\n  <Type>  a \n b\t</Type>\n</r>"), "Type", "  a \n b\t"},
      {"CDATA", W("<r><Type>x<![CDATA[<a&b>]]>y</Type></r>"), "Type", "x<a&b>y"},
      {"entities", W("<r><Type>&lt;&amp;&gt;&quot;&apos;&#65;&#x263A;</Type></r>"), "Type",
       "<&>\"'A\xE2\x98\xBA"},
      {"internal entity", W("<!DOCTYPE r [<!ENTITY e 'ee'>]><r><Type>&e;</Type></r>"), "Type",
       "ee"},
      {"comments and instructions left out", W("<r><Type>a<!--c-->b<?pi x?>c</Type></r>"), "Type",
       "abc"},
      {"root text is no item", W("<r>Type<Type>t</Type>Type</r>"), "Type", "t"},
      {"non-ASCII text",
       W("<r><Type>Gr\xC3\xB6\xC3\x9F"
         "e \xE5\xAE\x89\xE5\x85\xA8</Type></r>"),
       "Type",
       "Gr\xC3\xB6\xC3\x9F"
       "e \xE5\xAE\x89\xE5\x85\xA8"},
      {"non-ASCII name", W("<r><\xE5\x90\x8D>v</\xE5\x90\x8D></r>"), "\xE5\x90\x8D", "v"},
      {"surrogate pair in text", W("<r><Type>a\xF0\x9F\x98\x80z</Type></r>"), "Type",
       "a\xF0\x9F\x98\x80z"},
      {"surrogate pairs around", W("<r a='\xF0\x9F\x98\x80'><Type>\xF0\xA0\x80\x80</Type></r>"),
       "Type", "\xF0\xA0\x80\x80"},
      {"declaration that lies (Latin-1)",
       W("<?xml version='1.0' encoding='ISO-8859-1'?><r><Type>\xC3\xA9</Type></r>"), "Type",
       "\xC3\xA9"},
      {"declaration that lies (UTF-16)",
       W("<?xml version='1.0' encoding='UTF-16'?><r><Type>\xC3\xA9</Type></r>"), "Type",
       "\xC3\xA9"},
      {"byte order mark", Unit(0xFEFF) + W("<r><Type>b</Type></r>"), "Type", "b"},
      {"long mixed content", W("<r><Type>" + MixedText() + "</Type></r>"), "Type", MixedText()},
      {"a megabyte of content", W("<r><Type>big</Type><Content>" + kMegabyte + "</Content></r>"),
       "Content", kMegabyte},
  };
}

TEST(XmlLibraryTest, ItemIsTheTextOfTheFirstDirectChildWithThatName) {
  for (const ItemCase& c : ItemCases()) {
    SCOPED_TRACE(c.what);
    Parsed document(c.text);
    // Ends the whole test at the first text that doesn't parse, whereas a wrong item below is
    // recorded and the remaining cases still run.
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(document.Item(c.name), c.expected);
  }
}

TEST(XmlLibraryTest, TextsThatAreNotWellFormedGiveNoDocument) {
  const struct {
    const char* what;
    WideString text;
  } cases[] = {
      {"empty", W("")},
      {"garbage", W("this is not xml")},
      {"no root", W("<?xml version='1.0'?><!-- nothing -->")},
      {"truncated", W("<r><Type>a</Type>")},
      {"truncated tag", W("<r><Type>a</Ty")},
      {"mismatched tags", W("<r><a></b></r>")},
      {"two roots", W("<r/><r/>")},
      {"text after the root", W("<r/>tail")},
      {"undefined entity", W("<r><Type>&nope;</Type></r>")},
      {"control character", W("<r><Type>\x01</Type></r>")},
      {"unpaired high surrogate", W("<r><Type>a") + Unit(0xD800) + W("b</Type></r>")},
      {"unpaired low surrogate", W("<r><Type>") + Unit(0xDC00) + W("</Type></r>")},
      {"high surrogate at the end", W("<r/>") + Unit(0xDBFF)},
      {"unpaired surrogate in a name", W("<r><T") + Unit(0xD834) + W("/></r>")},
      {"reversed pair", W("<r>") + Unit(0xDC00) + Unit(0xD800) + W("</r>")},
      {"a megabyte of text", W(kMegabyte)},
      {"a megabyte in an unclosed root", W("<r>" + kMegabyte)},
      {"deeply nested and unclosed",
       [] {
         // 100000 opening tags, 300000 units, with none closed: nesting this deep must end in a
         // failed parse and not in an exhausted stack.
         WideString text;
         for (int i = 0; i < 100000; ++i) text += W("<a>");
         return text;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed document(c.text);
    EXPECT_FALSE(document.ok());
    // The document is null here, so this also checks that a lookup after a failed parse gives
    // null.
    EXPECT_EQ(document.Raw(W("Type")), nullptr);
  }
}

TEST(XmlLibraryTest, NullArgumentsGiveNull) {
  const Api api = TheApi();
  EXPECT_EQ(api.parse(nullptr, 0, 0), nullptr);
  EXPECT_EQ(api.item(nullptr, QOR_W("Type")), nullptr);
  // Returns nothing to compare; the check is that the call comes back.
  api.release(nullptr);
  EXPECT_EQ(api.item(nullptr, nullptr), nullptr);
  XmlDocument document = api.parse(QOR_W("<r><Type>a</Type></r>"), 0, 0);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(api.item(document, nullptr), nullptr);
  api.release(document);
}

TEST(XmlLibraryTest, HandedOutTextsStayUntilRelease) {
  Parsed document(QOR_W("<r><Type>t</Type><Guid>g</Guid><Empty/></r>"));
  ASSERT_TRUE(document.ok());
  const WCHAR* type = document.Raw(W("Type"));
  const WCHAR* guid = document.Raw(W("Guid"));
  const WCHAR* empty = document.Raw(W("Empty"));
  EXPECT_EQ(document.Raw(W("Type")), type);  // the same text again
  EXPECT_EQ(document.Raw(W("Missing")), nullptr);
  // The texts are read only after further lookups, including one that found nothing, so a buffer
  // reused between calls would show up here.
  EXPECT_EQ(U8(type), "t");
  EXPECT_EQ(U8(guid), "g");
  ASSERT_NE(empty, nullptr);
  // An empty element gives a valid pointer to a terminator, not null.
  EXPECT_EQ(empty[0], 0);
}

TEST(XmlLibraryTest, SeveralThreadsParseAndReadTheirOwnDocuments) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the main thread reads after the joins, so no lock
  // is needed. A vector of bool would break this, as its elements can share a byte.
  std::vector<int> matches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run; matches outlives them
    // because they are joined below.
    threads.emplace_back([t, &matches] {
      const Api api = TheApi();
      const std::string type = "type-" + std::to_string(t);
      // Content grows with the thread number, from 0 to 700 characters, so the threads work on
      // documents of different types and sizes.
      const WideString text = testsupport::WideRecordText(
          type, "Content", std::string(static_cast<size_t>(t) * 100, 'c'));
      for (int round = 0; round < kRounds; ++round) {
        XmlDocument document = api.parse(text.c_str(), 0, 0);
        // A failed parse is not reported here; it leaves this thread's count below kRounds, which
        // the final check catches.
        if (document == nullptr) continue;
        const WCHAR* found = api.item(document, QOR_W("Type"));
        if (found != nullptr && U8(found) == type) ++matches[static_cast<size_t>(t)];
        api.release(document);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(matches[static_cast<size_t>(t)], kRounds) << t;
}

}  // namespace
