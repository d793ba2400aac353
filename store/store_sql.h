// The store's statements on the queue table, formed from the table's one spelling
// (contract/names.h). Values never enter them as text: every value is a bound parameter (the one
// exception, DeleteByGuid, quotes its Guid as a literal, store_text.h). Types compare exactly,
// letter case included, whatever collation the writer declared for Type (`collate binary`).
// The row-id statements are formed with the name that reaches SQLite's own row id, one of three
// fixed words (store_table.h). No state; any thread.
#pragma once

#include <string>

#include "contract/names.h"

namespace qorlog {

namespace storesql {

// The table test of EnsureReady.
inline constexpr char kFindTable[] = "select * from sqlite_master where name='" QOR_QUEUE_TABLE "'";
// The file's schema version, from its header: it changes with every change of the schema.
inline constexpr char kSchemaVersion[] = "pragma schema_version";
// How the table is held: a table with rowids, a table without, or a view.
inline constexpr char kTableKind[] =
    "select type, wr from pragma_table_list where schema='main' and name='" QOR_QUEUE_TABLE
    "' collate nocase";
inline constexpr char kColumnNames[] = "select name from pragma_table_info('" QOR_QUEUE_TABLE "')";
// An index, not partial, whose first column is Type in binary collation.
inline constexpr char kTypeIndex[] =
    "select 1 from pragma_index_list('" QOR_QUEUE_TABLE
    "') il join pragma_index_xinfo(il.name) ix where il.partial=0 and ix.seqno=0 and ix.key=1 "
    "and ix.name='Type' collate nocase and ix.coll='binary' collate nocase";

// The values of Type queued, each once: where an index serves, the value after ?1 (one seek,
// the statement run again from each value to the next, from the least of all, minus infinity);
// where none does, every value by one scan of the table.
inline constexpr char kNextType[] = "select Type, typeof(Type) from " QOR_QUEUE_TABLE
                                    " where Type collate binary > ?1 order by Type collate binary "
                                    "limit 1";
inline constexpr char kTypesByScan[] =
    "select distinct Type collate binary, typeof(Type) from " QOR_QUEUE_TABLE
    " where Type is not null";

// A fetch's transaction for one row.
inline constexpr char kBegin[] = "begin immediate";
inline constexpr char kCommit[] = "commit";
inline constexpr char kRollback[] = "rollback";

// The rows of a type (?1), with their values' types: nothing but the record headers is read. A
// row whose Type holds the same bytes as a BLOB comes too, to be reported.
std::string SelectRowIds(const char* rowId);
// The Guid of one row (?1).
std::string SelectGuid(const char* rowId);
// Deletes the row read (?1), if it still holds the Guid (?2) and the Type (?3) read, and gives its
// Content.
std::string DeleteRow(const char* rowId);
// Whether the row (?1) is still in the table.
std::string RowLeft(const char* rowId);

// The road for a view, a table without row ids, or one whose every row-id name is a column:
// the rows of a type (?1) with their Guids and sizes; the deletion of the rows of a Guid (?1)
// and a Type (?2), giving their Contents; and how many such rows are left.
inline constexpr char kSelectByType[] = "select Guid, typeof(Type), Content from " QOR_QUEUE_TABLE
                                        " where Type=?1 collate binary or Type=cast(?1 as blob)";
inline constexpr char kDeleteByGuid[] =
    "delete from " QOR_QUEUE_TABLE " where Guid is ?1 and Type=?2 collate binary returning Content";
inline constexpr char kCountByGuid[] =
    "select count(*) from " QOR_QUEUE_TABLE " where Guid is ?1 and Type=?2 collate binary";

// DeleteByGuid's statement, the Guid's literal to follow.
inline constexpr char kDeleteGuidHead[] = "delete from " QOR_QUEUE_TABLE " where Guid=";

}  // namespace storesql

}  // namespace qorlog
