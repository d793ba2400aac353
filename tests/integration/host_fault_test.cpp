// A fault raised inside one of the host's libraries while Load calls it (Init, MQHookEvent, the
// route's slot) and caught by the host's own handler: the handler resumes the host past the
// module's frames without unwinding them, as SEH unwinding through GCC's frames does on Windows
// (longjmp here, on both targets). No lock of the module's is held across such a call, so the
// next Unload and Load return within their bound, and work.
#include <gtest/gtest.h>

#include <csetjmp>

#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/module_under_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace integrationtest {
namespace {

using testsupport::ModuleUnderTest;

std::jmp_buf g_hostHandler;

// The host's handler: back to where the host called Load, skipping every frame in between.
[[noreturn]] void Raise() { std::longjmp(g_hostHandler, 1); }

void QOR_CALL RaiseInQueue(int call, void* context) {
  if (call == *static_cast<const int*>(context)) Raise();
}

void QOR_CALL RaiseInRoute(const char* /*route*/, void* /*context*/) { Raise(); }

// Load, which the fault ends; false when Load returned instead.
bool LoadEndedByFault(ModuleUnderTest& module) {
  if (setjmp(g_hostHandler) != 0) return true;
  module.load(0);
  return false;
}

int LiveSubscriptions() {
  QorMQStats stats{};
  QorMQ_GetStats(&stats);
  return stats.liveSubscriptions;
}

TEST(HostFaultTest, AFaultInAHostLibraryDuringLoadLeavesUnloadAndLoadWorking) {
  struct Case {
    const char* name;
    int queueCall;  // 0: the route's slot
  };
  testsupport::TempDir dir;  // the queue file's folder
  for (const Case& c : {Case{"Init", QorMQ_CallInit}, Case{"MQHookEvent", QorMQ_CallHook},
                        Case{"the route's slot", 0}}) {
    SCOPED_TRACE(c.name);
    QorMQ_Reset();
    QorSE_Reset();
    ModuleUnderTest module;
    ASSERT_TRUE(module.Loaded());
    if (c.queueCall != 0) {
      QorMQ_SetCallObserver(RaiseInQueue, const_cast<int*>(&c.queueCall));
    } else {
      QorSE_SetRouteObserver(RaiseInRoute, nullptr);
    }
    EXPECT_TRUE(LoadEndedByFault(module));
    QorMQ_SetCallObserver(nullptr, nullptr);
    QorSE_SetRouteObserver(nullptr, nullptr);

    EXPECT_EQ(module.UnloadWithin(), 0);
    EXPECT_EQ(testsupport::CallWithin(ModuleUnderTest::UnloadBound(), "Load",
                                      [&] { return module.load(0); }),
              0);
    EXPECT_EQ(LiveSubscriptions(), 1);
    EXPECT_EQ(QorSE_RouteCount(), 1);
    EXPECT_EQ(module.UnloadWithin(), 0);
    EXPECT_EQ(LiveSubscriptions(), 0);
    QorSE_Reset();
    module.Close();
  }
}

}  // namespace
}  // namespace integrationtest
