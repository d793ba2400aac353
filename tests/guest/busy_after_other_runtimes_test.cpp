// The module linked into a program that imports a plugin built with the shared MinGW-w64
// runtime (neighbour_plugin.cpp), so that libgcc_s_dw2-1.dll and libstdc++-6.dll are in the
// process before the program's own start-up code registers its unwind tables; the program takes
// the module's own mend for that (qor_own_unwinder). With a pace of its own, the module's store
// waits out its whole busy time-out on a file that another connection holds locked, and the
// failure that the SQLite layer throws and the store catches must end as it does alone
// (FaultTest.LockedByAnotherProcessPastTheBusyTimeOut in the reliability suite).
#include "tests/reliability/fault_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/lock_holder.h"

extern "C" __declspec(dllimport) int NeighbourThrowsAndCatches();

namespace reliabilitytest {
namespace {

TEST_F(FaultTest, LockedPastTheBusyTimeOutAfterOtherRuntimes) {
  ASSERT_EQ(NeighbourThrowsAndCatches(), 1);
  // Every step passes at once and says a second went by: 60 steps for the 60000 ms.
  testsupport::FakeClock clock;
  clock.stepTakesMs = 1000;
  clock.Drive(module.busy);
  Insert("locked", 3);
  {
    testsupport::LockHolder holder(dir.DatabasePath());
    LoadAndRegister();
    ASSERT_TRUE(module.WaitForPasses(3));
    EXPECT_GE(clock.waitedMs.load(), 60000);
    EXPECT_TRUE(Delivered().empty());
    ExpectHostThreadServed();
  }
  EXPECT_TRUE(WaitUntilAllDelivered());
  EXPECT_TRUE(Left().empty());
  UnloadAndRecord();
  ExpectNoSecondDelivery();
}

}  // namespace
}  // namespace reliabilitytest
