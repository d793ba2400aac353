// The names the module shares with the host and the platform's other components, spelled once:
// the route other plugins call to register a log handler, the live audit event, and the queue
// database that the platform's components fill and the module drains.
#pragma once

#include "contract/qor_abi.h"

namespace contract {

// The plugin framework's route answered by the module (a handler per record type).
inline constexpr const char* kRegHookLogRoute = "HookPlatform/RegHookLog";
// The message-queue event that carries live audit records.
inline constexpr const WCHAR* kAuditEventName = QOR_W("QOR_HOOK_HOOKPLATFORM_AUDIT_EVENT");

// The queue database's file, in the parent folder of the system directory (the path is formed
// by store/queue_path.h, and for hosts by hostkit/queue_writer.h).
inline constexpr const char* kQueueFileName = "AuditTranslate.db";

// The name of its one table, spelled here once: every statement on the table, here and in the
// store (store/store_sql.h), is formed from it, as literal text joined at compile time.
#define QOR_QUEUE_TABLE "auditTranslate"
inline constexpr const char* kQueueTable = QOR_QUEUE_TABLE;
// The statement that creates the table when it is missing.
inline constexpr const char* kQueueTableCreation =
    "create table " QOR_QUEUE_TABLE "(Guid varchar(128), Type varchar(60), Content varchar(2048))";
// Made with the table, so that a fetch reads only the rows of its type.
inline constexpr const char* kQueueTypeIndexCreation =
    "create index if not exists " QOR_QUEUE_TABLE "Type on " QOR_QUEUE_TABLE "(Type)";

}  // namespace contract
