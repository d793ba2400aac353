#include "store/queue_path.h"

#include "contract/names.h"

namespace qorlog {

bool FormQueueDatabasePath(char (&ansiPath)[kQueuePathBytes]) {
  return platform::FormPathBesideSystemDirectory(contract::kQueueFileName, ansiPath);
}

bool FormQueueDatabasePath(const WCHAR* systemDirectory, char (&ansiPath)[kQueuePathBytes]) {
  return platform::FormPathBesideSystemDirectory(systemDirectory, contract::kQueueFileName,
                                                 ansiPath);
}

}  // namespace qorlog
