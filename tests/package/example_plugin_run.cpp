// Runs the example plugin (examples/plugin) as a host would: loads the module and calls Load,
// loads the example and starts it with the framework stand-in's route call, publishes one live
// record of the example's type and one of another, and checks that the example received exactly
// the first. Also holds the static check that the plugin authors' header agrees with the
// module's own contract. Exit status 0 when all holds, 1 with a line on standard error otherwise.
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "QorHookPlatformLog.h"
#include "contract/names.h"
#include "contract/qor_abi.h"
#include "hostkit/dynamic_library.h"
#include "hostkit/plugin_module.h"
#include "hostkit/queue_writer.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"

static_assert(std::is_same<QorHookChar, WCHAR>::value, "the header's text unit is the module's");
static_assert(std::is_same<QorHookLogCallback, HookLogCallback>::value,
              "the header's callback type is the module's");
static_assert(std::is_same<QorHookRegHookLogHandler, RegHookLogHandler>::value,
              "the header's route handler type is the module's");
static_assert(std::is_same<QorHookRouteCall, decltype(&QorSE_CallRoute)>::value,
              "the header's route call is the framework stand-in's");

namespace {

constexpr bool SameText(const char* a, const char* b) {
  return *a == *b && (*a == '\0' || SameText(a + 1, b + 1));
}
static_assert(SameText(QORHOOK_ROUTE_REGHOOKLOG, contract::kRegHookLogRoute),
              "the header's route name is the module's");

typedef int(QOR_CALL* CountFn)(void);

int Fail(const std::string& what) {
  std::fprintf(stderr, "example_plugin_run: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: example_plugin_run MODULE EXAMPLE_PLUGIN");
  // The queue database the poller may create: removed at the end when it was not there before.
  const std::string database = hostkit::QueueDatabasePath();
  std::FILE* before = std::fopen(database.c_str(), "rb");
  if (before != nullptr) std::fclose(before);
  std::string problem;
  hostkit::PluginModule module;
  if (!module.Open(argv[1], &problem)) return Fail(problem);
  module.load(0);
  hostkit::DynamicLibrary example;
  if (!example.Open(argv[2], &problem)) return Fail(problem);
  const auto start = example.Function<QorHookPluginStart>("ExamplePlugin_Start");
  const auto received = example.Function<CountFn>("ExamplePlugin_Received");
  const auto longest = example.Function<CountFn>("ExamplePlugin_Longest");
  if (!start || !received || !longest) return Fail("the example lacks an export");

  int status = 0;
  const int id = start(QorSE_CallRoute);
  const WCHAR wanted[] = QOR_W("<Audit><Type>ExampleAudit</Type><Text>seen</Text></Audit>");
  const WCHAR other[] = QOR_W("<Audit><Type>OtherAudit</Type></Audit>");
  if (id < 1) {
    status = Fail("the registration through the route answered " + std::to_string(id));
  } else {
    QorMQ_Publish(contract::kAuditEventName, wanted);
    QorMQ_Publish(contract::kAuditEventName, other);
    if (!QorMQ_WaitIdle(10000)) status = Fail("the live records were not delivered in 10 s");
    const int expectedLength = static_cast<int>(sizeof(wanted) / sizeof(wanted[0])) - 1;
    if (received() != 1 || longest() != expectedLength) {
      status =
          Fail("the example received " + std::to_string(received()) + " records (longest " +
               std::to_string(longest()) + "), expected 1 of " + std::to_string(expectedLength));
    }
  }
  module.unload();
  // The framework forgets the route before the module goes: its handler is the module's code.
  QorSE_Reset();
  module.Close();
  if (before == nullptr) std::remove(database.c_str());
  if (status == 0)
    std::printf("the example plugin registered as handler #%d and received 1 record\n", id);
  return status;
}
