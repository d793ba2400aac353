#include "store/store_sql.h"

namespace qorlog {

namespace storesql {

std::string SelectRowIds(const char* rowId) {
  return std::string("select ") + rowId +
         ", typeof(Guid), typeof(Content), typeof(Type) from " QOR_QUEUE_TABLE
         " where Type=?1 collate binary or Type=cast(?1 as blob)";
}

std::string SelectGuid(const char* rowId) {
  return std::string("select Guid from " QOR_QUEUE_TABLE " where ") + rowId + "=?1";
}

std::string DeleteRow(const char* rowId) {
  return std::string("delete from " QOR_QUEUE_TABLE " where ") + rowId +
         "=?1 and Guid is ?2 and Type=?3 collate binary returning Content";
}

std::string RowLeft(const char* rowId) {
  return std::string("select 1 from " QOR_QUEUE_TABLE " where ") + rowId + "=?1";
}

}  // namespace storesql

}  // namespace qorlog
