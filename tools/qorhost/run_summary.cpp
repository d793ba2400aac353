#include "tools/qorhost/run_summary.h"

#include "tools/qorhost/record_check.h"

namespace qorhost {

std::string Count(long n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

RowsThatLeft TellRowsThatLeft(const std::map<std::string, platform::WideString>& before,
                              const std::map<std::string, platform::WideString>& after,
                              std::map<std::string, int> received,
                              const std::map<platform::WideString, int>& handlers) {
  RowsThatLeft left;
  for (const auto& row : before) {
    if (after.count(row.first) > 0) continue;
    const RecordCheck check = CheckRecord(row.second);
    const auto found = check.hasType ? handlers.find(check.type) : handlers.end();
    if (!check.isXml) {
      ++left.notXml;
    } else if (found == handlers.end()) {
      ++left.otherType;
    } else {
      int& deliveries = received[platform::Utf16ToUtf8(row.second)];
      if (deliveries >= found->second) {
        deliveries -= found->second;
      } else {
        ++left.otherConsumer;
      }
    }
  }
  return left;
}

std::string LeftText(const RowsThatLeft& left) {
  if (left.Total() == 0) return std::string();
  std::string causes;
  const auto add = [&](long n, const std::string& what) {
    if (n > 0) causes += (causes.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(left.otherConsumer, "taken by another consumer of the file");
  add(left.otherType, "with a Type item of another type (or none)");
  add(left.notXml, "no XML");
  return "; " + Count(left.Total(), "stored row") + " left the queue without reaching this " +
         "run's handlers: " + causes;
}

}  // namespace qorhost
