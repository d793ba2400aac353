// The one guard of every call that the stand-ins export: a call made by a host through a C
// boundary lets no exception out, and gives its plain "nothing done" result instead.
//
//   return standin::Guarded(0, [&] { return Bus().Init(); });
//   standin::Guarded([&] { Bus().Reset(); });
//
// The result has the type of the body's result, so that a fallback written as a literal never
// narrows it (a subscription identifier is an intptr_t). Header-only and stateless.
#pragma once

#include <type_traits>
#include <utility>

namespace standin {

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

}  // namespace standin
