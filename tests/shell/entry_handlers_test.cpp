// The route handler and the live callback when memory runs out: each allocation of their way
// fails once in turn (testsupport::FailAllocations, one table row per allocation, until a row
// where none is left to fail). Whatever fails, they answer their plain results and raise nothing:
// OnRegHookLog gives 0 with no handler added, or a new identifier with exactly one; OnAuditEvent
// gives 0, each handler having had the record once or not at all. Afterwards the module works as
// before.
#include "shell/entry_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "registry/hook_log_proc_mgr.h"
#include "tests/support/failing_new.h"
#include "tests/support/record_text.h"
#include "tests/support/wide.h"

namespace {

using qorlog::CHookLogProcMgr;
using testsupport::FailAllocations;

// More allocations than either way makes: a row past them all ends each table.
constexpr size_t kMostAllocations = 1000;

// Callbacks that allocate nothing (they run under the seam, on its thread).
std::atomic<int> g_first{0};
std::atomic<int> g_second{0};
int QOR_CALL First(const WCHAR*) {
  ++g_first;
  return 0;
}
int QOR_CALL Second(const WCHAR*) {
  ++g_second;
  return 0;
}

size_t Handlers() { return CHookLogProcMgr::Instance()->SizeForTests(); }

TEST(EntryHandlersOutOfMemory, ARegistrationAddsOneHandlerOrNone) {
  int lastId = 0;
  size_t n = 1;
  for (;; ++n) {
    ASSERT_LT(n, kMostAllocations) << "the seam never stopped failing";
    // A type not watched yet each time, so that every row runs the whole way.
    const std::string type = "t" + std::to_string(n);
    const platform::WideString wide = testsupport::W(type);
    const platform::WideString record = testsupport::WideRecordText(type, "n");
    const size_t before = Handlers();
    int id = -1;
    bool failed = false;
    {
      const FailAllocations seam(n);
      EXPECT_NO_THROW(id = OnRegHookLog(wide.c_str(), First)) << "row " << n;
      failed = seam.Failed();
    }
    if (id == 0) {
      EXPECT_TRUE(failed) << "row " << n;
      EXPECT_EQ(Handlers(), before) << "row " << n;
    } else {
      EXPECT_GT(id, lastId) << "row " << n;
      EXPECT_EQ(Handlers(), before + 1) << "row " << n;
      lastId = id;
    }
    // The live road shows what was added: the record reaches the new handler alone, if any.
    const int got = g_first.load();
    EXPECT_EQ(OnAuditEvent(record.c_str(), nullptr), 0);
    EXPECT_EQ(g_first.load() - got, id == 0 ? 0 : 1) << "row " << n;
    if (!failed) break;
  }
  RecordProperty("allocations_on_the_way", static_cast<int>(n - 1));
  EXPECT_GT(n, 1u);  // the seam fired: the way has allocations
  EXPECT_GT(lastId, 0);
}

TEST(EntryHandlersOutOfMemory, ALiveRecordReachesEachHandlerOnceOrNot) {
  const platform::WideString type = testsupport::W("live");
  ASSERT_GT(OnRegHookLog(type.c_str(), First), 0);
  ASSERT_GT(OnRegHookLog(type.c_str(), Second), 0);
  const platform::WideString record = testsupport::WideRecordText("live", "r");
  size_t n = 1;
  for (;; ++n) {
    ASSERT_LT(n, kMostAllocations) << "the seam never stopped failing";
    const int first = g_first.load();
    const int second = g_second.load();
    int result = -1;
    bool failed = false;
    {
      const FailAllocations seam(n);
      EXPECT_NO_THROW(result = OnAuditEvent(record.c_str(), nullptr)) << "row " << n;
      failed = seam.Failed();
    }
    EXPECT_EQ(result, 0) << "row " << n;
    EXPECT_LE(g_first.load() - first, 1) << "row " << n;
    EXPECT_LE(g_second.load() - second, 1) << "row " << n;
    // Only a failure keeps the record from a handler (one whose document could not be made).
    if (!failed) {
      EXPECT_EQ(g_first.load() - first, 1);
      EXPECT_EQ(g_second.load() - second, 1);
    }
    if (!failed) break;
  }
  RecordProperty("allocations_on_the_way", static_cast<int>(n - 1));
  EXPECT_GT(n, 1u);  // the seam fired: the way has allocations
}

TEST(EntryHandlersOutOfMemory, ALiveRecordBeforeAnyRegistrationMakesTheRegistryOrNot) {
  // As right after the library is loaded: no registry yet, so the record's way makes it.
  size_t n = 1;
  for (;; ++n) {
    ASSERT_LT(n, kMostAllocations) << "the seam never stopped failing";
    CHookLogProcMgr::ReleaseAtUnload();
    const platform::WideString record = testsupport::WideRecordText("early", "r");
    int result = -1;
    bool failed = false;
    {
      const FailAllocations seam(n);
      EXPECT_NO_THROW(result = OnAuditEvent(record.c_str(), nullptr)) << "row " << n;
      failed = seam.Failed();
    }
    EXPECT_EQ(result, 0) << "row " << n;
    // Whatever failed, the next registration and record find a sound registry.
    const platform::WideString type = testsupport::W("early");
    const int got = g_first.load();
    EXPECT_EQ(OnRegHookLog(type.c_str(), First), 1) << "row " << n;
    EXPECT_EQ(OnAuditEvent(record.c_str(), nullptr), 0);
    EXPECT_EQ(g_first.load() - got, 1) << "row " << n;
    if (!failed) break;
  }
  RecordProperty("allocations_on_the_way", static_cast<int>(n - 1));
  EXPECT_GT(n, 1u);  // the seam fired: the way has allocations
  CHookLogProcMgr::ReleaseAtUnload();
}

}  // namespace
