/*
 * Turns the tool's printed lines and its database rows into plain strings and numbers that tests
 * can compare. The JSON side is a text search, not a parser: it takes the first match and relies
 * on there being no space around the colon. Events picks out the lines of one kind, whose fields
 * JsonField and JsonNumber then read.
 */
#include "tests/qorhost/qorhost_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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
      // Other escapes just lose their backslash, so \t would come out as t.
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
  // A value that is not a number, such as null, gives 0 rather than -1.
  return std::strtol(line.c_str() + at + start.size(), nullptr, 10);
}

std::vector<std::string> Events(const std::vector<std::string>& lines, const std::string& event) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind("{\"event\":\"" + event + "\"", 0) == 0) found.push_back(line);
  }
  return found;
}

// Runs `sql` on the database and returns every row's columns joined by '|'.
std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  // ASSERT macros need a void function, so a failure is recorded and the code runs on; a null
  // statement then skips the loop.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = sqlite3_column_text(statement, i);
      row += (i > 0 ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

}  // namespace qorhosttest
