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
// by platform/queue_location.h).
inline constexpr const char* kQueueFileName = "AuditTranslate.db";
// Its one table.
inline constexpr const char* kQueueTable = "auditTranslate";
// The statement that creates that table when it is missing.
inline constexpr const char* kQueueTableCreation =
    "create table auditTranslate(Guid varchar(128), Type varchar(60), Content varchar(2048))";
// Made with the table, so that a fetch reads only the rows of its type.
inline constexpr const char* kQueueTypeIndexCreation =
    "create index if not exists auditTranslateType on auditTranslate(Type)";

}  // namespace contract
