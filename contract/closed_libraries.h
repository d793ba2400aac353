// Entry points of the host's three closed libraries, as the module links against them.
//
// The module is linked against these libraries at build time; a host may put any library with the
// same file name and exports in their place. Our stand-ins (standins/) define the same symbols
// and build with the matching QOR_BUILDING_* macro so that the declarations export instead of
// import.
#pragma once

#include "contract/qor_abi.h"

#if defined(QOR_BUILDING_MQAPI)
#define QOR_MQAPI_DECL QOR_EXPORT
#else
#define QOR_MQAPI_DECL
#endif

#if defined(QOR_BUILDING_SEPROVIDER)
#define QOR_SEPROVIDER_DATA QOR_EXPORT
#else
#define QOR_SEPROVIDER_DATA QOR_IMPORT
#endif

#if defined(QOR_BUILDING_KVXML)
#define QOR_KVXML_DECL QOR_EXPORT
#else
#define QOR_KVXML_DECL
#endif

extern "C" {

// ---- QorKvMQApi: message-queue client ----
// Non-zero when the message-queue service can be used.
QOR_MQAPI_DECL int QOR_CALL Init(void);
// Subscribes `callback` to the event; the library calls it on threads of its own, possibly on
// several at once. Returns the subscription's identifier.
QOR_MQAPI_DECL intptr_t QOR_CALL MQHookEvent(const WCHAR* eventName, MQEventCallback callback,
                                             void* context);
// Ends the subscription; once it returns the callback is no longer called for it.
QOR_MQAPI_DECL int QOR_CALL MQUnHookEvent(const WCHAR* eventName, intptr_t subscription);

// ---- QorSEProvider: plugin framework provider ----
// Exported data: the address of the PluginLink table (slot 6 registers a route handler).
extern QOR_SEPROVIDER_DATA PluginLink* g_VelkarPluginLink;

// ---- QorKvXml: XML library ----
// The address of the XmlApi table (slots 2, 3 and 22 are used by the module).
QOR_KVXML_DECL const XmlApi* QOR_CALL QorGetXmlApi(void);

}  // extern "C"
