#include "hostkit/queue_database_path.h"

#include "contract/names.h"
#include "platform/kernel.h"

namespace platform {

std::string QueueDatabasePath() {
  char system[260] = {};
  const uint32_t length = GetSystemDirectoryA(system, sizeof system);
  const std::string directory(system, length < sizeof system ? length : 0);
  const size_t cut = directory.find_last_of(kPathSeparator);
  return (cut == std::string::npos ? std::string() : directory.substr(0, cut + 1)) +
         contract::kQueueFileName;
}

}  // namespace platform
