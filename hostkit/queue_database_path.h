// Where the module finds the queue database, for the hosts that fill or inspect it (the host
// simulator, the tests, the benchmarks): the system directory the platform reports, cut after its
// last separator, then "AuditTranslate.db" (the bare name when the system directory is unknown or
// has no separator). In the ANSI code page, as the module builds it. Any thread.
#pragma once

#include <string>

namespace platform {

std::string QueueDatabasePath();

}  // namespace platform
