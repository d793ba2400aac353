// Where the module finds the queue database, for the hosts that fill or inspect it (the host
// simulator, the test kit, the benchmarks, the fuzzers): the path the module's store forms
// (platform/queue_location.h), in UTF-8, as SQLite and std::filesystem::u8path take it. Empty
// when no path can be formed (the platform writes one debug line saying why). Any thread.
#pragma once

#include <string>

namespace hostkit {

std::string QueueDatabasePath();

}  // namespace hostkit
