// Plugins that `run` starts beside the module (--plugin FILE[:START]), as the host's framework
// starts them: each file is loaded after the module's Load, and its start function is called
// with a route call of the plugin header's shape (QorHookRouteCall). That route call passes every
// registration on the module's route through a slot of the handler table, so that each record
// the module offers the plugin's callback is shown and counted first, then handed to the
// callback unchanged; other routes, and a null callback, go to the framework as they are.
//
// A plugin stays loaded for the rest of the process: there is no way to take back a
// registration, and the module may call the callback until it is unloaded. Start is called on
// the main thread; the route call may be called on any thread, also after its plugin's start
// function returned (such registrations count for the plugin started last).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tools/qorhost/handler_table.h"
#include "tools/qorhost/output.h"

namespace qorhost {

// The start function's name when --plugin names none (the plugin header's QORHOOK_PLUGIN_START).
extern const char kDefaultPluginStart[];

struct PluginArgument {
  std::string file;
  std::string start;
};

// FILE[:START]: START is what follows the last colon when that is a C name, so that a Windows
// path such as C:\plugins\p.dll stays whole; otherwise the default name.
PluginArgument ParsePluginSpec(const std::string& text);

// One handler a plugin registered through the route call.
struct PluginHandler {
  std::string plugin;  // the file, as given
  std::string type;    // UTF-8
  int id = 0;          // the module's identifier
};

class PluginHost {
 public:
  // Told each type a plugin registers, just before the registration, on the registering thread.
  using TypeHook = void (*)(const platform::WideString& type, void* context);

  // `sink` sees every record offered to a plugin's handler, before the plugin does.
  PluginHost(Output& out, DeliverySink* sink, TypeHook hook, void* context);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the plugin and calls its start function; false with `problem` set when the file cannot
  // be loaded or lacks the function.
  bool Start(const PluginArgument& plugin, std::string* problem);
  std::vector<PluginHandler> Handlers();
  // Takes back the route call: later registrations go to the framework unseen.
  void Detach();

  // The route call handed to the plugins (the active host's).
  static int QOR_CALL CallRoute(const char* route, const WCHAR* type, HookLogCallback callback,
                                int* answer);

 private:
  int Register(const char* route, const WCHAR* type, HookLogCallback callback, int* answer);

  Output& out_;
  DeliverySink* const sink_;
  const TypeHook hook_;
  void* const context_;
  std::mutex lock_;  // guards the two below; held while a registration is made
  std::string current_;
  std::vector<PluginHandler> handlers_;
};

}  // namespace qorhost
