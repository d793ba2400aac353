// Shared setup of the store's tests: a fresh folder that stands for the Windows directory (the
// queue database is <dir>/AuditTranslate.db), a zero-filled store, direct access to the file, and
// the captured debug lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "store/audit_translate_db.h"
#include "tests/support/debug_capture.h"
#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace storetest {

using testsupport::QueueFile;
using testsupport::Row;
using testsupport::RowsOf;
using testsupport::Text;

// The store's two debug lines with `message` after the comma: code page 936 on Windows, UTF-8 on
// Linux.
inline std::string MasterLine(const std::string& message) {
  return std::string(platform::NarrowDebugText(
             "Sqlite\xca\xfd\xbe\xdd\xbf\xe2sqlite_master\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,",
             "Sqlite\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93sqlite_master\xe6\x93\x8d\xe4\xbd\x9c"
             "\xe5\xa4\xb1\xe8\xb4\xa5,")) +
         message;
}
inline std::string TableLine(const std::string& message) {
  return std::string(platform::NarrowDebugText(
             "Sqlite\xca\xfd\xbe\xdd\xbf\xe2"
             "auditTranslate\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,",
             "Sqlite\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93"
             "auditTranslate\xe6\x93\x8d\xe4\xbd\x9c\xe5\xa4\xb1\xe8\xb4\xa5,")) +
         message;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::ClearDebugLines(); }

  // FetchByType of a UTF-8 type, with `stop` as its stop; the Contents in UTF-8.
  std::vector<std::string> Fetch(const std::string& type, bool expected = true) {
    std::vector<platform::WideString> contents;
    EXPECT_EQ(store.FetchByType(testsupport::W(type).c_str(), contents, stop), expected);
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
  qorlog::CAuditTranslateDb store{};
  // The stop Fetch hands the store; null: none.
  const platform::StopToken* stop = nullptr;
};

}  // namespace storetest
