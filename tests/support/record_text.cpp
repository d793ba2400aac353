/*
 * Builds record texts in UTF-8 by plain concatenation, converting to UTF-16 only as the last step,
 * and cuts single items back out by searching for their tags.
 */
#include "tests/support/record_text.h"

namespace testsupport {

std::string RecordText(const std::string& type, const std::string& item, const std::string& value) {
  return "<Audit><Type>" + type + "</Type><" + item + ">" + value + "</" + item + "></Audit>";
}

std::string RecordText(const std::string& type, const std::string& body) {
  return RecordText(type, "Body", body);
}

platform::WideString WideRecordText(const std::string& type, const std::string& item,
                                    const std::string& value) {
  return platform::Utf8ToUtf16(RecordText(type, item, value));
}

platform::WideString WideRecordText(const std::string& type, const std::string& body) {
  return platform::Utf8ToUtf16(RecordText(type, body));
}

// Sizes are counted in UTF-8 bytes, which equal UTF-16 units only for ASCII, so type must be
// ASCII. With "FileAudit" the fixed part is 155: 160 units add the five letters "proce", and 100
// units leave Body empty.
platform::WideString RecordOfSize(const std::string& type, size_t units) {
  const std::string head = "<Audit><Type>" + type +
                           "</Type><Guid>{1F0B7C52-9A3E-4D61-8C2B-5E7A90D3F416}</Guid>"
                           "<Time>2026-12-22T16:22:20Z</Time><User>operator</User><Body>";
  const std::string tail = "</Body></Audit>";
  std::string body;
  const size_t fixed = head.size() + tail.size();
  static const char kWords[] = "process started with arguments ";
  while (fixed + body.size() < units) body += kWords[body.size() % (sizeof(kWords) - 1)];
  return platform::Utf8ToUtf16(head + body + tail);
}

// For "<A>x</A>" and "A", start is 0 and end is 4, so one character is taken from offset 3. An
// empty item and a missing one look the same to the caller.
std::string ItemOf(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = text.find(open);
  if (start == std::string::npos) return std::string();
  const size_t end = text.find("</" + name + ">", start);
  if (end == std::string::npos) return std::string();
  return text.substr(start + open.size(), end - start - open.size());
}

}  // namespace testsupport
