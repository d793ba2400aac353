// libFuzzer target: the XML stand-in (QorKvXml) through its table, as the registry calls it:
// slot 3 parses a record text, slot 22 reads items by name, slot 2 releases the document.
//
// The input becomes a record text (fuzz_text.h). The text is parsed twice, the second time with
// a parser that the pool hands back after the first, and the two documents must agree: both
// null or both made, and the same answer for every name asked. The names are a fixed list
// ("Type" first) and the element names that follow a '<' in the text itself, so that items that
// exist are found. A text handed out must stay the same pointer when the name is asked again and
// stay readable (to its terminator) until the release. Crashes, sanitizer reports and leaks are
// libFuzzer's to report; a broken property aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "contract/closed_libraries.h"
#include "fuzz/fuzz_text.h"

namespace {

using platform::WideString;

const WCHAR* const kFixedNames[] = {QOR_W("Type"),    QOR_W("type"), QOR_W("Guid"),
                                    QOR_W("Content"), QOR_W(""),     QOR_W("\u7c7b\u578b")};
constexpr size_t kMaxNamesFromText = 6;

template <typename Fn>
Fn Slot(int index) {
  return reinterpret_cast<Fn>((*QorGetXmlApi())[index]);
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "xml_parse_fuzzer: %s\n", what);
  std::abort();
}

bool IsNameUnit(WCHAR unit) {
  return unit == '_' || unit == '-' || unit == '.' || unit == ':' || (unit >= '0' && unit <= '9') ||
         (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || unit >= 0x80;
}

// The fixed names and up to kMaxNamesFromText names that follow a '<' in `text`.
std::vector<WideString> NamesToAsk(const WideString& text) {
  std::vector<WideString> names(std::begin(kFixedNames), std::end(kFixedNames));
  for (size_t at = text.find('<');
       at != WideString::npos && names.size() < std::size(kFixedNames) + kMaxNamesFromText;
       at = text.find('<', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && IsNameUnit(text[end])) ++end;
    if (end > at + 1) names.push_back(text.substr(at + 1, end - at - 1));
  }
  return names;
}

// Whether the document parsed, and what every name gave (null: no such item).
struct Answers {
  bool parsed = false;
  std::vector<bool> found;
  std::vector<WideString> texts;
};

Answers ParseAndAsk(const WideString& text, const std::vector<WideString>& names) {
  const auto parse = Slot<XmlParseFn>(kXmlApiParse);
  const auto itemText = Slot<XmlItemTextFn>(kXmlApiItemText);
  const auto release = Slot<XmlReleaseFn>(kXmlApiRelease);
  Answers answers;
  XmlDocument document = parse(text.c_str(), 0, 0);
  if (document == nullptr) return answers;
  answers.parsed = true;
  std::vector<const WCHAR*> given;
  for (const WideString& name : names) given.push_back(itemText(document, name.c_str()));
  Require(itemText(document, nullptr) == nullptr, "a null name found an item");
  for (size_t i = 0; i < names.size(); ++i) {
    Require(itemText(document, names[i].c_str()) == given[i], "a second ask moved the text");
  }
  // Read every text only now, after all the asks: each must still be whole.
  for (const WCHAR* item : given) {
    answers.found.push_back(item != nullptr);
    answers.texts.push_back(item != nullptr ? WideString(item) : WideString());
  }
  release(document);
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const WideString text = qorfuzz::RecordText(data, size);
  const std::vector<WideString> names = NamesToAsk(text);
  const Answers first = ParseAndAsk(text, names);
  const Answers second = ParseAndAsk(text, names);
  Require(first.parsed == second.parsed, "a pooled parser parsed the text differently");
  Require(first.found == second.found && first.texts == second.texts,
          "a pooled parser read different items");
  return 0;
}
