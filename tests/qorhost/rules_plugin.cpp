// A plugin that tries the callback's rules through `qorhost run --plugin`, one start function a
// rule; what it sees goes to standard error as "rules_plugin: ..." lines, for the test to read.
//   Rules_StartNull       registers the type "Null" with a null callback
//   Rules_StartNested     registers "Outer"; its first record registers "Inner" from within
//   Rules_StartTogether   registers "Together"; a call waits (bounded) for a second one to be
//                         inside at the same time, and says when both are
//   Rules_StartThrow      registers "Throw", whose callback lets a C++ exception out
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "QorHookPlatformLog.h"

#if defined(_WIN32)
#define RULES_EXPORT extern "C" __declspec(dllexport)
#else
#define RULES_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

QorHookRouteCall g_route = nullptr;
std::mutex g_lock;
std::condition_variable g_changed;
int g_inside = 0;             // guarded by g_lock
bool g_innerAdded = false;    // guarded by g_lock
bool g_toldTogether = false;  // guarded by g_lock

template <size_t N>
int Register(const char (&type)[N], QorHookLogCallback callback) {
  QorHookChar wide[N];
  for (size_t i = 0; i < N; ++i) wide[i] = static_cast<QorHookChar>(type[i]);
  int answer = 0;
  if (g_route == nullptr || !g_route(QORHOOK_ROUTE_REGHOOKLOG, wide, callback, &answer)) return 0;
  return answer;
}

int QORHOOK_CALL OnInner(const QorHookChar*) {
  std::fputs("rules_plugin: Inner received a record\n", stderr);
  return 0;
}

int QORHOOK_CALL OnOuter(const QorHookChar*) {
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    first = !g_innerAdded;
    g_innerAdded = true;
  }
  if (first) {
    std::fprintf(stderr, "rules_plugin: Outer registered Inner from its callback as #%d\n",
                 Register("Inner", OnInner));
  }
  return 0;
}

int QORHOOK_CALL OnTogether(const QorHookChar*) {
  std::unique_lock<std::mutex> hold(g_lock);
  if (++g_inside >= 2 && !g_toldTogether) {
    g_toldTogether = true;
    std::fputs("rules_plugin: 2 calls inside at once\n", stderr);
  }
  g_changed.notify_all();
  // A rendezvous, not a pause: it ends as soon as a second call has been inside with this one.
  g_changed.wait_for(hold, std::chrono::seconds(30), [] { return g_toldTogether; });
  --g_inside;
  return 0;
}

int QORHOOK_CALL OnThrow(const QorHookChar*) { throw std::runtime_error("from a callback"); }

}  // namespace

RULES_EXPORT int QORHOOK_CALL Rules_StartNull(QorHookRouteCall route) {
  g_route = route;
  const int id = Register("Null", nullptr);
  std::fprintf(stderr, "rules_plugin: a null callback was answered #%d\n", id);
  return id;
}

RULES_EXPORT int QORHOOK_CALL Rules_StartNested(QorHookRouteCall route) {
  g_route = route;
  return Register("Outer", OnOuter);
}

RULES_EXPORT int QORHOOK_CALL Rules_StartTogether(QorHookRouteCall route) {
  g_route = route;
  return Register("Together", OnTogether);
}

RULES_EXPORT int QORHOOK_CALL Rules_StartThrow(QorHookRouteCall route) {
  g_route = route;
  return Register("Throw", OnThrow);
}
