/*
 * Checks the order sortThis produces, including where NaN values end up, first on worked cases and
 * then on random input against orderByRule, a slow statement of the same order. Input without NaN
 * must also agree with std::stable_sort. Results are compared as bit patterns, because NaN never
 * equals itself and 0.0 == -0.0 would hide a swapped pair. The last test refuses working memory
 * and expects the input unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "failing_allocation.h"
#include "trains/sort_this.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct SortCase {
  const char* name;
  std::vector<double> input, expected;
};

TEST(SortThis, WorkedCases) {
  const SortCase cases[] = {
      {"empty", {}, {}},
      {"one value", {4}, {4}},
      {"equal values", {3, 1, 2, 1}, {1, 1, 2, 3}},
      {"already ascending", {-2, 0, 0.5, 7}, {-2, 0, 0.5, 7}},
      {"NaN after the first pass", {3, kNaN, 1, 2}, {1, 2, 3, kNaN}},
      {"NaN first", {kNaN, 2, 1}, {kNaN, 1, 2}},
      {"NaN waits for every earlier value", {5, kNaN, 4, kNaN, 0}, {0, 4, 5, kNaN, kNaN}},
      {"later NaN goes out when reached", {kNaN, 3, kNaN, 1, 2}, {kNaN, 1, 2, 3, kNaN}},
      {"infinities", {kInf, -kInf, 0}, {-kInf, 0, kInf}},
      {"signed zeros keep their input order", {0.0, -0.0, -1}, {-1, 0.0, -0.0}},
  };
  for (const auto& c : cases) {
    std::vector<double> v = c.input;
    trains::sortThis(v);
    EXPECT_EQ(bits(v), bits(c.expected)) << c.name;
  }
}

// The order of sortThis as a rule, without selection passes: at every output
// position, a NaN at the lowest remaining index goes out at once; otherwise
// the smallest remaining number does, the lowest-indexed of equal ones.
std::vector<double> orderByRule(const std::vector<double>& input) {
  std::vector<bool> used(input.size(), false);
  std::vector<double> out;
  for (std::size_t k = 0; k < input.size(); ++k) {
    // Always finds an entry: at step k only k of the values are used, and k is below the size.
    std::size_t lowest = 0;
    while (used[lowest]) ++lowest;
    std::size_t pick = lowest;
    // For {5, NaN, 4, NaN, 0} index 0 stays the lowest until 0, 4 and 5 have gone out, and only
    // then do the NaNs follow. The strict comparison leaves the earlier of two equal values
    // picked, so 0.0 and -0.0 keep their input order.
    if (!std::isnan(input[lowest])) {
      for (std::size_t i = 0; i < input.size(); ++i)
        if (!used[i] && !std::isnan(input[i]) && input[i] < input[pick]) pick = i;
    }
    used[pick] = true;
    out.push_back(input[pick]);
  }
  return out;
}

TEST(SortThis, MatchesTheOrderRuleOnRandomInputsWithTiesAndNaN) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> size(0, 12), value(-3, 3), pick(0, 5);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<double> v(static_cast<std::size_t>(size(rng)));
    for (double& x : v) {
      // One value in six is NaN and another sixth is +infinity or -0.0. The rest are small
      // integers, whose 0 is +0.0, so zeros of both signs meet in one input.
      const int kind = pick(rng);
      x = kind == 0 ? kNaN : kind == 1 ? (value(rng) > 0 ? kInf : -0.0) : value(rng);
    }
    const std::vector<double> expected = orderByRule(v);
    std::vector<double> got = v;
    trains::sortThis(got);
    ASSERT_EQ(bits(got), bits(expected)) << show(v);
    // NaN breaks the strict weak ordering std::stable_sort requires, so it can serve as a
    // reference only without NaN.
    if (std::none_of(v.begin(), v.end(), [](double x) { return std::isnan(x); })) {
      std::vector<double> stable = v;
      std::stable_sort(stable.begin(), stable.end());
      ASSERT_EQ(bits(got), bits(stable)) << show(v);
    }
  }
}

TEST(SortThis, LeavesTheValuesUntouchedWithoutWorkingMemory) {
  std::vector<double> v{3, 1, 2};
  // Stays in force to the end of the test. The vectors are unaffected, as they use the throwing
  // operator new.
  FailingAllocations none(0);
  EXPECT_THROW(trains::sortThis(v), std::bad_alloc);
  EXPECT_EQ(v, (std::vector<double>{3, 1, 2}));
}

}  // namespace
}  // namespace pointproto::testing
