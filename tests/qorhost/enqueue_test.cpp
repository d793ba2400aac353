// `qorhost enqueue`: rows in the module's queue table as the platform's other components write
// them, the file and the table created as the module creates them, and refusals that queue
// nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/qorhost/platform_arguments.h"
#include "tests/qorhost/qorhost_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace {

using qorhosttest::Events;
using qorhosttest::JsonField;
using qorhosttest::Qorhost;
using qorhosttest::Query;

// The module's creation statement, as SQLite keeps it in its schema (the keywords upper-cased).
const char kCreate[] =
    "CREATE TABLE auditTranslate(Guid varchar(128), Type varchar(60), Content varchar(2048))";
const char kCreateIndex[] = "CREATE INDEX auditTranslateType on auditTranslate(Type)";

class QorhostEnqueue : public ::testing::Test {
 protected:
  testsupport::ProcessResult Enqueue(std::vector<std::string> extra, const std::string& input) {
    std::vector<std::string> arguments{"enqueue", "--json", "--system-dir", temp.SystemDir()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Qorhost(qorhosttest::ForThisPlatform(arguments), input);
  }
  std::vector<std::string> Rows() {
    return Query(temp.DatabasePath(), "select Guid, Type, Content from auditTranslate");
  }
  testsupport::TempDir temp;
};

TEST_F(QorhostEnqueue, CreatesTheFileAndTableAsTheModuleDoesWithNewGuids) {
  const std::vector<std::string> records = {"<Audit><Type>A</Type><N>1</N></Audit>",
                                            "<Audit><Type>A</Type><N>2</N></Audit>",
                                            "<Audit><Type>A</Type><N>3</N></Audit>"};
  const auto result =
      Enqueue({"--type", "A", "-"}, records[0] + "\n\n" + records[1] + "\r\n" + records[2]);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Query(temp.DatabasePath(), "select sql from sqlite_master"),
            (std::vector<std::string>{kCreate, kCreateIndex}));
  const auto rows = Rows();
  const auto queued = Events(result.OutLines(), "queued");
  ASSERT_EQ(rows.size(), records.size());
  ASSERT_EQ(queued.size(), records.size());
  const std::regex guid(
      "\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string id = JsonField(queued[i], "guid");
    EXPECT_TRUE(std::regex_match(id, guid)) << id;
    EXPECT_EQ(rows[i], id + "|A|" + records[i]);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(JsonField(queued[j], "guid"), id);
  }
}

TEST_F(QorhostEnqueue, WritesGivenGuidsTypesAndTextsAsTheyAre) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string row;
  };
  const std::string file = temp.Path() + "/records.txt";
  std::ofstream(file) << "<Audit><Type>审计</Type><Text>日志 ' \"</Text></Audit>\n";
  const std::vector<Case> cases = {
      {{"--type", "A", "--guid", "it's-1", "-"},
       "<Audit><Type>A</Type></Audit>",
       "it's-1|A|<Audit><Type>A</Type></Audit>"},
      {{"--type", "审计", "--guid", "g2", file},
       "",
       "g2|审计|<Audit><Type>审计</Type><Text>日志 ' \"</Text></Audit>"},
      {{"--type", "A", "--guid", "g3", "--raw", "-"}, "not xml at all", "g3|A|not xml at all"},
      {{"--type", "A", "--guid", "g4", "-"},
       "<Audit><Type>B</Type></Audit>",
       "g4|A|<Audit><Type>B</Type></Audit>"},
      // A byte order mark opens the input, not the record.
      {{"--type", "A", "--guid", "g5", "-"},
       "\xEF\xBB\xBF<Audit><Type>A</Type></Audit>",
       "g5|A|<Audit><Type>A</Type></Audit>"},
      // The module takes rows whole up to its fetch's bound (16 MiB), far above a line's.
      {{"--type", "A", "--guid", "g6", "-"},
       "<a>" + std::string(100000, 'x') + "</a>",
       "g6|A|<a>" + std::string(100000, 'x') + "</a>"},
  };
  // The rows hold the texts in the ANSI code page; a case that it cannot hold is left out.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    const auto row = testsupport::Ansi(c.row);
    if (!row) continue;
    const auto result = Enqueue(c.arguments, c.input);
    EXPECT_EQ(result.status, 0) << c.row << result.err;
    expected.push_back(*row);
  }
  EXPECT_EQ(Rows(), expected);
}

TEST_F(QorhostEnqueue, AnExistingTableIsKeptAsItIs) {
  // Has a fourth column that the module's own table lacks: SQLite refuses an insert of three
  // values here unless it names their columns.
  const std::string create = "CREATE TABLE auditTranslate(Guid, Type, Content, Extra)";
  ASSERT_EQ(Enqueue({"--type", "A", "--guid", "first", "-"}, "<a/>").status, 0);
  // Drops the table that the first run created, and the row "first" with it, so that the test can
  // build its own in a new file.
  std::filesystem::remove(temp.DatabasePath());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(temp.DatabasePath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, (create + "; insert into auditTranslate values('old','A','x','e')").c_str(),
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  const auto result = Enqueue({"--type", "A", "--guid", "new", "-"}, "<a/>");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Query(temp.DatabasePath(), "select sql from sqlite_master"),
            std::vector<std::string>{create});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"old|A|x", "new|A|<a/>"}));
}

TEST_F(QorhostEnqueue, RefusalsQueueNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    std::string message;
    int status = 1;  // a refused input; 2 for a bad option value
  };
  const std::vector<Case> cases = {
      {{"--type", "A", "-"}, "not xml", "qorhost: standard input:1: record 1 is not XML"},
      {{"--type", "A", "-"}, "<a/>\n\n<b>unclosed\n", "standard input:3: record 2 is not XML"},
      {{"--type", "A", "-"},
       "<a/>\n<a>\xc3\x28</a>\n",
       "standard input:2: record 2 is not UTF-8 (byte 4)"},
      {{"--type", "A", "-"},
       "<a/>\n\n<a>\xED\xA0\x80</a>\n",
       "standard input:3: record 2 is not UTF-8 (byte 4)"},
      {{"--type", "A", "-"},
       "<a>\xC0\xAF</a>\n",
       "standard input:1: record 1 is not UTF-8 (byte 4)"},
      {{"--type", "A", "--raw", "-"},
       std::string((1 << 20) + 1, 'x'),
       "standard input:1: a line longer than 1048576 bytes"},
      {{"--type", "A", "--guid", "g", "-"}, "<a/>\n<b/>\n", "--guid names one record"},
      {{"--type", std::string(60, 't'), "-"}, "<a/>", "longer than 59 bytes", 2},
      {{"--type", "A", "--guid", std::string(128, 'g'), "-"}, "<a/>", "longer than 127 bytes", 2},
      {{"--type", "A", "-"}, "\n\n", "no record"},
      {{"--type", "A", temp.Path() + "/missing.txt"}, "", "missing.txt: cannot read it"},
      {{"--type", "A", temp.Path()}, "", temp.Path() + ": is a folder, not a file of records"},
  };
  for (const Case& c : cases) {
    const auto result = Enqueue(c.arguments, c.input);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(Events(result.OutLines(), "queued").empty()) << result.out;
    EXPECT_FALSE(std::filesystem::exists(temp.DatabasePath())) << c.message;
  }
}

// A character the ANSI code page cannot hold would reach the module as "?": refused, naming the
// line and the character, unless --accept-loss. (Linux's ANSI code page, UTF-8, holds them all.)
TEST_F(QorhostEnqueue, CharactersTheCodePageCannotHoldAreRefusedUnlessAccepted) {
  const std::string record = "<Audit><Type>A</Type><T>x\xE0\xB8\x81</T></Audit>";  // U+0E01
  const bool held = testsupport::Ansi(record).has_value();
  const auto refused = Enqueue({"--type", "A", "-"}, "<a/>\n" + record + "\n");
  if (held) {
    EXPECT_EQ(refused.status, 0) << refused.err;
    return;
  }
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("standard input:2: record 2 has U+0E01 (\xE0\xB8\x81), character 26, "
                             "which code page "),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(temp.DatabasePath()));
  const auto type = Enqueue({"--type", "\xE0\xB8\x81", "-"}, "<a/>");
  EXPECT_EQ(type.status, 2);
  EXPECT_NE(type.err.find("--type: U+0E01"), std::string::npos) << type.err;
  const auto accepted = Enqueue({"--type", "A", "--guid", "g", "--accept-loss", "-"}, record);
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(Rows(), std::vector<std::string>{"g|A|<Audit><Type>A</Type><T>x?</T></Audit>"});
}

TEST_F(QorhostEnqueue, AFileThatIsNoDatabaseIsNamedInTheMessage) {
  std::ofstream(temp.DatabasePath()) << "this is no SQLite database, and it is long enough\n";
  const auto result = Enqueue({"--type", "A", "-"}, "<a><Type>A</Type></a>");
  // Status 1, not the 2 of refused arguments or records: here the input is good and the database
  // fails.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "qorhost: " + temp.DatabasePath() + ": file is not a database\n");
}

// Another program holds the write lock: enqueue says that it waits and for how long at most,
// and queues once the lock is gone. (The test lets go as soon as the note has come.)
TEST_F(QorhostEnqueue, ALockedDatabaseIsWaitedForWithANote) {
  ASSERT_EQ(Enqueue({"--type", "A", "--guid", "first", "-"}, "<a/>").status, 0);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(temp.DatabasePath().c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
  testsupport::RunningProcess process(
      qorhosttest::ForThisPlatform({qorhosttest::kQorhost, "enqueue", "--json", "--system-dir",
                                    temp.SystemDir(), "--type", "A", "--guid", "second", "-"}),
      {{"QORHOOK_SYSTEM_DIR", ""}});
  ASSERT_TRUE(process.Write("<b><Type>A</Type></b>\n"));
  process.CloseInput();
  std::string note;
  const bool noted = process.ReadUntil("\"event\":\"waiting\"", &note);
  sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_TRUE(noted);
  EXPECT_EQ(JsonField(note, "database"), temp.DatabasePath());
  EXPECT_EQ(qorhosttest::JsonNumber(note, "limit_s"), 60);
  const auto result = process.Finish();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << "no progress drawn into a pipe: " << result.err;
  EXPECT_EQ(Rows(), (std::vector<std::string>{"first|A|<a/>", "second|A|<b><Type>A</Type></b>"}));
}

}  // namespace
