/*
 * Builds record texts as narrow strings and converts them to UTF-16 once, at the end.
 */
#include "bench/support/bench_records.h"

namespace bench {

platform::WideString Wide(const std::string& text) { return platform::Utf8ToUtf16(text); }

platform::WideString Record(const std::string& type, size_t units) {
  const std::string head = "<Audit><Type>" + type +
                           "</Type><Guid>{1F0B7C52-9A3E-4D61-8C2B-5E7A90D3F416}</Guid>"
                           "<Time>2026-12-22T16:22:20Z</Time><User>operator</User><Body>";
  const std::string tail = "</Body></Audit>";
  std::string body;
  // Counts bytes, which equal UTF-16 units only while `type` is ASCII.
  const size_t fixed = head.size() + tail.size();
  // The modulus of 31 leaves out the terminating zero, so the phrase repeats without it.
  static const char kWords[] = "process started with arguments ";
  while (fixed + body.size() < units) body += kWords[body.size() % (sizeof(kWords) - 1)];
  return Wide(head + body + tail);
}

}  // namespace bench
