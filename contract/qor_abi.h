// The types of the binary contract between this module, the host and the host's closed
// libraries: the calling convention, the wide character type, the identity record, the callback
// shapes the module hands out, and the shapes and slot numbers of the closed libraries' tables
// and entry points. The entry points themselves are declared in closed_libraries.h, the module's
// four exports in plugin_exports.h, the in-process debug capture in debug_capture.h, and the
// names shared with the host in names.h. Every side of the boundary (the module, the stand-ins,
// the host simulator, the tests) builds on this one header, so that they cannot drift apart.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define QOR_CALL __cdecl
#define QOR_EXPORT __declspec(dllexport)
#define QOR_IMPORT __declspec(dllimport)
// One UTF-16 code unit.
typedef wchar_t WCHAR;
// A wide text literal of the platform's WCHAR type.
#define QOR_W(text) L##text
#else
#define QOR_CALL
#define QOR_EXPORT __attribute__((visibility("default")))
#define QOR_IMPORT
typedef char16_t WCHAR;
#define QOR_W(text) u##text
#endif

static_assert(sizeof(WCHAR) == 2, "WCHAR is one UTF-16 code unit");

// Standard 16-byte GUID layout (little-endian fields on both targets).
struct QorGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(QorGuid) == 16, "GUID is 16 bytes");

// The plugin module's identity record, as the host reads it in place (the module's values are in
// shell/plugin_info.cpp). On the 32-bit Windows target it is exactly 56 bytes with 4-byte
// pointers; on Linux the same fields keep their order with native pointers.
struct PluginInfo {
  uint32_t size;         // sizeof(PluginInfo): 56 on the 32-bit target
  const char* key;       // "Velkar_QorHookPlatformLog"
  uint32_t number;       // 1
  const char* category;  // "安全控制" in code page 936
  const char* name;      // "QorHookPlatformLog"
  const char* contact;
  const char* year;  // "2011"
  const char* web;
  uint32_t reserved1;  // 0
  uint32_t reserved2;  // 0
  QorGuid id;          // {7B86EBEB-C2F2-46C3-A443-6139D38B257C}
};
static_assert(sizeof(void*) != 4 || sizeof(PluginInfo) == 56, "identity record is 56 bytes");

extern "C" {

// A registrant's log handler: receives one record text, borrowed for the call. Result unused.
typedef int(QOR_CALL* HookLogCallback)(const WCHAR* text);
// The route handler's shape: registers `callback` for record type `type`, returns the handler's
// identifier (1, 2, ...), or 0 when none was registered.
typedef int(QOR_CALL* RegHookLogHandler)(const WCHAR* type, HookLogCallback callback);
// A message-queue subscriber: `payload` is the event's text, `context` what MQHookEvent was given.
typedef int(QOR_CALL* MQEventCallback)(const WCHAR* payload, void* context);

// ---- Message-queue client (QorKvMQApi) ----
typedef intptr_t(QOR_CALL* MQHookEventFn)(const WCHAR* eventName, MQEventCallback callback,
                                          void* context);

// ---- Plugin framework provider (QorSEProvider) ----
// A table of function pointers counted from 0; at least 16 slots.
typedef void* PluginLink[];
enum { kPluginLinkSlots = 16, kPluginLinkRegisterRoute = 6 };
// Slot 6: register `handler` on the narrow route name `route`.
typedef int(QOR_CALL* RegisterRouteFn)(const char* route, RegHookLogHandler handler);

// ---- XML library (QorKvXml) ----
typedef void* XmlDocument;
// A table of function pointers counted from 0; at least 32 slots.
typedef void* XmlApi[];
enum { kXmlApiSlots = 32, kXmlApiRelease = 2, kXmlApiParse = 3, kXmlApiItemText = 22 };
// Slot 2: release a document and every text it handed out.
typedef void(QOR_CALL* XmlReleaseFn)(XmlDocument document);
// Slot 3: parse a record text; null when it is not well-formed.
typedef XmlDocument(QOR_CALL* XmlParseFn)(const WCHAR* text, int flags, int options);
// Slot 22: text of the first child element of the root named `name`; null when there is none.
typedef const WCHAR*(QOR_CALL* XmlItemTextFn)(XmlDocument document, const WCHAR* name);
typedef const XmlApi*(QOR_CALL* QorGetXmlApiFn)(void);

}  // extern "C"
