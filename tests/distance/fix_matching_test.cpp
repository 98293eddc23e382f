/*
 * Checks single steps of fixMatching, which exchanges the columns of two matched rows when that
 * lowers the matched cost and reports whether it did. The small hand-made tables fix the change of
 * each couple, so a test can say which swap must come out of one call. The matching is kept as two
 * inverse arrays, match1 from row to column and match2 from column to row, with -1 for unmatched,
 * and a call updates both in place. The last test replaces chosen tables with random partial
 * matchings and checks properties instead of exact results.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "distance/fix_matching.h"

namespace pointproto::testing {
namespace {

using distance::fixMatching;

// Identity matching of n rows on an n x n table with a zero diagonal: the
// change of swapping rows a and b is cost[a][b] + cost[b][a].
struct SwapTable {
  std::size_t n;
  std::vector<double> cost;
  std::vector<std::int32_t> match1, match2;

  explicit SwapTable(std::size_t size) : n(size), cost(size * size, 0.0), match1(size), match2(size) {
    std::iota(match1.begin(), match1.end(), 0);
    std::iota(match2.begin(), match2.end(), 0);
  }
  // Needs a != b, since the diagonal must stay zero. The mirrored cell [b][a] stays 0, so the
  // couple's change is exactly delta.
  void setDelta(std::size_t a, std::size_t b, double delta) { cost[a * n + b] = delta; }
  // Makes at most one swap and keeps its result, so a second call starts from the matching the
  // first one left.
  bool step(double tolerance) { return fixMatching(cost, n, n, match1, match2, tolerance); }
};

TEST(FixMatching, ToleranceRuleFollowsTheScanOrder) {
  // Couples in scan order: (0,1) 0.4, (0,2) -0.05, (1,2) 5.
  SwapTable t(3);
  t.setDelta(0, 1, 0.4);
  t.setDelta(0, 2, -0.05);
  // A large rise keeps this couple out of the running; at 0 it would beat the 0.4.
  t.setDelta(1, 2, 5.0);
  // With tolerance 0.5, 0.4 is recorded and -0.05 does not beat it by 0.5.
  EXPECT_FALSE(t.step(0.5));
  EXPECT_EQ(t.match1, (std::vector<std::int32_t>{0, 1, 2}));
  // With tolerance 0 the smallest change, -0.05, is swapped.
  EXPECT_TRUE(t.step(0.0));
  EXPECT_EQ(t.match1, (std::vector<std::int32_t>{2, 1, 0}));
  EXPECT_EQ(t.match2, (std::vector<std::int32_t>{2, 1, 0}));
}

TEST(FixMatching, LargestFallWinsWhicheverIsScannedFirst) {
  for (bool deeperFirst : {false, true}) {
    SwapTable t(3);
    t.setDelta(0, 1, deeperFirst ? -3.0 : -2.0);
    t.setDelta(0, 2, deeperFirst ? -2.0 : -3.0);
    t.setDelta(1, 2, 10.0);
    EXPECT_TRUE(t.step(0.0));
    const std::int32_t partner = deeperFirst ? 1 : 2;
    // Exactly one swap is made: had the -2 couple been taken, row 0 would hold the other column.
    EXPECT_EQ(t.match1[0], partner) << deeperFirst;
    EXPECT_EQ(t.match2[static_cast<std::size_t>(partner)], 0) << deeperFirst;
  }
}

TEST(FixMatching, ZeroChangeAndFewMatchedRowsSwapNothing) {
  SwapTable zero(2);
  EXPECT_FALSE(zero.step(0.0));  // delta exactly 0
  SwapTable single(3);
  // Swapping rows 0 and 1 would pay, but row 1 has no column to give.
  single.setDelta(0, 1, -5.0);
  single.match1 = {0, -1, -1};
  single.match2 = {0, -1, -1};
  EXPECT_FALSE(single.step(0.0));
  EXPECT_EQ(single.match1, (std::vector<std::int32_t>{0, -1, -1}));
  // No rows at all.
  std::vector<std::int32_t> empty;
  EXPECT_FALSE(fixMatching({}, 0, 0, empty, empty, 0.0));
}

TEST(FixMatching, UnmatchedRowsAndUnusedCellsAreNeverRead) {
  // Rows 0 and 2 matched to columns 1 and 0; every other cell is NaN, which
  // would make any comparison that read it fail.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> cost(3 * 3, nan);
  auto at = [&](std::size_t i, std::size_t j) -> double& { return cost[i * 3 + j]; };
  // The matched cells sum to 10 and the crossed ones to 2, so the swap changes the cost by -8.
  at(0, 1) = 5;
  at(2, 0) = 5;
  at(0, 0) = 1;
  at(2, 1) = 1;
  std::vector<std::int32_t> match1 = {1, -1, 0}, match2 = {2, 0, -1};
  EXPECT_TRUE(fixMatching(cost, 3, 3, match1, match2, 0.0));
  EXPECT_EQ(match1, (std::vector<std::int32_t>{0, -1, 1}));
  EXPECT_EQ(match2, (std::vector<std::int32_t>{0, 2, -1}));
}

TEST(FixMatching, NeverRaisesTheMatchedCostAndKeepsTheMatchedSets) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> size(0, 7), value(0, 5), pick(0, 2);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t n1 = static_cast<std::size_t>(size(rng)), n2 = static_cast<std::size_t>(size(rng));
    std::vector<double> cost(n1 * n2);
    // Small whole numbers make equal costs frequent and keep the sums exact, so the strict
    // comparison below is free of rounding.
    for (double& c : cost) c = value(rng);
    // A random partial matching.
    std::vector<std::int32_t> match1(n1, -1), match2(n2, -1);
    std::vector<std::size_t> cols(n2);
    std::iota(cols.begin(), cols.end(), 0);
    std::shuffle(cols.begin(), cols.end(), rng);
    // The shuffled columns are distinct, so no column is given to two rows; about a third of the
    // candidate rows stay unmatched.
    for (std::size_t i = 0; i < n1 && i < n2; ++i)
      if (pick(rng) != 0) {
        match1[i] = static_cast<std::int32_t>(cols[i]);
        match2[cols[i]] = static_cast<std::int32_t>(i);
      }
    auto matchedCost = [&] {
      double sum = 0;
      for (std::size_t i = 0; i < n1; ++i)
        if (match1[i] != -1) sum += cost[i * n2 + static_cast<std::size_t>(match1[i])];
      return sum;
    };
    const double tolerance = pick(rng) == 0 ? 0.5 : 0.0;
    const double before = matchedCost();
    const auto rowsBefore = match1;
    const bool swapped = fixMatching(cost, n1, n2, match1, match2, tolerance);
    const double after = matchedCost();
    std::ostringstream where;
    where << "trial " << trial << " n1 " << n1 << " n2 " << n2;
    if (swapped) {
      EXPECT_LT(after, before) << where.str();
    } else {
      EXPECT_EQ(match1, rowsBefore) << where.str();
    }
    for (std::size_t i = 0; i < n1; ++i) {
      // A swap only trades columns between matched rows, so no row may gain or lose its match.
      EXPECT_EQ(match1[i] == -1, rowsBefore[i] == -1) << where.str();
      if (match1[i] != -1) {
        EXPECT_EQ(match2[static_cast<std::size_t>(match1[i])], static_cast<std::int32_t>(i));
      }
    }
  }
}

}  // namespace
}  // namespace pointproto::testing
