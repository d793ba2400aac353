// Shared setup of the store's tests: a fresh folder that stands for the Windows directory (the
// queue database is <dir>/AuditTranslate.db), a zero-filled store, direct access to the file, and
// the captured debug lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auditqueue/audit_translate_db.h"
#include "tests/support/debug_capture.h"
#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace storetest {

using testsupport::QueueFile;
using testsupport::Row;
using testsupport::RowsOf;
using testsupport::Text;

// The store's two debug lines (code page 936) with `message` after the comma.
inline std::string MasterLine(const std::string& message) {
  return "Sqlite\xca\xfd\xbe\xdd\xbf\xe2sqlite_master\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc," + message;
}
inline std::string TableLine(const std::string& message) {
  return "Sqlite\xca\xfd\xbe\xdd\xbf\xe2"
         "auditTranslate\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc," +
         message;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ClearDebugLines(); }

  // FetchByType of a UTF-8 type; the Contents in UTF-8.
  std::vector<std::string> Fetch(const std::string& type, bool expected = true) {
    std::vector<platform::WideString> contents;
    EXPECT_EQ(store.FetchByType(testsupport::W(type).c_str(), contents), expected);
    std::vector<std::string> utf8;
    for (const auto& content : contents) utf8.push_back(testsupport::U8(content));
    return utf8;
  }
  void InsertAll(const std::vector<Row>& rows) { queue.InsertAll(rows); }
  static std::vector<std::string> ContentsOf(const std::vector<Row>& rows) {
    std::vector<std::string> contents;
    for (const Row& row : rows) contents.push_back(row.content.value_or(""));
    return contents;
  }
  std::vector<std::string> Lines() const { return testsupport::CapturedNarrowLines(); }

  testsupport::TempDir dir;
  QueueFile queue{dir.DatabasePath()};
  CAuditTranslateDb store{};
};

}  // namespace storetest
