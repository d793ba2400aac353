// The guard of a call through a C boundary: the body's result as it is, or the fallback when the
// body throws, whatever it throws.
#include "platform/c_boundary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using platform::Guarded;

TEST(StandinGuardTest, GivesTheBodysResultOrTheFallback) {
  EXPECT_EQ(Guarded(0, [] { return 7; }), 7);
  EXPECT_EQ(Guarded(-1, []() -> int { throw std::runtime_error("failed"); }), -1);
  EXPECT_EQ(Guarded(0, []() -> int { throw 42; }), 0);  // not a std::exception either
  EXPECT_EQ(Guarded(nullptr, []() -> const char* { throw std::bad_alloc(); }), nullptr);
}

// A subscription identifier is an intptr_t: the literal fallback 0 must not narrow the result
// to an int.
TEST(StandinGuardTest, KeepsTheBodysResultType) {
  const intptr_t wide = std::numeric_limits<intptr_t>::max();
  const auto result = Guarded(0, [&] { return wide; });
  static_assert(std::is_same_v<decltype(result), const intptr_t>);
  EXPECT_EQ(result, wide);
}

TEST(StandinGuardTest, EndsWhatAnActionThrows) {
  std::string done;
  Guarded([&] { done = "ran"; });
  EXPECT_EQ(done, "ran");
  Guarded([&] {
    done += " and threw";
    throw std::logic_error("failed");
  });
  EXPECT_EQ(done, "ran and threw");
}

}  // namespace
