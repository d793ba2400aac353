// Shared setup of the fault suite: the module in this process (short pauses), a queue table in a
// fresh folder, a fault-injecting VFS under every connection, one handler of a type of the test's
// own, and the checks that every fault must pass:
//   - nothing lost: every row put into the table was delivered or is still there;
//   - no record reached the handler twice (a row is delivered only once its deletion succeeded);
//   - the host's thread is still served: a registration returns and a live record reaches it;
//   - Unload returns (its time is recorded as the test property "unload_microseconds").
// One test thread; the module's threads only call the recorder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/reliability/in_process_module.h"
#include "tests/reliability/record_text.h"
#include "tests/support/debug_capture.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/queue_file.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"

namespace reliabilitytest {

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Rows "<prefix>-0" ... of the test's type, through a connection of the test's own.
  void Insert(const std::string& prefix, int count);
  // Loads the module and registers the test's handler (recorder 1).
  void LoadAndRegister();
  // After Unload: loads `again` and watches the test's type once more (recorder 3).
  void Reload(InProcessModule& again);
  // Deliveries to recorder 1, by record Id.
  std::map<std::string, int> Delivered();
  // Whole passes until every row inserted so far was delivered; false when 200 passes do not do.
  bool WaitUntilAllDelivered();
  // The Guids in the table now.
  std::set<std::string> Left();
  int FailedDeletions();

  void ExpectNothingLost();
  void ExpectNoSecondDelivery();
  void ExpectHostThreadServed();
  void UnloadAndRecord();

  std::string type;  // the test's own, so that handlers of earlier tests in the process stay out
  testsupport::FaultVfs vfs;  // first made, last gone: every connection is closed before it
  testsupport::TempDir dir;
  std::vector<std::string> inserted;
  InProcessModule module{1000};  // pauses of 1, 5 and 10 ms
};

}  // namespace reliabilitytest
