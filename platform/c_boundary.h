// The one guard of every call made through a C boundary (the module's exports, the callbacks
// the host's libraries call, its thread procedure, the stand-ins' exports): it lets no
// exception out, and gives the boundary's plain "nothing done" result instead.
//
//   return platform::Guarded(0, [&] { return Bus().Init(); });
//   platform::Guarded([&] { Bus().Reset(); });
//
// The result has the type of the body's result, so that a fallback written as a literal never
// narrows it (a subscription identifier is an intptr_t). Header-only and stateless.
#pragma once

#include <type_traits>
#include <utility>

namespace platform {

// `body()`, or `fallback` when the body throws.
template <typename Body>
std::invoke_result_t<Body&> Guarded(std::invoke_result_t<Body&> fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// Runs `body`, which gives nothing; what it throws ends there.
template <typename Body>
void Guarded(Body&& body) noexcept {
  static_assert(std::is_void_v<std::invoke_result_t<Body&>>,
                "a body with a result needs the fallback form");
  try {
    body();
  } catch (...) {
  }
}

}  // namespace platform
