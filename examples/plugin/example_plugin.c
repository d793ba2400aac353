/* A plugin that receives the hook platform's audit records of one type, in plain C: the smallest
 * whole use of QorHookPlatformLog.h.
 *
 * It is started with ExamplePlugin_Start, a QorHookPluginStart given the route call
 * (QorHookRouteCall): qorhost passes its own, which calls the framework stand-in's route. The
 * plugin registers its callback for the type "ExampleAudit" on the module's route;
 * ExamplePlugin_Received tells how many records have arrived so far.
 *
 * Build it beside the header (the tools' README.txt, "Test your plugin", has the commands for
 * MSVC too), on Windows with MinGW-w64:
 *   i686-w64-mingw32-gcc -shared -O2 -I include examples/plugin/example_plugin.c
 *     -o example_plugin.dll
 * and on Linux:
 *   gcc -shared -fPIC -O2 -I include examples/plugin/example_plugin.c -o libexample_plugin.so
 * Then run it:  qorhost run --plugin example_plugin.dll:ExamplePlugin_Start
 */
#include <stdatomic.h>
#include <stddef.h>

#include "QorHookPlatformLog.h"

#if defined(_WIN32)
#define EXAMPLE_EXPORT __declspec(dllexport)
#else
#define EXAMPLE_EXPORT __attribute__((visibility("default")))
#endif

/* The type this plugin wants, as UTF-16 ("ExampleAudit"). */
static const QorHookChar kType[] = {'E', 'x', 'a', 'm', 'p', 'l', 'e', 'A', 'u', 'd', 'i', 't', 0};

/* Written by the callback, which may run on two threads at once: atomic. */
static atomic_int g_received;
static atomic_int g_longest;

/* The log handler. It runs on the module's threads: it only counts and measures, never blocks,
 * never waits for the host's thread, and keeps nothing of the borrowed text. */
static int QORHOOK_CALL OnRecord(const QorHookChar* record) {
  int length = 0;
  while (record[length] != 0) ++length;
  int longest = atomic_load(&g_longest);
  while (length > longest && !atomic_compare_exchange_weak(&g_longest, &longest, length)) {
  }
  atomic_fetch_add(&g_received, 1);
  return 0;
}

/* Registers the handler through `callRoute`. Returns the handler's identifier, or 0 when the
 * route has no handler (the module is not loaded) or the registration failed. */
EXAMPLE_EXPORT int QORHOOK_CALL ExamplePlugin_Start(QorHookRouteCall callRoute) {
  int answer = 0;
  if (callRoute == NULL) return 0;
  if (!callRoute(QORHOOK_ROUTE_REGHOOKLOG, kType, OnRecord, &answer)) return 0;
  return answer;
}

/* The number of records received so far. */
EXAMPLE_EXPORT int QORHOOK_CALL ExamplePlugin_Received(void) { return atomic_load(&g_received); }

/* The length, in UTF-16 code units, of the longest record received so far. */
EXAMPLE_EXPORT int QORHOOK_CALL ExamplePlugin_Longest(void) { return atomic_load(&g_longest); }
