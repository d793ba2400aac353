#include "tests/qorhost/qorhost_process.h"

#include <cstdlib>

namespace qorhosttest {

std::string JsonField(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  size_t at = line.find(start);
  if (at == std::string::npos) return std::string();
  std::string value;
  for (at += start.size(); at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) {
      ++at;
      value += line[at] == 'n' ? '\n' : line[at];
    } else {
      value += line[at];
    }
  }
  return value;
}

long JsonNumber(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":";
  const size_t at = line.find(start);
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + start.size(), nullptr, 10);
}

std::vector<std::string> Events(const std::vector<std::string>& lines, const std::string& event) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind("{\"event\":\"" + event + "\"", 0) == 0) found.push_back(line);
  }
  return found;
}

}  // namespace qorhosttest
