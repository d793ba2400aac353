/*
 * Has the platform form the path in a zero-filled ANSI buffer, then converts that to UTF-8.
 */
#include "hostkit/queue_database_path.h"

#include "platform/ansi_path.h"
#include "platform/queue_location.h"

namespace hostkit {

std::string QueueDatabasePath() {
  char ansiPath[platform::kQueuePathBytes] = {};
  if (!platform::FormQueueDatabasePath(ansiPath)) return std::string();
  return platform::AnsiPathToUtf8(ansiPath);
}

}  // namespace hostkit
