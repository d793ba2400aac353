/*
 * Finds fields in qorhost's JSON lines by plain text search, not with a parser, and reads the
 * queue database through SQLite. The search relies on compact output: no space after a colon, and
 * "event" as the first field.
 */
#include "tests/qorhost/qorhost_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

#include "hostkit/sql_connection.h"
#include "hostkit/sql_statement.h"

namespace qorhosttest {

std::string JsonField(const std::string& line, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  size_t at = line.find(start);
  if (at == std::string::npos) return std::string();
  std::string value;
  for (at += start.size(); at < line.size() && line[at] != '"'; ++at) {
    // The character after a backslash is taken here, so an escaped quote joins the value and does
    // not end it.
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
    // Searching back from position 0 matches only at the line's start, and the closing quote keeps
    // "load" from matching "loaded".
    if (line.rfind("{\"event\":\"" + event + "\"", 0) == 0) found.push_back(line);
  }
  return found;
}

// Runs `sql` on the database and returns every row's columns joined by '|'.
std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  hostkit::SqlConnection db(path, 10000, hostkit::SqlConnection::Access::kReadOnly);
  std::string problem;
  EXPECT_TRUE(db.Open(&problem)) << problem;
  hostkit::SqlStatement statement(db.Handle(), sql);
  EXPECT_TRUE(statement.Prepared()) << sql;
  std::vector<std::string> rows;
  while (statement.Step() == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < statement.ColumnCount(); ++i) {
      // A column without a value adds empty text but keeps its separator, so a row of three
      // columns still has two bars.
      row += (i > 0 ? "|" : "") + statement.Column(i).value_or(std::string());
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace qorhosttest
