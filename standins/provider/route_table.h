// The routes of our plugin framework provider stand-in: one handler per route name, the latest
// registration winning.
//
// Filled through slot 6 of the PluginLink table (provider_exports.cpp) on whatever thread a
// plugin registers; read by the control API on any thread. Thread-safe: one mutex guards the
// map, and a handler is called after the lock is released. Owns copies of the route names; the
// handlers belong to the modules that registered them.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "contract/qor_abi.h"

namespace qorse {

class RouteTable {
 public:
  RouteTable() = default;
  RouteTable(const RouteTable&) = delete;
  RouteTable& operator=(const RouteTable&) = delete;

  // Records `handler` on `route`, replacing an earlier one. 1 when recorded, 0 for a null route
  // or handler (nothing changes then).
  int Register(const char* route, RegHookLogHandler handler);
  // The handler of `route`, or null.
  RegHookLogHandler Find(const char* route) const;
  int Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, RegHookLogHandler> handlers_;  // guarded by mutex_
};

// The process-wide table of the library.
RouteTable& Routes();

}  // namespace qorse
