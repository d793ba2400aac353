// The store's statements on the queue table, formed from the table's one spelling
// (contract/names.h). Values never enter them as text: every value is a bound parameter, or,
// on the road for tables without rowids, a literal made by store_text.h. No state; any thread.
#pragma once

#include "contract/names.h"

namespace qorlog {

namespace storesql {

// The table test of EnsureReady.
inline constexpr char kFindTable[] = "select * from sqlite_master where name='" QOR_QUEUE_TABLE "'";
// How the table is held: a table with rowids (the store names each row by it) or not.
inline constexpr char kTableKind[] =
    "select type, wr from pragma_table_list where schema='main' and name='" QOR_QUEUE_TABLE
    "' collate nocase";
// The rows of a type, with their values' types: nothing but the record headers is read.
inline constexpr char kSelectRowIds[] =
    "select rowid, typeof(Guid), typeof(Content) from " QOR_QUEUE_TABLE " where Type=?1";
inline constexpr char kSelectGuid[] = "select Guid from " QOR_QUEUE_TABLE " where rowid=?1";
// Deletes the row read, if it is still the row read, and gives its Content.
inline constexpr char kDeleteRow[] =
    "delete from " QOR_QUEUE_TABLE " where rowid=?1 and Guid is ?2 and Type=?3 returning Content";
// The heads of the statements of the literal road, a literal to follow.
inline constexpr char kSelectTypeHead[] = "select * from " QOR_QUEUE_TABLE " where Type=";
inline constexpr char kDeleteGuidHead[] = "delete from " QOR_QUEUE_TABLE " where Guid=";

}  // namespace storesql

}  // namespace qorlog
