#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "trains/find_min.h"

namespace pointproto::testing {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct MinCase {
  double a, b, c;
  double value;
  std::int32_t position;
};

TEST(FindMin, WorkedCasesAndNaN) {
  const MinCase cases[] = {
      {2, 2, 2, 2, 1},           {3, 1, 1, 1, 2},    {1, 3, 1, 1, 1},
      {5, 4, 3, 3, 3},           {1, kNaN, 0, 0, 3},  // a NaN in second place is never taken
      {1, 0, kNaN, 0, 2},                             // nor in third
      {kNaN, 0, -1, kNaN, 1},                         // a NaN in first place is never replaced
      {-0.0, 0.0, 0.0, -0.0, 1},
  };
  for (const auto& c : cases) {
    const trains::MinResult r = trains::findMin(c.a, c.b, c.c);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(c.value))
        << c.a << ' ' << c.b << ' ' << c.c;
    EXPECT_EQ(r.position, c.position) << c.a << ' ' << c.b << ' ' << c.c;
  }
}

}  // namespace
}  // namespace pointproto::testing
