/* QorHookPlatformLog.h: what a plugin needs to receive the hook platform's audit records from
 * QorHookPlatformLog.dll. Plain C; compiles as C and as C++, on 32-bit Windows (written for
 * MinGW-w64 and MSVC, tested with MinGW-w64 and clang-cl) and on Linux with GCC or Clang (where the
 * module is libQorHookPlatformLog.so).
 *
 * How a plugin registers
 *   The module offers the framework route QORHOOK_ROUTE_REGHOOKLOG. A plugin calls that route
 *   through the plugin framework, giving a record type and a callback; the framework calls the
 *   module's route handler (type QorHookRegHookLogHandler), which records the callback and
 *   answers the handler's identifier: 1, 2, 3, ... in the order of registration, 0 when nothing
 *   was registered (a null type, or no memory). From then on the module calls the callback with
 *   every audit record whose item "Type" equals the registered type exactly (case and spaces
 *   count). examples/plugin/ shows a whole plugin; qorhost run --plugin (the tools zip) runs one.
 *
 * Texts
 *   The type and every record are zero-terminated UTF-16 texts (QorHookChar: one UTF-16 code
 *   unit, wchar_t on Windows). A record is an XML document; its item "Type" is the text of the
 *   first child element of the root named Type. The route's name is a narrow ASCII text.
 *
 * Calling convention
 *   Every function here is __cdecl on 32-bit Windows (QORHOOK_CALL), the default elsewhere.
 *
 * The callback's rules
 *   Written once, in README.txt of the package ("The handler callback's rules"): its threads
 *   (several live records at once, in no set order), that the plugin must stay loaded while the
 *   module is, exceptions (MSVC's held, MinGW-w64's end the host), what it may call, a null
 *   callback, the largest record on each road, and how long handlers live.
 */
#ifndef QORHOOKPLATFORMLOG_H
#define QORHOOKPLATFORMLOG_H

#include <stddef.h> /* wchar_t, in C */

#if defined(_WIN32)
#define QORHOOK_CALL __cdecl
#else
#define QORHOOK_CALL
#endif

/* One UTF-16 code unit. */
#if defined(_WIN32)
typedef wchar_t QorHookChar;
#elif defined(__cplusplus)
typedef char16_t QorHookChar;
#else
typedef unsigned short QorHookChar;
#endif

/* The framework route on which plugins register their log handlers. */
#define QORHOOK_ROUTE_REGHOOKLOG "HookPlatform/RegHookLog"

#ifdef __cplusplus
extern "C" {
#endif

/* A plugin's log handler: called with one record (UTF-16 XML text, borrowed for the call). The
 * result is not used. Its rules: README.txt, "The handler callback's rules". */
typedef int(QORHOOK_CALL* QorHookLogCallback)(const QorHookChar* record);

/* The module's handler of QORHOOK_ROUTE_REGHOOKLOG, as the framework holds and calls it:
 * registers `callback` for records whose item "Type" equals `type` (copied; UTF-16) and answers
 * the handler's identifier, or 0 when nothing was registered. */
typedef int(QORHOOK_CALL* QorHookRegHookLogHandler)(const QorHookChar* type,
                                                    QorHookLogCallback callback);

/* The route call: how a plugin calls a framework route with a type and a callback. In the host,
 * the framework's own route call is the one of the host's SDK; this is the shape the module's
 * tools give a plugin (qorhost run --plugin, and QorSE_CallRoute of the framework stand-in
 * QorSEProvider that ships with them). It calls the handler of `route` with `type` and
 * `callback`, and returns non-zero with *answer (when `answer` is not null) set to the handler's
 * answer when the route has a handler; 0 otherwise, leaving *answer alone. */
typedef int(QORHOOK_CALL* QorHookRouteCall)(const char* route, const QorHookChar* type,
                                            QorHookLogCallback callback, int* answer);

/* A plugin's start function as qorhost calls it (qorhost run --plugin FILE[:START]), after the
 * module's Load, with its route call. Its result is shown, not used. */
typedef int(QORHOOK_CALL* QorHookPluginStart)(QorHookRouteCall callRoute);

/* The start function's name that qorhost looks for when --plugin names none. */
#define QORHOOK_PLUGIN_START "QorHookPlugin_Start"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QORHOOKPLATFORMLOG_H */
