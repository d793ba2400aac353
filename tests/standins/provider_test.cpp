// The provider stand-in: the PluginLink table, route registration through slot 6, calls of the
// recorded handler, and Reset.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "contract/closed_libraries.h"
#include "contract/names.h"
#include "standins/provider/provider_control.h"
#include "tests/support/wide.h"

namespace {

using testsupport::U8;

const char* const kRoute = contract::kRegHookLogRoute;

int QOR_CALL Callback(const WCHAR*) { return 0; }

// Handlers that answer differently and record what they were given.
std::string g_lastType;
HookLogCallback g_lastCallback = nullptr;
int QOR_CALL FirstHandler(const WCHAR* type, HookLogCallback callback) {
  g_lastType = U8(type);
  g_lastCallback = callback;
  return 11;
}
// Touches no globals, unlike FirstHandler, so this handler and the next can run on several threads
// at once.
int QOR_CALL SecondHandler(const WCHAR*, HookLogCallback) { return 22; }
int QOR_CALL ThirdHandler(const WCHAR*, HookLogCallback) { return 33; }

// Registers the way a plugin does: it takes the untyped entry from the table, casts it to its real
// signature and calls it. The slot's own answer is passed on, 0 for a refused registration.
int RegisterRoute(const char* route, RegHookLogHandler handler) {
  auto slot = reinterpret_cast<RegisterRouteFn>((*g_VelkarPluginLink)[kPluginLinkRegisterRoute]);
  return slot(route, handler);
}

// Routes live in the provider for the whole process, so they are cleared before and after each
// test.
class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { QorSE_Reset(); }
  void TearDown() override { QorSE_Reset(); }
};

TEST_F(ProviderTest, TableHasOnlyTheRouteSlot) {
  // Stops the test here if there is no table, because the loop reads through the pointer.
  ASSERT_NE(g_VelkarPluginLink, nullptr);
  for (int slot = 0; slot < kPluginLinkSlots; ++slot) {
    // An entry must be set exactly when its index is the route slot, so a missing route entry
    // fails as well as an extra one.
    EXPECT_EQ((*g_VelkarPluginLink)[slot] != nullptr, slot == kPluginLinkRegisterRoute) << slot;
  }
}

TEST_F(ProviderTest, CallRouteReachesTheHandlerWithTypeAndCallback) {
  RegisterRoute(kRoute, &FirstHandler);
  int answer = 0;
  EXPECT_EQ(QorSE_CallRoute(kRoute, QOR_W("Audit.Type"), &Callback, &answer), 1);
  EXPECT_EQ(answer, 11);
  EXPECT_EQ(g_lastType, "Audit.Type");
  EXPECT_EQ(g_lastCallback, &Callback);
  EXPECT_EQ(QorSE_CallRoute(kRoute, QOR_W("t"), &Callback, nullptr), 1);  // answer optional
}

TEST_F(ProviderTest, LatestRegistrationOnARouteAnswers) {
  RegisterRoute(kRoute, &FirstHandler);
  RegisterRoute("Other/Route", &FirstHandler);
  RegisterRoute(kRoute, &SecondHandler);
  int answer = 0;
  EXPECT_EQ(QorSE_CallRoute(kRoute, QOR_W("t"), &Callback, &answer), 1);
  EXPECT_EQ(answer, 22);
  // Three registrations on two names make two routes: a repeated name replaces its handler and
  // adds nothing.
  EXPECT_EQ(QorSE_RouteCount(), 2);
}

TEST_F(ProviderTest, UnknownRoutesAndRefusedRegistrationsAnswerNothing) {
  EXPECT_EQ(RegisterRoute(nullptr, &FirstHandler), 0);
  EXPECT_EQ(RegisterRoute(kRoute, nullptr), 0);
  EXPECT_EQ(QorSE_RouteCount(), 0);
  RegisterRoute(kRoute, &FirstHandler);
  // No handler here returns -5, so finding it unchanged at the end shows that a failed call does
  // not write to the answer.
  int answer = -5;
  // The names must match exactly: a change of case, a trailing blank, an empty name and a null all
  // find nothing.
  const char* const unknown[] = {"HookPlatform/reghooklog", "HookPlatform/RegHookLog ", "",
                                 nullptr};
  for (const char* route : unknown) {
    EXPECT_EQ(QorSE_CallRoute(route, QOR_W("t"), &Callback, &answer), 0) << (route ? route : "");
  }
  EXPECT_EQ(answer, -5);
}

TEST_F(ProviderTest, ResetForgetsEveryRoute) {
  RegisterRoute(kRoute, &FirstHandler);
  RegisterRoute("Other/Route", &SecondHandler);
  QorSE_Reset();
  EXPECT_EQ(QorSE_RouteCount(), 0);
  int answer = 0;
  EXPECT_EQ(QorSE_CallRoute(kRoute, QOR_W("t"), &Callback, &answer), 0);
}

TEST_F(ProviderTest, RegistrationsAndCallsMayOverlap) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is not resized, so the counters need no
  // lock.
  std::vector<int> answered(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &answered] {
      const std::string own = "Route/" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        // Only this thread registers its own route, so a call on it must find a handler in each
        // round, whatever the others do. The shared route below is replaced by all threads at
        // once.
        RegisterRoute(own.c_str(), round % 2 == 0 ? &SecondHandler : &ThirdHandler);
        RegisterRoute(kRoute, &SecondHandler);
        int answer = 0;
        if (QorSE_CallRoute(own.c_str(), QOR_W("t"), &Callback, &answer) == 1 &&
            (answer == 22 || answer == 33)) {
          ++answered[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answered[static_cast<size_t>(t)], kRounds) << t;
  // 4 threads with 200 rounds of two registrations make 1600 calls, but only 5 names: one for each
  // thread and the shared one.
  EXPECT_EQ(QorSE_RouteCount(), kThreads + 1);
}

}  // namespace
