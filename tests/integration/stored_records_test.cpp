// The stored road end to end, through the module's exports only: a row that another writer puts
// into the queue table reaches the callback of its type and leaves the table; a row of a type
// that nobody watches stays. The writer is another process (the sqlite3 command-line program,
// where the machine has it) or a second connection in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hostkit/child_process.h"
#include "platform/kernel.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/support/module_under_test.h"
#include "tests/support/process_runner.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace integrationtest {
namespace {

using testsupport::DeliveryLog;
using testsupport::Recorder;
using testsupport::U8;
using testsupport::W;

constexpr char kCreateTable[] =
    "create table if not exists auditTranslate(Guid varchar(128), Type varchar(60), "
    "Content varchar(2048))";

// A record text as the table holds it: in the ANSI code page. `wide` gets what the module
// delivers after its conversion back, which differs only where the code page cannot hold a
// character.
std::string AnsiRecord(const std::string& type, platform::WideString* wide) {
  const platform::WideString text = testsupport::WideRecordText(type, "审计 " + type);
  const int needed = platform::WideToAnsi(text.c_str(), -1, nullptr, 0);
  std::string ansi(static_cast<size_t>(needed), '\0');
  platform::WideToAnsi(text.c_str(), -1, &ansi[0], needed);
  ansi.resize(static_cast<size_t>(needed) - 1);
  const int units = platform::AnsiToWide(ansi.c_str(), -1, nullptr, 0);
  wide->assign(static_cast<size_t>(units), 0);
  platform::AnsiToWide(ansi.c_str(), -1, &(*wide)[0], units);
  wide->resize(static_cast<size_t>(units) - 1);
  return ansi;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

class StoredRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
    watched = AnsiRecord("watched", &watchedDelivered);
    unwatched = AnsiRecord("unwatched", &unwatchedDelivered);
  }

  // Loads the module with a handler for "watched" registered from within Load, and waits for
  // the first delivery: the poller's first pass fetches the row at once.
  void LoadAndReceive() {
    ASSERT_TRUE(module.Loaded());
    RegistrationOnOffer registration("watched", Recorder<1>);
    ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
    ASSERT_TRUE(DeliveryLog::Get().WaitForCount(1, std::chrono::minutes(1)));
    EXPECT_EQ(module.UnloadWithin(), 0);
    QorSE_Reset();
    module.Close();

    const auto deliveries = DeliveryLog::Get().Entries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(U8(deliveries[0].text), U8(watchedDelivered));
    testsupport::QueueFile queue(dir.DatabasePath());
    EXPECT_EQ(queue.Count("Guid = 'g-watched'"), 0) << "the delivered row left the table";
    const auto left = queue.Rows();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].guid, "g-unwatched");
    EXPECT_EQ(left[0].content, unwatched);
  }

  std::string InsertStatements() const {
    return "insert into auditTranslate values('g-watched', 'watched', " + Quoted(watched) +
           "); insert into auditTranslate values('g-unwatched', 'unwatched', " + Quoted(unwatched) +
           ");";
  }

  testsupport::TempDir dir;
  testsupport::ModuleUnderTest module;
  std::string watched, unwatched;
  platform::WideString watchedDelivered, unwatchedDelivered;
};

TEST_F(StoredRecordsTest, ARowInsertedByAnotherProcessReachesItsCallback) {
  const std::string program = hostkit::FindProgram("sqlite3");
  if (program.empty()) GTEST_SKIP() << "no sqlite3 program on this machine";
  hostkit::ChildProcess probe;
  std::string error;
  if (!probe.Start({program, "-version"}, {}, &error) || probe.Wait() != 0) {
    GTEST_SKIP() << "the sqlite3 program does not run here: " << error;
  }
  const testsupport::ProcessResult inserted = testsupport::RunProcess(
      {program, dir.DatabasePath(), std::string(kCreateTable) + "; " + InsertStatements()}, "");
  ASSERT_EQ(inserted.status, 0) << inserted.err;
  LoadAndReceive();
}

TEST_F(StoredRecordsTest, ARowInsertedThroughASecondConnectionReachesItsCallback) {
  {
    testsupport::QueueFile queue(dir.DatabasePath());
    queue.Exec(kCreateTable);
    queue.Exec(InsertStatements());
  }
  LoadAndReceive();
}

}  // namespace
}  // namespace integrationtest
