#include "hostkit/queue_database_path.h"

#include "platform/ansi_path.h"
#include "platform/queue_location.h"

namespace platform {

std::string QueueDatabasePath() {
  char ansiPath[kQueuePathBytes] = {};
  if (!FormQueueDatabasePath(ansiPath)) return std::string();
  return AnsiPathToUtf8(ansiPath);
}

}  // namespace platform
