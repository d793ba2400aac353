// What a fetch reads, returns and deletes.
#include "store/store_text.h"
#include "tests/store/store_fixture.h"

namespace storetest {
namespace {

using Strings = std::vector<std::string>;

class FetchTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    queue.CreateTable();
  }
};

TEST_F(FetchTest, DrainsOneTypeFiftyRowsAtATime) {
  const auto rows = RowsOf("login", "g", 120);
  InsertAll(rows);
  const auto all = ContentsOf(rows);
  EXPECT_EQ(Fetch("login"), Strings(all.begin(), all.begin() + 50));
  EXPECT_EQ(queue.Count(), 70);
  EXPECT_EQ(Fetch("login"), Strings(all.begin() + 50, all.begin() + 100));
  EXPECT_EQ(Fetch("login"), Strings(all.begin() + 100, all.end()));
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_TRUE(Fetch("login").empty());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(FetchTest, OtherTypesStayEvenWhenTheyShareAGuidWithARowRead) {
  InsertAll({{"a1", "login", "L1"},
             {"b1", "Login", "other case"},
             {"b2", "login ", "trailing blank"},
             {"a2", "logout", "shares a Guid"},
             {"a2", "login", "L2"},
             {"b3", std::nullopt, "no type"}});
  EXPECT_EQ(Fetch("login"), (Strings{"L1", "L2"}));
  const auto left = queue.Rows();
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left[0].guid, "b1");
  EXPECT_EQ(left[1].guid, "b2");
  EXPECT_EQ(left[2].guid, "a2");
  EXPECT_EQ(left[2].content, "shares a Guid");
  EXPECT_EQ(left[3].guid, "b3");
}

TEST_F(FetchTest, TwoRowsWithOneGuidAreBothDeliveredAndGone) {
  InsertAll({{"same", "login", "first"}, {"same", "login", "second"}});
  EXPECT_EQ(Fetch("login"), (Strings{"first", "second"}));
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(store.DeleteByGuid(testsupport::W("same").c_str()), 0);
  EXPECT_EQ(store.DeleteByGuid(testsupport::W("never there").c_str()), 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(FetchTest, QuotesStayInsideTheirLiterals) {
  const Strings types = {"it's", "its", "it''s", "'", "", "x' or '1'='1", "x'; drop table t; --"};
  for (const auto& type : types) queue.Insert({"g:" + type, type, "c:" + type});
  queue.Insert({"other", "zzz", "never matched"});
  int left = static_cast<int>(types.size()) + 1;
  for (const auto& type : types) {
    EXPECT_EQ(Fetch(type), Strings{"c:" + type}) << type;
    EXPECT_EQ(queue.Count(), --left) << type;  // exactly its own row went
  }
  EXPECT_EQ(queue.Rows()[0].guid, "other");
  queue.Insert({"q'1", "t", "c"});
  queue.Insert({"q1", "t", "c"});
  EXPECT_EQ(store.DeleteByGuid(testsupport::W("q'1").c_str()), 0);
  EXPECT_EQ(queue.Count("Type = 't'"), 1);
}

TEST_F(FetchTest, NullGuidAndNullContentRowsAreDeliveredLikeAnyOther) {
  InsertAll({{std::nullopt, "login", "no guid"}, {"g1", "login", std::nullopt}});
  InsertAll(RowsOf("login", "r", 50));
  const auto fetched = Fetch("login");
  ASSERT_EQ(fetched.size(), 50u);
  EXPECT_EQ(fetched[0], "no guid");
  EXPECT_EQ(fetched[1], "");
  EXPECT_EQ(fetched[49], "r#47");
  EXPECT_EQ(Fetch("login"), (Strings{"r#48", "r#49"}));
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_TRUE(Lines().empty());
}

// Guids no SQL literal could name (a BLOB, a REAL, a text with a zero byte, NULL): each row is
// deleted by its rowid with the Guid read bound as it was, so it is delivered once and gone, and
// a plain Guid that reads like its leading part stays untouched by it.
TEST_F(FetchTest, GuidsNoLiteralCanNameAreDeliveredOnceAndGone) {
  const struct {
    const char* name;
    const char* guid;  // an SQL expression
  } cases[] = {
      {"BLOB", "x'6162'"},
      {"zero byte inside", "cast(x'610062' as text)"},
      {"zero byte first", "cast(x'0061' as text)"},
      {"BLOB of a zero byte", "x'00'"},
      {"zero bytes", "''"},
      {"REAL", "0.1"},
      {"NULL", "null"},
  };
  for (const auto& c : cases) {
    testsupport::ClearDebugLines();
    queue.Exec("delete from auditTranslate");
    queue.Exec(std::string("insert into auditTranslate values(") + c.guid + ", 'login', 'odd')");
    InsertAll({{"a", "login", "plain a"}, {"ab", "login", "plain ab"}});
    EXPECT_EQ(Fetch("login"), (Strings{"odd", "plain a", "plain ab"})) << c.name;
    EXPECT_EQ(Fetch("login"), Strings{}) << c.name;
    EXPECT_EQ(queue.Count(), 0) << c.name;
    EXPECT_TRUE(Lines().empty()) << c.name;
  }
}

// Rows that share a Guid are each read, deleted and delivered on their own: the 51st row, whose
// Guid repeats the 50th's, stays for the next fetch; so does a row passed over as too large.
TEST_F(FetchTest, RowsSharingAGuidAreEachDeliveredOnce) {
  auto rows = RowsOf("login", "r", 51);
  rows[50].guid = rows[49].guid;
  InsertAll(rows);
  const auto contents = ContentsOf(rows);
  EXPECT_EQ(Fetch("login"), Strings(contents.begin(), contents.begin() + 50));
  EXPECT_EQ(queue.Count(), 1);
  EXPECT_EQ(Fetch("login"), Strings{contents[50]});
  EXPECT_EQ(queue.Count(), 0);

  store.fetchByteBound = 100;
  InsertAll({{"same", "login", "small"}, {"same", "login", std::string(200, 'b')}});
  EXPECT_EQ(Fetch("login"), Strings{"small"});
  EXPECT_EQ(Fetch("login"), Strings{});
  ASSERT_EQ(queue.Rows().size(), 1u);
  EXPECT_EQ(queue.Rows()[0].content, std::string(200, 'b'));
  EXPECT_EQ(Lines().size(), 1u) << "the big row is reported once, when first seen";
}

// A row another consumer took between the read and its deletion is not delivered.
TEST_F(FetchTest, ARowTakenByAnotherConsumerIsNotDelivered) {
  InsertAll(RowsOf("login", "g", 3));
  queue.Close();
  struct TakingSink final : qorlog::CAuditRecordSink {
    explicit TakingSink(QueueFile& other) : other(other) {}
    void Deliver(const WCHAR* content) override {
      delivered.push_back(testsupport::U8(content));
      if (delivered.size() == 1) {
        other.Exec("delete from auditTranslate where Guid = 'g1'");
        other.Close();
      }
    }
    QueueFile& other;
    Strings delivered;
  } sink(queue);
  EXPECT_TRUE(store.FetchByType(testsupport::W("login").c_str(), sink));
  EXPECT_EQ(sink.delivered, (Strings{"g#0", "g#2"}));
  EXPECT_EQ(queue.Count(), 0);
}

// A file whose texts are UTF-16, with a lone surrogate in a Guid: no text form survives SQLite's
// conversion, but the Guid is bound as read, so the row is delivered once and gone.
TEST_F(FetchTest, LoneSurrogateGuidInAUtf16FileIsDeliveredOnce) {
  queue.Exec("drop table auditTranslate");
  queue.Close();
  std::remove(dir.DatabasePath().c_str());
  queue.Exec("pragma encoding='UTF-16le'");
  queue.CreateTable();
  // "1", a lone high surrogate, "2"; in UTF-16LE.
  queue.Exec("insert into auditTranslate values(cast(x'310000d83200' as text), 'login', 'lone')");
  InsertAll({{"1", "login", "plain"}});
  queue.Close();
  EXPECT_EQ(Fetch("login"), (Strings{"lone", "plain"}));
  EXPECT_EQ(Fetch("login"), Strings{});
  EXPECT_EQ(queue.Count(), 0);
}

// A writer's table without rowids is drained by Guid and Type literals, as before.
TEST_F(FetchTest, TableWithoutRowIdsIsDrainedByItsGuids) {
  queue.Exec("drop table auditTranslate");
  queue.Exec("create table auditTranslate(Guid primary key, Type, Content) without rowid");
  InsertAll(RowsOf("login", "g", 3));
  InsertAll({{"o", "other", "not read"}});
  queue.Close();
  EXPECT_EQ(Fetch("login"), ContentsOf(RowsOf("login", "g", 3)));
  EXPECT_EQ(Fetch("login"), Strings{});
  EXPECT_EQ(queue.Count(), 1);
}

// A writer's table may declare its Guid as a number. Each integer Guid is deleted by its own
// value, whatever the column's affinity, and a text Guid that reads like it stays.
TEST_F(FetchTest, IntegerGuidsAreReturnedAndDeletedLikeTexts) {
  for (const char* declared : {"integer", "numeric", "", "blob"}) {
    queue.Exec("drop table auditTranslate");
    queue.Exec(std::string("create table auditTranslate(Guid ") + declared + ", Type, Content)");
    queue.Exec(
        "insert into auditTranslate values(7, 'login', 'seven'), (-9223372036854775808, "
        "'login', 'smallest'), (8, 'other', 'eight of another type'), (7, 'other', 'seven "
        "of another type')");
    if (std::string(declared).empty() || std::string(declared) == "blob") {
      queue.Exec("insert into auditTranslate values('8', 'login', 'text eight')");
    }
    std::vector<std::string> expected{"seven", "smallest"};
    if (std::string(declared).empty() || std::string(declared) == "blob") {
      expected.push_back("text eight");
    }
    EXPECT_EQ(Fetch("login"), expected) << declared;
    EXPECT_EQ(queue.Count("Type = 'login'"), 0) << declared;
    EXPECT_EQ(queue.Count("Type = 'other'"), 2) << declared;
    EXPECT_EQ(Fetch("login"), Strings{}) << declared;
  }
  EXPECT_TRUE(Lines().empty());
}

// The bytes one fetch holds are bounded (lowered here through the store's field): a row larger
// than the bound by itself is passed over with a line and never stalls the rows behind it; rows
// that would take a fetch past the bound wait for the next fetch.
TEST_F(FetchTest, FetchHoldsABoundedNumberOfBytes) {
  store.fetchByteBound = 100;
  InsertAll({{"g1", "login", std::string(40, 'a')},
             {"g2", "login", std::string(200, 'b')},
             {"g3", "login", std::string(40, 'c')},
             {"g4", "login", std::string(40, 'd')},
             {"g5", "login", std::string(98, 'e')},
             {"g6", "login", std::string(99, 'f')}});
  const std::string over =
      "auditTranslate: a row of type 'login' passed over, its Guid and Content of 202 bytes "
      "exceed the 100 bytes one fetch may hold";
  const std::string justOver =
      "auditTranslate: a row of type 'login' passed over, its Guid and Content of 101 bytes "
      "exceed the 100 bytes one fetch may hold";
  EXPECT_EQ(Fetch("login"), (Strings{std::string(40, 'a'), std::string(40, 'c')}));
  EXPECT_EQ(Lines(), Strings{over});
  EXPECT_EQ(Fetch("login"), (Strings{std::string(40, 'd')}));
  EXPECT_EQ(Fetch("login"), (Strings{std::string(98, 'e')}));  // 100 bytes: at the bound
  EXPECT_EQ(Fetch("login"), Strings{});
  EXPECT_EQ(Lines(), (Strings{over, justOver})) << "each row passed over is reported once";
  const auto left = queue.Rows();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].guid, "g2");
  EXPECT_EQ(left[1].guid, "g6");
}

TEST_F(FetchTest, DefaultBoundIsSixteenMebibytes) {
  EXPECT_EQ(qorlog::CAuditTranslateDb::kDefaultFetchByteBound, 16u * 1024 * 1024);
  // Two rows of 9 MiB: one a fetch.
  const std::string big(9u << 20, 'x');
  InsertAll({{"g1", "login", big}, {"g2", "login", big}});
  EXPECT_EQ(Fetch("login").size(), 1u);
  EXPECT_EQ(Fetch("login").size(), 1u);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(FetchTest, SkippedGuidsDoNotCountAgainstTheFifty) {
  for (int i = 0; i < 10; ++i) queue.Exec("insert into auditTranslate values(x'01', 'login', 'b')");
  InsertAll(RowsOf("login", "r", 50));
  EXPECT_EQ(Fetch("login").size(), 50u);
  EXPECT_EQ(queue.Count(), 10);
}

TEST_F(FetchTest, ValuesOfEveryLengthRoundTripWhole) {
  const std::string chinese = "审计记录";
  const auto repeated = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  // Written in UTF-8; the rows hold them in the ANSI code page, as the other components write
  // them. A case that the code page in force cannot hold is left out (under Wine the Chinese ones
  // run in the pass under code page 936; the one outside the BMP only where the code page is
  // UTF-8).
  const struct {
    const char* name;
    std::string guid, type, content;
  } cases[] = {
      {"2047 units", "g1", "len", std::string(2047, 'a')},
      {"2048 units", "g2", "len", std::string(2048, 'b')},
      {"100000 units", "g3", "len", std::string(100000, 'c')},
      {"long Guid", std::string(300, 'G'), "len", "<r/>"},
      {"long type", "g4", std::string(200, 'T'), "<r/>"},
      {"Chinese", "标识" + std::string(150, 'x'), chinese + std::string(30, 't'),
       repeated(chinese, 30000)},
      {"outside the BMP", "g5", "len", repeated(chinese, 100) + "\xF0\x9F\x93\x9C"},
  };
  for (const auto& c : cases) {
    const auto guid = testsupport::Ansi(c.guid), type = testsupport::Ansi(c.type),
               content = testsupport::Ansi(c.content);
    if (!guid || !type || !content) continue;
    queue.Insert({*guid, *type, *content});
    EXPECT_EQ(Fetch(c.type), Strings{c.content}) << c.name;
    EXPECT_EQ(queue.Count(), 0) << c.name;
  }
}

TEST_F(FetchTest, EarlierEntriesOfTheListAreGone) {
  queue.Insert({"g1", "login", "fresh"});
  std::vector<platform::WideString> contents{testsupport::W("stale"), testsupport::W("older")};
  EXPECT_TRUE(store.FetchByType(testsupport::W("login").c_str(), contents));
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(testsupport::U8(contents[0]), "fresh");
  EXPECT_TRUE(store.FetchByType(testsupport::W("none").c_str(), contents));
  EXPECT_TRUE(contents.empty());
  contents.push_back(testsupport::W("stale"));
  EXPECT_TRUE(store.FetchByType(nullptr, contents));
  EXPECT_TRUE(contents.empty());
  EXPECT_EQ(store.DeleteByGuid(nullptr), -1);
}

// A line about a row names its type as the caller gave it, on both roads (by row id, by Guid):
// the characters the ANSI code page lacks as \uXXXX (1252 lacks 登录), where the type's ANSI
// form, which the row holds, has '?'.
class StoreTypeLineTest : public StoreTest, public testing::WithParamInterface<const char*> {};

TEST_P(StoreTypeLineTest, LineKeepsTheCharactersOfTheType) {
  const std::string type = "登录";
  std::string ansiType;
  ASSERT_TRUE(qorlog::storetext::ToAnsi(testsupport::W(type).c_str(), ansiType));
  queue.Exec(GetParam());
  queue.Insert({"g1", ansiType, "c1"});
  queue.Exec("update auditTranslate set Content = cast(x'3c613e003c2f613e' as text)");
  queue.Close();
  EXPECT_EQ(Fetch(type), Strings{});
  const auto held = testsupport::Ansi(type);
  const std::string shown = held ? *held : "\\u767B\\u5F55";
  EXPECT_EQ(Lines(), Strings{"auditTranslate: a row of type '" + shown +
                             "' left in the table, its Content holds a zero byte, where a record "
                             "would end"});
  EXPECT_EQ(queue.Count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, StoreTypeLineTest,
    testing::Values("create table auditTranslate(Guid, Type, Content)",
                    "create table auditTranslate(Guid primary key, Type, Content) without rowid"),
    [](const testing::TestParamInfo<const char*>& info) {
      return std::string(info.index == 0 ? "ByRowId" : "ByGuid");
    });

}  // namespace
}  // namespace storetest
