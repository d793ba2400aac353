#include "bench/support/bench_queue.h"

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "contract/names.h"
#include "hostkit/environment.h"

namespace storebench {

BenchQueue::BenchQueue() {
  const auto base = std::filesystem::temp_directory_path() /
                    ("qorhook-bench-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(base / "system");
  folder = base.generic_string();
  file = folder + "/" + contract::kQueueFileName;
  platform::SetEnv("QORHOOK_SYSTEM_DIR", folder + "/system");
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
  sqlite3_exec(db, contract::kQueueTableCreation, nullptr, nullptr, nullptr);
}

BenchQueue::~BenchQueue() {
  sqlite3_close(db);
  platform::UnsetEnv("QORHOOK_SYSTEM_DIR");
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

void BenchQueue::Insert(const std::string& type, int count) { Insert(type, count, "t"); }

void BenchQueue::Insert(const std::string& type, int count, const std::string& itemType) {
  const std::string content =
      "<Audit><Type>" + itemType + "</Type><Body>" + std::string(260, 'x') + "</Body></Audit>";
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into auditTranslate values(?, ?, ?)", -1, &insert, nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string guid = type + "-" + std::to_string(serial++);
    sqlite3_bind_text(insert, 1, guid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

int BenchQueue::Count() {
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "select count(*) from auditTranslate", -1, &count, nullptr);
  const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
  sqlite3_finalize(count);
  return rows;
}

}  // namespace storebench
