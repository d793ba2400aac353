// Until the queue store lands, the poller finds nothing queued.
#include "auditqueue/poller.h"

void FetchQueuedRecords(CLogTypeWatcher&, const platform::WideString&,
                        std::vector<platform::WideString>& contents) {
  contents.clear();
}
