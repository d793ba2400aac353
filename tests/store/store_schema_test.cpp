// The stored road over the tables writers make: views and triggers, a row that cannot go, a
// column named like the row id, collations, a file the module may not write, values that are not
// what a record is. One table: each row lays out a writer's schema and rows, fetches the watched
// types pass after pass as the poller does (a fetch that failed ends its pass), and says what was
// delivered, what is left and which lines were written.
#include <sqlite3.h>

#include <filesystem>

#include "contract/names.h"
#include "tests/store/store_fixture.h"
#include "tests/support/fault_vfs.h"

namespace storetest {
namespace {

using Strings = std::vector<std::string>;
using testsupport::FaultVfs;

// This prefix starts the expected lines on the table. kRefused and CannotGo are built from it, and
// kRefused is initialised at start-up in the order of this file, so kTable has to stay above it.
const std::string kTable = "auditTranslate: ";
// One text for two expectations: the read-only rows of the table pass it to both MasterLine and
// TableLine, so each of those lines is expected once, however many passes run.
const std::string kReadOnly =
    "SQLITE_READONLY[8]: the queue file may not be written by this process: nothing is read, its "
    "rows stay queued";
const std::string kRefused = kTable +
                             "a deletion removed no row (a view or a trigger keeps them): the "
                             "queue's records stay queued, and the module reads the table no "
                             "further until it is loaded again";

// `why` is the whole tail of the line: the name of SQLite's code, its number and the message, as
// in "SQLITE_CONSTRAINT[19]: kept for audit" for a trigger's own RAISE text.
std::string CannotGo(const std::string& type, const std::string& guid, const std::string& why) {
  return kTable + "a row of type '" + type + "' with Guid '" + guid +
         "' left in the table, its deletion failed: " + why;
}

// The rows below fill this aggregate by position, so a new field belongs at the end, with a
// default. A row that sets `readOnly` has to spell out `later` as an empty string first.
struct WriterTable {
  const char* name;
  std::string schema;  // the writer's statements: tables, views, triggers, rows
  // The order matters: each pass fetches the types in this order, and `delivered` is compared in
  // order too.
  Strings watched;
  // Two or more passes also show that a row or table once reported is not reported again, since
  // `lines` covers the passes together.
  int passes;
  Strings delivered;
  Strings guidsLeft;  // as the table (or view) auditTranslate shows them; none when it is missing
  Strings lines;
  // Runs just before the second pass, so it has no effect in a row with `passes` set to 1.
  std::string later = "";  // the writer's statements after the first pass
  bool readOnly = false;   // the file may not be written by the module's process
};

// For the archive row, g1 is archived already, so its deletion fails and it stays. The first g4 is
// archived and delivered as c4a, which makes the second g4 break the unique Guid and stay. The row
// of type B behind them is still delivered, leaving c2, c4a, c3 delivered and g1, g4 in the table.
const WriterTable kTables[] = {
    {"a view whose INSTEAD OF trigger deletes from the renamed table",
     "create table queue_v2(Guid, Type, Content);"
     "create view auditTranslate as select Guid, Type, Content from queue_v2;"
     "create trigger gone instead of delete on auditTranslate begin "
     "delete from queue_v2 where Guid is old.Guid and Type is old.Type; end;"
     "insert into queue_v2 values('g1', 'A', 'c1'), ('g2', 'A', 'c2'), ('g3', 'B', 'c3')",
     {"A", "B"},
     2,
     {"c1", "c2", "c3"},
     {},
     {}},
    {"a view whose trigger keeps every row: refused once",
     "create table queue_v2(Guid, Type, Content);"
     "create view auditTranslate as select Guid, Type, Content from queue_v2;"
     "create trigger kept instead of delete on auditTranslate begin select 1; end;"
     "insert into queue_v2 values('g1', 'A', 'c1'), ('g2', 'B', 'c2')",
     {"A", "B"},
     3,
     {},
     {"g1", "g2"},
     {kRefused}},
    {"a view without a trigger: refused once",
     "create table queue_v2(Guid, Type, Content);"
     "create view auditTranslate as select Guid, Type, Content from queue_v2;"
     "insert into queue_v2 values('g1', 'A', 'c1')",
     {"A"},
     2,
     {},
     {"g1"},
     {kRefused}},
    {"a trigger that keeps a row with RAISE(IGNORE): refused once",
     "create table auditTranslate(Guid, Type, Content);"
     "create trigger kept before delete on auditTranslate begin select raise(ignore); end;"
     "insert into auditTranslate values('g1', 'A', 'c1'), ('g2', 'B', 'c2')",
     {"A", "B"},
     2,
     {},
     {"g1", "g2"},
     {kRefused}},
    {"an archive with a unique Guid, an archived and a repeated Guid, another type behind",
     "create table auditTranslate(Guid, Type, Content);"
     "create table archive(Guid unique, Content);"
     "create trigger archived after delete on auditTranslate begin "
     "insert into archive values(old.Guid, old.Content); end;"
     "insert into archive values('g1', 'sent before');"
     "insert into auditTranslate values('g1', 'A', 'c1'), ('g2', 'A', 'c2'), ('g4', 'A', 'c4a'),"
     "('g4', 'A', 'c4b'), ('g3', 'B', 'c3')",
     {"A", "B"},
     2,
     {"c2", "c4a", "c3"},
     {"g1", "g4"},
     {CannotGo("A", "g1", "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: archive.Guid"),
      CannotGo("A", "g4", "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: archive.Guid")}},
    {"a trigger that refuses one type with RAISE(ABORT)",
     "create table auditTranslate(Guid, Type, Content);"
     "create trigger refuse before delete on auditTranslate when old.Type = 'X' begin "
     "select raise(abort, 'kept for audit'); end;"
     "insert into auditTranslate values('x1', 'X', 'cx'), ('a1', 'A', 'ca'), ('x2', 'X', 'cy')",
     {"X", "A"},
     2,
     {"ca"},
     {"x1", "x2"},
     {CannotGo("X", "x1", "SQLITE_CONSTRAINT[19]: kept for audit"),
      CannotGo("X", "x2", "SQLITE_CONSTRAINT[19]: kept for audit")}},
    {"a column named rowid, its numbers unlike SQLite's, then like them after a drain",
     "create table auditTranslate(rowid integer, Guid, Type, Content);"
     "insert into auditTranslate values(5, 'g1', 'A', 'c1'), (6, 'g2', 'A', 'c2')",
     {"A"},
     2,
     {"c1", "c2", "c3", "c4"},
     {},
     {},
     "insert into auditTranslate values(1, 'g3', 'A', 'c3'), (2, 'g4', 'A', 'c4')"},
    {"columns named rowid, _rowid_ and oid: drained by Guid",
     "create table auditTranslate(rowid, _rowid_, oid, Guid, Type, Content);"
     "insert into auditTranslate values(9, 9, 9, 'g1', 'A', 'c1'), (9, 9, 9, 'g2', 'B', 'c2')",
     {"A"},
     1,
     {"c1"},
     {"g2"},
     {}},
    {"a NOCASE Type with its index: the types still compare exactly",
     "create table auditTranslate(Guid, Type varchar(60) collate nocase, Content);"
     "create index byType on auditTranslate(Type);"
     "insert into auditTranslate values('g1', 'a', 'lower'), ('g2', 'A', 'upper')",
     {"A"},
     2,
     {"upper"},
     {"g1"},
     {}},
    {"a missing table in a file the module may not write, several watched types",
     "create table other(Guid)",
     {"A", "B", "C"},
     2,
     {},
     {},
     {MasterLine(kReadOnly), TableLine(kReadOnly)},
     "",
     true},
    {"a WAL file with rows that the module may not write",
     "pragma journal_mode=wal;"
     "create table auditTranslate(Guid, Type, Content);"
     "insert into auditTranslate values('g1', 'A', 'c1')",
     {"A", "B"},
     2,
     {},
     {"g1"},
     {MasterLine(kReadOnly), TableLine(kReadOnly)},
     "",
     true},
    {"a Type stored as a BLOB",
     "create table auditTranslate(Guid, Type, Content);"
     "insert into auditTranslate values('g1', cast('A' as blob), 'c1'), ('g2', 'A', 'c2')",
     {"A"},
     2,
     {"c2"},
     {"g1"},
     {kTable +
      "a row left in the table, its Type 'A' is stored as a BLOB, not as text, and types compare "
      "as texts"}},
    {"a Content with a zero byte",
     "create table auditTranslate(Guid, Type, Content);"
     "insert into auditTranslate values('g1', 'A', cast(x'3c613e003c2f613e' as text)),"
     "('g2', 'A', 'c2')",
     {"A"},
     2,
     {"c2"},
     {"g1"},
     {kTable +
      "a row of type 'A' left in the table, its Content holds a zero byte, where a record would "
      "end"}},
};

class WriterTableTest : public StoreTest {
 protected:
  // The passes of the poller over the watched types; the records delivered, in UTF-8.
  Strings Passes(const WriterTable& table) {
    Strings delivered;
    for (int pass = 0; pass < table.passes; ++pass) {
      // The writer comes back between the first and the second pass, while no fault is armed, and
      // its connection is closed again before the next fetch.
      if (pass == 1 && !table.later.empty()) {
        queue.Exec(table.later);
        queue.Close();
      }
      // With this code FaultVfs does not fail an open for writing but turns it into one for
      // reading. A skip of 0 and a count of -1 apply that to every matching open of the pass. The
      // suffix is the queue file's own name, so names ending in "-wal" or "-journal" do not match.
      if (table.readOnly)
        faults.Arm(FaultVfs::Operation::Open, SQLITE_READONLY, 0, contract::kQueueFileName, -1);
      for (const std::string& type : table.watched) {
        std::vector<platform::WideString> contents;
        store.FetchByType(testsupport::W(type).c_str(), contents);
        // Records are taken over before the failure is looked at, so those handed out by a fetch
        // that then failed still count as delivered.
        for (const auto& content : contents) delivered.push_back(testsupport::U8(content));
        // Leaves the loop over the types only: with A, B, C watched and a failure at A, this pass
        // skips B and C, and the next pass starts at A again.
        if (store.fetchFailed) break;
      }
      // Without this, the writer's statements and the later look at the rows left would meet the
      // read-only opens as well.
      faults.Disarm();
    }
    return delivered;
  }

  // Its constructor makes the shim the default VFS, before the test body runs, so connections
  // opened there without naming a VFS go through it.
  FaultVfs faults;
};

// The rows share one fixture, so each starts from a new file, a new store and no captured lines.
// The checks are EXPECTs that print the row's name, so one failing row does not hide the others.
TEST_F(WriterTableTest, EachWritersTableDeliversWhatLeftItAndSaysWhatStays) {
  for (const WriterTable& table : kTables) {
    queue.Close();
    // The empty suffix is the database itself. Its companions go too, since SQLite could take a
    // leftover journal or WAL for part of the new database of the same name. Removing a file that
    // does not exist is no error.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::remove(dir.DatabasePath() + suffix);
    }
    queue.Exec(table.schema);
    // When the last connection to a WAL database closes, SQLite moves the WAL into the main file
    // and removes "-wal" and "-shm". The check after the passes relies on starting without them.
    queue.Close();
    // Drops what the store held from the row before. A table is refused until the module is loaded
    // again, and that must not carry over to the next schema.
    store = qorlog::CAuditTranslateDb{};
    testsupport::ClearDebugLines();

    EXPECT_EQ(Passes(table), table.delivered) << table.name;
    // Nothing was read: a WAL's files would have been made with the module's rights.
    if (table.readOnly) {
      // Has to come before the queue is opened again below: WAL mode is kept in the file, so the
      // test's own connection could make these files itself.
      EXPECT_FALSE(std::filesystem::exists(dir.DatabasePath() + "-wal")) << table.name;
      EXPECT_FALSE(std::filesystem::exists(dir.DatabasePath() + "-shm")) << table.name;
    }
    Strings left;
    // A missing table leaves `left` empty, the same as a drained one, which is what a row with no
    // `guidsLeft` expects.
    if (queue.SchemaOf(contract::kQueueTable)) {
      for (const Row& row : queue.Rows()) left.push_back(row.guid.value_or("NULL"));
    }
    EXPECT_EQ(left, table.guidsLeft) << table.name;
    // Compares the texts, their order and their number, so a line written again in a later pass
    // fails the row.
    EXPECT_EQ(Lines(), table.lines) << table.name;
  }
}

}  // namespace
}  // namespace storetest
