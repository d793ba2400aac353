// Control API of our plugin framework provider stand-in (QorSEProvider), for tests and the host
// simulator.
//
// The library exports the contract's data object g_VelkarPluginLink (contract/closed_libraries.h),
// whose slot 6 records route handlers, and these calls, which play the framework's part: calling
// the handler of a route as another plugin's registration would, and forgetting the routes.
// Every call is thread-safe; handlers are called with no lock held.
#pragma once

#include "contract/qor_abi.h"

#if defined(QOR_BUILDING_SEPROVIDER)
#define QOR_SE_CONTROL_DECL QOR_EXPORT
#else
#define QOR_SE_CONTROL_DECL
#endif

extern "C" {

// Calls the handler registered on `route` with `type` and `callback`. Returns 1 and sets
// `*answer` (when `answer` is not null) to the handler's result when the route has a handler;
// returns 0 and leaves `*answer` alone otherwise, also for a null route.
QOR_SE_CONTROL_DECL int QOR_CALL QorSE_CallRoute(const char* route, const WCHAR* type,
                                                 HookLogCallback callback, int* answer);

// The number of routes that have a handler.
QOR_SE_CONTROL_DECL int QOR_CALL QorSE_RouteCount(void);

// Called on the registering thread right after a handler was recorded on `route` (through slot
// 6), with the context given to QorSE_SetRouteObserver. A host uses it to register on a route
// the moment a module offers it, e.g. from within the module's Load.
typedef void(QOR_CALL* QorSERouteObserver)(const char* route, void* context);
// Sets (or, with null, clears) the one route observer.
QOR_SE_CONTROL_DECL void QOR_CALL QorSE_SetRouteObserver(QorSERouteObserver observer,
                                                         void* context);

// Forgets every route and the route observer. A host calls it before it unloads a module whose handler was recorded,
// so that no call can reach the unloaded code.
QOR_SE_CONTROL_DECL void QOR_CALL QorSE_Reset(void);

}  // extern "C"
