// Callbacks of a plugin built for MSVC's ABI (qor_msvc_plugin.dll, tests/guest/msvc_plugin.cpp),
// whose C++ exceptions are MSVC's structured exception 0xE06D7363, thrown by vcruntime140.dll.
// One that throws, on each road: the handler after it still gets the record, the thrower's
// destructors have run, the thrown object is destroyed as the plugin's own catch destroys it,
// and the process lives. Callbacks that rethrow, throw inside their catch or are __stdcall by
// mistake: on each road, every object made is destroyed once, after the thrower's locals, and the
// machine state around the call is kept. One that writes to address 0 still ends the process: that
// runs in a child process (this executable again, with QOR_GUEST_CHILD=1). So does a host whose
// queue takes that fault under its own __try/__except: the module stays usable there, and the
// call with a clean-up (platform/unwind_cleanup.h) runs its clean-up once when such a handler
// unwinds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "hostkit/dynamic_library.h"
#include "hostkit/environment.h"
#include "hostkit/plugin_module.h"
#include "hostkit/running_process.h"
#include "platform/unwind_cleanup.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/integration/host_registration.h"
#include "tests/platform/contained_call_probe_win32.h"
#include "tests/support/module_under_test.h"
#include "tests/support/process_runner.h"
#include "tests/support/queue_file.h"
#include "tests/support/record_text.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_dir.h"

namespace guesttest {
namespace {

using testsupport::DeliveryLog;
using testsupport::Recorder;

// The plugin's exports.
struct MsvcPlugin {
  hostkit::DynamicLibrary library;
  HookLogCallback throwing = nullptr;
  HookLogCallback nullWrite = nullptr;
  HookLogCallback rethrowing = nullptr;
  HookLogCallback throwsInCatch = nullptr;
  HookLogCallback stdcall = nullptr;  // __stdcall functions, handed over with a cast
  HookLogCallback stdcallThrowing = nullptr;
  const char*(__cdecl* events)() = nullptr;
  int(__cdecl* catchesItsOwn)() = nullptr;
  long(__cdecl* localsDestroyed)() = nullptr;
  long(__cdecl* thrownDestroyed)() = nullptr;
  void(__cdecl* resetCounts)() = nullptr;
  QorMQDispatcher dispatchCatchingAll = nullptr;  // the host's __try/__except around a callback
  long(__cdecl* dispatchFaults)() = nullptr;

  bool Open() {
    std::string error;
    if (!library.Open(hostkit::ModuleBesideExecutable("qor_msvc_plugin"), &error)) return false;
    throwing = library.Function<HookLogCallback>("MsvcThrowingCallback");
    nullWrite = library.Function<HookLogCallback>("MsvcNullWriteCallback");
    catchesItsOwn = library.Function<int(__cdecl*)()>("MsvcCatchesItsOwn");
    localsDestroyed = library.Function<long(__cdecl*)()>("MsvcLocalsDestroyed");
    thrownDestroyed = library.Function<long(__cdecl*)()>("MsvcThrownDestroyed");
    resetCounts = library.Function<void(__cdecl*)()>("MsvcResetCounts");
    rethrowing = library.Function<HookLogCallback>("MsvcRethrowingCallback");
    throwsInCatch = library.Function<HookLogCallback>("MsvcThrowsInCatchCallback");
    stdcall = library.Function<HookLogCallback>("_MsvcStdcallCallback@4");
    stdcallThrowing = library.Function<HookLogCallback>("_MsvcStdcallThrowingCallback@4");
    events = library.Function<const char*(__cdecl*)()>("MsvcEvents");
    dispatchCatchingAll = library.Function<QorMQDispatcher>("MsvcDispatchCatchingAll");
    dispatchFaults = library.Function<long(__cdecl*)()>("MsvcDispatchFaults");
    return dispatchCatchingAll && dispatchFaults && throwing && nullWrite && catchesItsOwn &&
           localsDestroyed && thrownDestroyed && resetCounts && rethrowing && throwsInCatch &&
           stdcall && stdcallThrowing && events;
  }
};

class MsvcCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.Open());
    QorMQ_Reset();
    QorSE_Reset();
    DeliveryLog::Get().Clear();
    // The reference: the plugin's own catch, and how many thrown objects it destroys.
    plugin.resetCounts();
    ASSERT_EQ(plugin.catchesItsOwn(), 7) << "MSVC's throw does not work in this process";
    EXPECT_EQ(plugin.localsDestroyed(), 1);
    thrownByOwnCatch = plugin.thrownDestroyed();
    EXPECT_GE(thrownByOwnCatch, 1);
    plugin.resetCounts();
    if (!IsChild()) {  // the parent's table is there already
      queue.CreateTable();
      queue.Close();
    }
  }
  static bool IsChild() { return hostkit::GetEnv("QOR_GUEST_CHILD") == "1"; }
  void TearDown() override { QorSE_Reset(); }

  // Load, with `callbacks` registered for `type` from within it.
  void LoadWith(std::vector<HookLogCallback> callbacks, const char* type = "msvc") {
    integrationtest::RegistrationOnOffer registration(type, std::move(callbacks));
    ASSERT_EQ(registration.During([&] { return module.load(0); }), 0);
  }

  // Each contained throw: two locals destroyed, the thrown object as the plugin's catch does.
  void ExpectContained(int throws) {
    EXPECT_EQ(plugin.localsDestroyed(), 2 * throws);
    EXPECT_EQ(plugin.thrownDestroyed(), thrownByOwnCatch * throws);
  }

  MsvcPlugin plugin;
  long thrownByOwnCatch = 0;
  testsupport::TempDir dir;
  testsupport::QueueFile queue{dir.DatabasePath()};
  testsupport::ModuleUnderTest module;
};

TEST_F(MsvcCallbackTest, AThrowOnTheLiveRoadIsContained) {
  LoadWith({plugin.throwing, Recorder<2>});
  for (int i = 0; i < 3; ++i) {
    const auto text = testsupport::WideRecordText("msvc", std::to_string(i));
    ASSERT_EQ(QorMQ_Publish(integrationtest::kEvent, text.c_str()), 1);
  }
  ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{2, 2, 2}));
  ExpectContained(3);
  EXPECT_EQ(module.unload(), 0);
}

TEST_F(MsvcCallbackTest, AThrowOnTheStoredRoadIsContained) {
  for (int i = 0; i < 3; ++i) {
    queue.Insert(
        {"g" + std::to_string(i), "msvc", testsupport::RecordText("msvc", std::to_string(i))});
  }
  queue.Close();
  LoadWith({plugin.throwing, Recorder<2>});
  ASSERT_TRUE(DeliveryLog::Get().WaitForCount(3, std::chrono::minutes(1)));
  EXPECT_EQ(module.unload(), 0);
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{2, 2, 2}));
  ExpectContained(3);
  EXPECT_EQ(queue.Count(), 0);
}

// The plugin's callbacks of other shapes, and the event log they leave: 'm' made, 'c' copied,
// 'd' destroyed, 'l' a local destroyed, 'r' a catch block entered.
// Each has a record type of its own: what a Load registered stays registered while the module is
// loaded.
struct ShapeCase {
  const char* type;
  const char* name;
  HookLogCallback MsvcPlugin::*callback;
  bool throws;
};
const ShapeCase kShapes[] = {
    {"msvc-throws", "throws", &MsvcPlugin::throwing, true},
    {"msvc-rethrows", "rethrows", &MsvcPlugin::rethrowing, true},
    {"msvc-throws-in-catch", "throws inside its catch", &MsvcPlugin::throwsInCatch, true},
    {"msvc-stdcall", "__stdcall, returns", &MsvcPlugin::stdcall, false},
    {"msvc-stdcall-throws", "__stdcall, throws", &MsvcPlugin::stdcallThrowing, true},
};

// Every object made (or copied) destroyed once; none before the thrower's locals.
void ExpectEachObjectDestroyedOnce(const std::string& events, bool throws) {
  const auto count = [&](char event) { return std::count(events.begin(), events.end(), event); };
  EXPECT_EQ(count('m') + count('c'), count('d')) << events;
  EXPECT_EQ(count('m') > 0, throws) << events;
  if (throws) {
    EXPECT_LT(events.find('l'), events.find('d')) << events;
  }
}

TEST_F(MsvcCallbackTest, EveryShapeOnTheLiveRoadLeavesTheRecordToTheNext) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    DeliveryLog::Get().Clear();
    plugin.resetCounts();
    LoadWith({plugin.*shape.callback, Recorder<2>}, shape.type);
    const auto text = testsupport::WideRecordText(shape.type, "live");
    ASSERT_EQ(QorMQ_Publish(integrationtest::kEvent, text.c_str()), 1);
    ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
    EXPECT_EQ(module.unload(), 0);
    EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{2}));
    ExpectEachObjectDestroyedOnce(plugin.events(), shape.throws);
  }
}

TEST_F(MsvcCallbackTest, EveryShapeOnTheStoredRoadLeavesTheRecordToTheNext) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    DeliveryLog::Get().Clear();
    plugin.resetCounts();
    queue.Insert({std::string("s-") + shape.type, shape.type,
                  testsupport::RecordText(shape.type, "stored")});
    queue.Close();
    LoadWith({plugin.*shape.callback, Recorder<2>}, shape.type);
    ASSERT_TRUE(DeliveryLog::Get().WaitForCount(1, std::chrono::minutes(1)));
    EXPECT_EQ(module.unload(), 0);
    EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{2}));
    ExpectEachObjectDestroyedOnce(plugin.events(), shape.throws);
    EXPECT_EQ(queue.Count(), 0);
  }
}

// The contained call itself, with MSVC's runtime doing the catch: the registers a call keeps,
// the stack pointer, fs:[0] and the direction flag as they were.
TEST_F(MsvcCallbackTest, EveryShapeKeepsTheMachineState) {
  for (const ShapeCase& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    plugin.resetCounts();
    const auto probed = platformtest::ProbeContainedCall(plugin.*shape.callback, L"probe");
    EXPECT_EQ(probed.returned, !shape.throws);
    EXPECT_TRUE(platformtest::KeptMachineState(probed));
    ExpectEachObjectDestroyedOnce(plugin.events(), shape.throws);
  }
}

// Run only as the child of the test below.
TEST_F(MsvcCallbackTest, ChildWritesToAddressZero) {
  if (!IsChild()) GTEST_SKIP() << "the child of the test below";
  LoadWith({plugin.nullWrite, Recorder<2>});
  const auto text = testsupport::WideRecordText("msvc", "fault");
  ASSERT_EQ(QorMQ_Publish(integrationtest::kEvent, text.c_str()), 1);
  QorMQ_WaitIdle(60000);
  std::printf("the process lived\n");
  module.unload();
}

TEST_F(MsvcCallbackTest, AWriteToAddressZeroStillEndsTheProcess) {
  const testsupport::ProcessResult child = testsupport::RunProcess(
      {hostkit::ExecutablePath(), "--gtest_filter=MsvcCallbackTest.ChildWritesToAddressZero"}, "",
      {{"QOR_GUEST_CHILD", "1"}});
  EXPECT_EQ(child.out.find("the process lived"), std::string::npos) << child.out;
  // Neither a pass (0) nor a failed test (1): the access violation's own status.
  EXPECT_NE(child.status, 0) << child.out;
  EXPECT_NE(child.status, 1) << child.out;
  RecordProperty("child_status", child.status);
}

// Run only as the child of the test below.
TEST_F(MsvcCallbackTest, ChildTakesAFaultUnderTheHostsHandler) {
  if (!IsChild()) GTEST_SKIP() << "the child of the test below";
  QorMQ_SetDispatcher(plugin.dispatchCatchingAll);
  LoadWith({plugin.nullWrite, Recorder<2>});
  const auto fault = testsupport::WideRecordText("msvc", "fault");
  ASSERT_EQ(QorMQ_Publish(integrationtest::kEvent, fault.c_str()), 1);
  ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
  EXPECT_EQ(plugin.dispatchFaults(), 1);
  // The test's thread is not the dispatcher thread that faulted.
  EXPECT_EQ(module.UnloadWithin(), 0);

  DeliveryLog::Get().Clear();
  LoadWith({Recorder<3>}, "msvc-after");
  const auto after = testsupport::WideRecordText("msvc-after", "live");
  ASSERT_EQ(QorMQ_Publish(integrationtest::kEvent, after.c_str()), 1);
  ASSERT_EQ(QorMQ_WaitIdle(60000), 1);
  EXPECT_EQ(DeliveryLog::Get().Order(), (std::vector<int>{3}));
  EXPECT_EQ(module.UnloadWithin(), 0);
  QorMQ_Reset();
  if (!::testing::Test::HasFailure()) std::printf("the module stayed usable\n");
}

TEST_F(MsvcCallbackTest, AFaultTakenByTheHostsHandlerLeavesTheModuleUsable) {
  const testsupport::ProcessResult child = testsupport::RunProcess(
      {hostkit::ExecutablePath(),
       "--gtest_filter=MsvcCallbackTest.ChildTakesAFaultUnderTheHostsHandler"},
      "", {{"QOR_GUEST_CHILD", "1"}});
  EXPECT_EQ(child.status, 0) << child.out << child.err;
  EXPECT_NE(child.out.find("the module stayed usable"), std::string::npos) << child.out;
}

// The call with a clean-up, called as the queue calls a subscriber, under the host's handler.
struct CleanupProbe {
  HookLogCallback fault = nullptr;  // the plugin's write to address 0, or none
  int bodies = 0;
  int cleanups = 0;
};

void* ChainHead() {
  void* head = nullptr;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head) : : "memory");
  return head;
}

void ProbeBody(void* context) {
  auto& probe = *static_cast<CleanupProbe*>(context);
  ++probe.bodies;
  if (probe.fault != nullptr) probe.fault(L"fault");
}

void ProbeCleanup(void* context) {
  auto& probe = *static_cast<CleanupProbe*>(context);
  ++probe.cleanups;
}

int QOR_CALL CallProbeWithCleanup(const WCHAR* /*payload*/, void* context) {
  platform::CallWithUnwindCleanup(&ProbeBody, context, &ProbeCleanup, context);
  return 0;
}

TEST_F(MsvcCallbackTest, TheCleanupRunsOnceWhetherTheCallReturnsOrIsUnwound) {
  for (const bool fault : {false, true}) {
    SCOPED_TRACE(fault ? "unwound by the host's handler" : "returns");
    CleanupProbe probe;
    probe.fault = fault ? plugin.nullWrite : nullptr;
    plugin.resetCounts();
    void* const before = ChainHead();
    EXPECT_EQ(plugin.dispatchCatchingAll(&CallProbeWithCleanup, L"probe", &probe), fault ? -1 : 0);
    EXPECT_EQ(plugin.dispatchFaults(), fault ? 1 : 0);
    EXPECT_EQ(ChainHead(), before);
    EXPECT_EQ(probe.bodies, 1);
    EXPECT_EQ(probe.cleanups, 1);
  }
}

}  // namespace
}  // namespace guesttest
