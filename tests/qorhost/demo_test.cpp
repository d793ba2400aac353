// `qorhost demo`: live and stored records of two types, each delivered once on its road, none
// lost, and the temporary folder and the queue database it created gone afterwards. The suite
// is SHARED_DB, so no queue database is there when the demo starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/qorhost/qorhost_process.h"

namespace {

using qorhosttest::Events;
using qorhosttest::JsonField;
using qorhosttest::JsonNumber;
using qorhosttest::Qorhost;

TEST(QorhostDemo, EveryRecordArrivesOnItsRoadAndNoneIsLost) {
  const auto result = Qorhost({"demo", "--json"});
  const auto lines = result.OutLines();
  ASSERT_EQ(Events(lines, "summary").size(), 1u) << result.out << result.err;
  const std::string summary = Events(lines, "summary")[0];
  const std::string folder = JsonField(Events(lines, "demo").at(0), "folder");
  EXPECT_FALSE(folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  // Outside the folder on Windows (the machine's one queue database): gone as well, since the
  // demo created it.
  const std::string database = JsonField(Events(lines, "demo").at(0), "database");
  EXPECT_FALSE(std::filesystem::exists(database)) << database;
  EXPECT_EQ(Events(lines, "registered").size(), 2u);

  std::map<std::pair<std::string, std::string>, int> delivered;
  for (const std::string& line : Events(lines, "delivery")) {
    ++delivered[{JsonField(line, "road"), JsonField(line, "type")}];
    EXPECT_NE(JsonField(line, "record").find("<Type>" + JsonField(line, "type") + "</Type>"),
              std::string::npos)
        << line;
  }
  EXPECT_EQ((delivered[{"live", "FileAudit"}]), 2);
  EXPECT_EQ((delivered[{"live", "ProcessAudit"}]), 1);
  EXPECT_EQ(JsonNumber(summary, "live"), 3);
  EXPECT_EQ(JsonNumber(summary, "lost"), 0) << summary;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ((delivered[{"stored", "FileAudit"}]), 2);
  EXPECT_EQ((delivered[{"stored", "ProcessAudit"}]), 2);
  EXPECT_EQ(JsonNumber(summary, "missing"), 0);
  EXPECT_EQ(JsonNumber(summary, "queue_rows_left"), 0);
  EXPECT_FALSE(Events(lines, "progress").empty());
}

}  // namespace
