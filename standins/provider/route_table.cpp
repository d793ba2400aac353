/*
 * Maps route names to handler pointers under one mutex; Find returns a copy of the pointer, so its
 * caller invokes the handler unlocked.
 */
#include "standins/provider/route_table.h"

namespace qorse {

int RouteTable::Register(const char* route, RegHookLogHandler handler) {
  if (route == nullptr || handler == nullptr) return 0;
  // Copied before locking, so other threads don't wait on this allocation.
  std::string name(route);
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[std::move(name)] = handler;
  return 1;
}

RegHookLogHandler RouteTable::Find(const char* route) const {
  if (route == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // The lookup builds a temporary std::string, so it can throw when memory runs out.
  const auto found = handlers_.find(route);
  return found == handlers_.end() ? nullptr : found->second;
}

int RouteTable::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(handlers_.size());
}

void RouteTable::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_.clear();
}

RouteTable& Routes() {
  // Constructed on first use, which C++ makes thread-safe.
  static RouteTable table;
  return table;
}

}  // namespace qorse
