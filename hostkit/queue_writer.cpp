#include "hostkit/queue_writer.h"

#include <sqlite3.h>

#include <utility>

#include "contract/names.h"
#include "platform/ansi_path.h"
#include "platform/system_folder_path.h"

namespace hostkit {
namespace {

const std::string kFindTable = "select 1 from sqlite_master where name = ?";
const std::string kInsert =
    std::string("insert into ") + contract::kQueueTable + "(Guid, Type, Content) values(?, ?, ?)";

}  // namespace

QueueWriter::QueueWriter(std::string path, int busyTimeoutMs)
    : connection_(std::move(path), busyTimeoutMs) {}

bool QueueWriter::CreateTableIfMissing(std::string* problem) {
  if (!Exec("begin immediate", problem)) return false;
  int step;
  {
    SqlStatement find(Connection(), kFindTable);
    step = find.Bind(1, std::string(contract::kQueueTable)) ? find.Step() : find.Code();
  }
  bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
  if (!ok) *problem = Problem(std::string());
  if (ok && step == SQLITE_DONE) {
    ok = Exec(contract::kQueueTableCreation, problem) &&
         Exec(contract::kQueueTypeIndexCreation, problem);
  }
  if (ok) return Exec("commit", problem);
  sqlite3_exec(Connection(), "rollback", nullptr, nullptr, nullptr);
  return false;
}

bool QueueWriter::InsertAll(const std::vector<QueueRow>& rows, std::vector<int64_t>* ids,
                            std::string* problem) {
  SqlStatement insert(Connection(), kInsert);
  for (const QueueRow& row : rows) {
    const bool ok = insert.Bind(1, row.guid, row.blobGuid) &&
                    insert.Bind(2, row.type, row.blobType) &&
                    insert.Bind(3, row.content, row.blobContent) && insert.Step() == SQLITE_DONE;
    if (!ok) {
      *problem = Problem("cannot queue the records");
      return false;
    }
    ids->push_back(sqlite3_last_insert_rowid(Connection()));
    insert.Reset();
  }
  if (!insert.Prepared()) *problem = Problem("cannot queue the records");
  return insert.Prepared();
}

bool QueueWriter::Insert(const std::vector<QueueRow>& rows, std::vector<int64_t>* rowIds,
                         std::string* problem) {
  if (!Open(problem)) return false;
  // Inside the caller's transaction, when one is open; else in one of its own.
  const bool own = connection_.InAutocommit();
  if (own && !Exec("begin immediate", problem)) return false;
  std::vector<int64_t> ids;
  if (!InsertAll(rows, &ids, problem) || (own && !Exec("commit", problem))) {
    if (own) sqlite3_exec(Connection(), "rollback", nullptr, nullptr, nullptr);
    return false;
  }
  if (rowIds != nullptr) rowIds->insert(rowIds->end(), ids.begin(), ids.end());
  return true;
}

std::string QueueDatabasePath() {
  char ansiPath[platform::kAnsiPathBytes] = {};
  if (!platform::FormPathBesideSystemDirectory(contract::kQueueFileName, ansiPath)) {
    return std::string();
  }
  return platform::AnsiPathToUtf8(ansiPath);
}

}  // namespace hostkit
