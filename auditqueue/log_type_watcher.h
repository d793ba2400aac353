// The watched record types: every type some log handler was registered for, in the order of
// first registration, without repeats. The audit poller keeps a copy of the list and brings it up
// to date at the start of each pass (ExtendSnapshot: the types added since).
//
// At most one instance in place at a time, made by Instance() and taken out by DestroyInstance()
// at Unload. The place holds a share of the instance (std::shared_ptr): whoever polls the list
// takes a share of its own (SharedInstance), so an instance dropped while a poller thread still
// polls it lives until that thread lets it go. Registrations reach the list through WatchType(),
// which holds the place for the call, so that a registration racing with DestroyInstance either
// lands in the old list before it is dropped or creates a fresh one.
//
// `types` and `index` are guarded by `typesLock`. The list is kept in first-registration order
// (a deque, whose entries never move), with a hash set of views of its entries beside it, so that
// adding a type costs the same whatever the number watched. The list knows nothing of who polls
// it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/kernel.h"
#include "platform/mutex.h"
#include "platform/utf.h"

namespace qorlog {

class CLogTypeWatcher {
 public:
  // The instance, created by the first call (exactly one, also when first called on two threads).
  // Valid until DestroyInstance; a caller that keeps it longer takes a share (SharedInstance).
  static CLogTypeWatcher* Instance();
  // Instance(), with a share of it that keeps it alive past DestroyInstance.
  static std::shared_ptr<CLogTypeWatcher> SharedInstance();
  // Instance()->AddLogType(type), with the place held for the call (see above).
  static int WatchType(const WCHAR* type);
  // Instance(), with every type of `types` not yet watched added, without a debug line: what a
  // Load watches of the handlers registered before it.
  static void WatchTypes(const std::vector<platform::WideString>& types);
  // Takes the instance out of place and drops the place's share; nothing when there is none.
  static void DestroyInstance();
  // At the library's unloading, once no thread holds a share: frees the instance and its place.
  static void ReleaseAtUnload();

  ~CLogTypeWatcher() = default;
  CLogTypeWatcher(const CLogTypeWatcher&) = delete;
  CLogTypeWatcher& operator=(const CLogTypeWatcher&) = delete;

  // 1 when `type` is already watched (nothing changes); 0 when it was added, after the debug line
  // "[LogType] <type>" cut to 259 wide characters. `type` must not be null.
  int AddLogType(const WCHAR* type);
  // Replaces `out` with a copy of the watched types, first to last.
  void SnapshotTypes(std::vector<platform::WideString>& out);
  // Brings `out`, empty or a copy made of this instance by an earlier call, up to date: the types
  // added since are appended (entries are never moved or removed, so the ones it holds stay
  // right). A copy longer than the list (not made of this instance) is made again whole.
  void ExtendSnapshot(std::vector<platform::WideString>& out);

 private:
  CLogTypeWatcher() = default;

  using TypeView = std::basic_string_view<WCHAR>;

  // Adds the `length` units at `type` when not yet watched; writes the debug line when
  // `announce` (then `type` is zero-terminated). 1 when watched.
  int Add(const WCHAR* type, size_t length, bool announce);

  // Guards `types` and `index` and nothing else.
  platform::Mutex typesLock;
  // The watched types, first registered first; entries are never moved or removed.
  std::deque<platform::WideString> types;
  // A view of every entry of `types`: exact comparison, the same code units.
  std::unordered_set<TypeView> index;
};

}  // namespace qorlog
