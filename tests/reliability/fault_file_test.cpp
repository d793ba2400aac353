// The module under faults of its queue database file: a lock held by another process past the
// busy time-out, the file deleted or replaced while the module runs, a corrupt page. Each test
// checks, besides its own expectations, the common ones of fault_fixture.h: nothing lost, second
// deliveries only after failed deletions, the host's thread served, and Unload returning while
// the fault is on. Input/output faults: fault_io_test.cpp.
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hostkit/running_process.h"
#include "tests/reliability/fault_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_runner.h"

namespace reliabilitytest {
namespace {

using testsupport::FaultVfs;

std::string FillerPath() {
  return (std::filesystem::path(hostkit::ExecutablePath()).parent_path() / QOR_QUEUE_FILLER)
      .string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(FaultTest, LockedByAnotherProcessPastTheBusyTimeOut) {
  // Every step passes at once and says a second went by, so that the 60000 ms are waited out
  // in 60 steps.
  testsupport::FakeClock clock;
  clock.stepTakesMs = 1000;
  clock.Drive(module.busy);
  Insert("locked", 3);
  testsupport::RunningProcess holder({FillerPath(), "lock", dir.DatabasePath()});
  ASSERT_TRUE(holder.ReadUntil("locked"));
  LoadAndRegister();
  ASSERT_TRUE(module.WaitForPasses(3));
  // Each attempt waited out the whole time-out, then gave up without touching a row.
  EXPECT_GE(clock.waitedMs.load(), 60000);
  EXPECT_TRUE(Delivered().empty());
  ExpectHostThreadServed();

  holder.CloseInput();
  EXPECT_EQ(holder.Finish().status, 0);
  EXPECT_TRUE(WaitUntilAllDelivered());
  EXPECT_TRUE(Left().empty());
  UnloadAndRecord();
  ExpectNoSecondDelivery();
}

TEST_F(FaultTest, UnloadWhileWaitingForAnotherProcessLock) {
  Insert("waiting", 3);
  testsupport::RunningProcess holder({FillerPath(), "lock", dir.DatabasePath()});
  ASSERT_TRUE(holder.ReadUntil("locked"));
  const int refusals = vfs.LockRefusals();
  LoadAndRegister();
  // The real 60000 ms busy time-out: the poller is inside it when Unload comes.
  ASSERT_TRUE(vfs.WaitForLockRefusals(refusals + 2, 60000));
  ExpectHostThreadServed();
  UnloadAndRecord();
  holder.CloseInput();
  EXPECT_EQ(holder.Finish().status, 0);
  EXPECT_TRUE(Delivered().empty());
  EXPECT_EQ(Left().size(), 3u);
}

TEST_F(FaultTest, FileDeletedWhileTheModuleRuns) {
  Insert("before", 3);
  LoadAndRegister();
  ASSERT_TRUE(WaitUntilAllDelivered());
  // Connections live only within one store call, so the file is free between them (Windows
  // refuses to delete a file that is open: try again after the next pass).
  std::error_code error;
  for (int pass = 0; !std::filesystem::remove(dir.DatabasePath(), error); ++pass) {
    ASSERT_LT(pass, 50) << error.message();
    ASSERT_TRUE(module.WaitForPasses(1));
  }
  ASSERT_TRUE(module.WaitForPasses(3));
  ExpectHostThreadServed();
  // The path stays resolved; whatever file a writer makes there next is read from.
  testsupport::QueueFile(dir.DatabasePath())
      .Exec(
          "create table if not exists auditTranslate(Guid varchar(128), Type varchar(60), "
          "Content varchar(2048))");
  Insert("after", 3);
  EXPECT_TRUE(WaitUntilAllDelivered());
  UnloadAndRecord();
  ExpectNothingLost();
  ExpectNoSecondDelivery();
}

TEST_F(FaultTest, FileReplacedByOneThatIsNotADatabase) {
  Insert("before", 2);
  LoadAndRegister();
  ASSERT_TRUE(WaitUntilAllDelivered());
  const std::string junk(8192, '\x5a');
  const std::string replacement = dir.Path() + "/replacement";
  WriteFile(replacement, junk);
  std::filesystem::rename(replacement, dir.DatabasePath());
  ASSERT_TRUE(module.WaitForPasses(3));
  ExpectHostThreadServed();
  EXPECT_EQ(ReadFile(dir.DatabasePath()), junk) << "the module wrote into a file not its own";
  UnloadAndRecord();

  // A database again: the next load reads from it.
  std::filesystem::remove(dir.DatabasePath());
  testsupport::QueueFile(dir.DatabasePath()).CreateTable();
  Insert("after", 2);
  InProcessModule again;
  Reload(again);
  ASSERT_TRUE(again.WaitForPasses(2));
  EXPECT_TRUE(Left().empty());
  again.Unload();
  ExpectNothingLost();
}

TEST_F(FaultTest, CorruptPage) {
  // Rows of about a quarter page each, so that the table spans many pages.
  {
    testsupport::QueueFile queue(dir.DatabasePath());
    queue.Exec("begin");
    for (int i = 0; i < 80; ++i) {
      const std::string id = "c-" + std::to_string(i);
      queue.Insert({id, type, RecordText(type, id) + std::string(1000, ' ')});
      inserted.push_back(id);
    }
    queue.Exec("commit");
  }
  std::string file = ReadFile(dir.DatabasePath());
  const size_t pageSize = 4096;
  ASSERT_GT(file.size(), 10 * pageSize);
  const size_t page = file.size() / pageSize - 2;  // a leaf near the end of the table
  const std::string original = file.substr(page * pageSize, pageSize);
  file.replace(page * pageSize, pageSize, std::string(pageSize, '\xff'));
  WriteFile(dir.DatabasePath(), file);

  LoadAndRegister();
  ASSERT_TRUE(module.WaitForPasses(3));
  ExpectHostThreadServed();
  UnloadAndRecord();
  // Put the page back: every row that was not delivered must still be there.
  file = ReadFile(dir.DatabasePath());
  file.replace(page * pageSize, pageSize, original);
  WriteFile(dir.DatabasePath(), file);
  ExpectNothingLost();
  ExpectNoSecondDelivery();
  testsupport::QueueFile queue(dir.DatabasePath());
  EXPECT_EQ(queue.Count(), static_cast<int>(Left().size()));
}

}  // namespace
}  // namespace reliabilitytest
