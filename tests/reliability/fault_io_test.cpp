// The module under input/output faults of its queue database, made by the fault-injecting VFS:
// a directory that cannot be written, a full disk, write errors and read errors, each for good
// and one at a time at every point of a pass. Each test checks, besides its own expectations, the
// common ones of fault_fixture.h.
#include <sqlite3.h>

#include "contract/names.h"
#include "tests/reliability/fault_fixture.h"

namespace reliabilitytest {
namespace {

using testsupport::FaultVfs;

// Faults under which rows are read but their deletions fail: the rows stay, none is delivered
// while the fault lasts, and each arrives once when it goes.
struct DeletionFault {
  const char* name;
  FaultVfs::Operation operation;
  int code;
  const char* suffix;
};

class DeletionFaultTest : public FaultTest, public ::testing::WithParamInterface<DeletionFault> {};

TEST_P(DeletionFaultTest, RowsStayUndeliveredUntilTheFaultGoes) {
  const DeletionFault& fault = GetParam();
  Insert("stuck", 3);
  vfs.Arm(fault.operation, fault.code, 0, fault.suffix, -1);
  LoadAndRegister();
  ASSERT_TRUE(module.WaitForPasses(4));
  ExpectHostThreadServed();
  EXPECT_GT(vfs.Failed(), 0);
  // Read while the fault is still on (a read writes nothing), so the poller cannot drain first.
  EXPECT_EQ(Left(), (std::set<std::string>{"stuck-0", "stuck-1", "stuck-2"}));
  EXPECT_TRUE(Delivered().empty()) << "delivered before its row left the queue";
  // One line a failed pass: at most the passes counted (each at its pause) and the one under way.
  const int lines = FailedDeletions();
  EXPECT_GT(lines, 0);
  EXPECT_LE(lines, module.Passes() + 1) << "one line a failed pass";
  vfs.Disarm();

  ASSERT_TRUE(module.WaitForPasses(2));
  EXPECT_TRUE(Left().empty());
  vfs.Arm(fault.operation, fault.code, 0, fault.suffix, -1);
  UnloadAndRecord();
  vfs.Disarm();
  ExpectNothingLost();
  ExpectNoSecondDelivery();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeletionFaultTest,
    ::testing::Values(
        // What a folder without write permission gives: the file reads, no journal can be made.
        DeletionFault{"directory_not_writable", FaultVfs::Operation::Open, SQLITE_CANTOPEN,
                      "-journal"},
        DeletionFault{"disk_full", FaultVfs::Operation::Write, SQLITE_FULL, ""},
        DeletionFault{"write_errors", FaultVfs::Operation::Write, SQLITE_IOERR_WRITE, ""}),
    [](const ::testing::TestParamInfo<DeletionFault>& info) { return info.param.name; });

TEST_F(FaultTest, ReadErrorsLeaveTheRowsForALaterPass) {
  Insert("unread", 4);
  vfs.Arm(FaultVfs::Operation::Read, SQLITE_IOERR_READ, 0, contract::kQueueFileName, -1);
  LoadAndRegister();
  ASSERT_TRUE(module.WaitForPasses(3));
  ExpectHostThreadServed();
  EXPECT_TRUE(Delivered().empty());
  UnloadAndRecord();
  vfs.Disarm();
  EXPECT_EQ(Left().size(), 4u);

  InProcessModule again;
  Reload(again);
  EXPECT_TRUE(again.WaitForPasses(2));
  EXPECT_TRUE(Left().empty());
  again.Unload();
  ExpectNothingLost();
}

// One failed read or write at every point of a pass in turn: whatever the fetch or a deletion
// was doing, no row goes unread and none comes twice.
class IntermittentFaultTest : public FaultTest,
                              public ::testing::WithParamInterface<FaultVfs::Operation> {};

TEST_P(IntermittentFaultTest, OneFailureAtEachPoint) {
  const FaultVfs::Operation operation = GetParam();
  const int code = operation == FaultVfs::Operation::Read ? SQLITE_IOERR_READ : SQLITE_IOERR_WRITE;
  LoadAndRegister();
  for (int point = 0; point < 40; ++point) {
    vfs.Disarm();
    Insert("p" + std::to_string(point), 3);
    vfs.Arm(operation, code, point, "", 1);
    ASSERT_TRUE(module.WaitForPasses(2));
  }
  vfs.Disarm();
  ExpectHostThreadServed();
  EXPECT_TRUE(WaitUntilAllDelivered());
  ASSERT_TRUE(module.WaitForPasses(2));
  EXPECT_TRUE(Left().empty());
  UnloadAndRecord();
  ExpectNothingLost();
  ExpectNoSecondDelivery();
}

INSTANTIATE_TEST_SUITE_P(Faults, IntermittentFaultTest,
                         ::testing::Values(FaultVfs::Operation::Read, FaultVfs::Operation::Write),
                         [](const ::testing::TestParamInfo<FaultVfs::Operation>& info) {
                           return info.param == FaultVfs::Operation::Read ? "reads" : "writes";
                         });

}  // namespace
}  // namespace reliabilitytest
