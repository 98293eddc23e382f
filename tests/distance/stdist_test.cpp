/*
 * Checks distance::stdist against small cases with fixed expected matchings and distances, then
 * against independent rules on random patterns. Calls mostly go through runStdist, which fills
 * both match arrays with 99 first, so an entry the call leaves unwritten shows up as a mismatch.
 * The random tests draw from randomInstance, overwrite the settings their rule depends on, and
 * compare with greedyBySortedPairs, with a price recomputed through matchedCost, or with the cost
 * of swapping two pairs. A match entry is the zero-based index of the partner, or -1 for none.
 * Each random test seeds its own generator, so its instances do not depend on which tests ran
 * before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <random>
#include <sstream>
#include <tuple>

#include "distance/stdist_support.h"

namespace pointproto::testing {
namespace {

using distance::MatchSettings;

// ---------------------------------------------------------------------------
// Worked cases: first pattern 0, 4; second 3, 8; cost table ((3, 8), (1, 4)).

struct WorkedCase {
  double unmatchedCost;  // insertCost = deleteCost
  std::int32_t searchDepth;
  std::int32_t greedyOnly;
  double tolerance;
  // match1 has one entry per first point and match2 one per second point, so {1, 0} and {1, 0} is
  // the crossed matching and {0, 1} and {0, 1} the parallel one.
  std::vector<std::int32_t> match1, match2;
  // Costs of the matched pairs plus unmatchedCost for each point left over: crossed 8 + 1 = 9,
  // parallel 3 + 4 = 7, and the single pair at cost 3.5 gives 1 + 3.5 + 3.5 = 8.
  double dist;
};

// At cost 3.5 the sum is 7. The greedy takes row 1, column 0 at 1 and refuses the remaining 8. The
// alternating chain costs 3 - 1 + 4 = 6, which is below 7, and it beats the direct 8 by 2; that is
// why tolerance 1.5 lets it through and 2.5 does not.
TEST(Stdist, WorkedCasesUnderEverySetting) {
  const WorkedCase cases[] = {
      {5, 0, 1, 0, {1, 0}, {1, 0}, 9},  // pure greedy keeps the crossed pairs
      {5, 0, 0, 0, {0, 1}, {0, 1}, 7},  // exchange uncrosses them
      {5, 0, 7, 0, {0, 1}, {0, 1}, 7},  // any other greedyOnly value exchanges too
      {5, 1, 0, 0, {0, 1}, {0, 1}, 7},  // path search then exchange
      {5, 1, 1, 0, {0, 1}, {0, 1}, 7},       {5, 2, 1, 0, {0, 1}, {0, 1}, 7},  // depth beyond the pairs made acts as 1
      {5, -1, 0, 0, {1, 0}, {1, 0}, 9},                                        // negative depth: never exchange
      {3.5, 0, 1, 0, {-1, 0}, {1, -1}, 8},   {3.5, 0, 0, 0, {-1, 0}, {1, -1}, 8},  // 8 is not below 7: no second pair
      {3.5, 1, 1, 0, {0, 1}, {0, 1}, 7},      // chain of cost 6 admits the second pair
      {3.5, 1, 1, 1.5, {0, 1}, {0, 1}, 7},    // 6 beats 8 by more than 1.5
      {3.5, 1, 1, 2.5, {-1, 0}, {1, -1}, 8},  // but not by more than 2.5
  };
  for (const auto& c : cases) {
    const MatchSettings s{c.unmatchedCost, c.unmatchedCost, c.tolerance, c.searchDepth, c.greedyOnly};
    const Result r = runStdist(line({0, 4}), line({3, 8}), lineModel(), s);
    std::ostringstream where;
    where << "cost " << c.unmatchedCost << " depth " << c.searchDepth << " greedy " << c.greedyOnly << " tolerance "
          << c.tolerance;
    EXPECT_EQ(r.match1, c.match1) << where.str();
    EXPECT_EQ(r.match2, c.match2) << where.str();
    // Exact comparison is fine here because all costs are integers or halves, which doubles add
    // without rounding.
    EXPECT_EQ(r.dist, c.dist) << where.str();
  }
}

// ---------------------------------------------------------------------------
// Small patterns and empty patterns.

struct SmallCase {
  const char* name;
  std::vector<double> first, second;
  // The empty-pattern cases use different values, so that mixing them up fails: three lone second
  // points cost 3 * 2 = 6 in insertions, two lone first points 2 * 5 = 10 in deletions.
  double insertCost, deleteCost;
  std::vector<std::int32_t> match1, match2;
  double dist;
};

// With a single row or column at most one pair can form. For 5 against 9, 4.5, 6 the costs are 4,
// 0.5 and 1, so column 1 is taken and the two others are inserted: 0.5 + 2 = 2.5.
TEST(Stdist, SmallAndEmptyPatterns) {
  const SmallCase cases[] = {
      {"no first points", {}, {1, 2, 3}, 2, 5, {}, {-1, -1, -1}, 6},
      {"no second points", {1, 2}, {}, 2, 5, {-1, -1}, {}, 10},
      {"both empty", {}, {}, 2, 5, {}, {}, 0},
      {"one row: cheapest column", {5}, {9, 4.5, 6}, 1, 1, {1}, {-1, 0, -1}, 2.5},
      {"one row: first of equal minima", {5}, {4, 6, 4}, 1, 1, {0}, {0, -1, -1}, 3},
      {"one row: cost equal to the sum is not matched", {0}, {2}, 1, 1, {-1}, {-1}, 2},
      {"one column: cheapest row", {9, 4.5, 6}, {5}, 1, 1, {-1, 0, -1}, {1}, 2.5},
      {"one column: first of equal minima", {6, 4, 7}, {5}, 1, 1, {0, -1, -1}, {0}, 3},
      {"one column: too far", {0, 10}, {5}, 1, 1, {-1, -1}, {-1}, 3},
  };
  // Only the two costs vary; the other settings keep the defaults of MatchSettings.
  const MatchSettings base{};
  for (const auto& c : cases) {
    MatchSettings s = base;
    s.insertCost = c.insertCost;
    s.deleteCost = c.deleteCost;
    const Result r = runStdist(line(c.first), line(c.second), lineModel(), s);
    EXPECT_EQ(r.match1, c.match1) << c.name;
    EXPECT_EQ(r.match2, c.match2) << c.name;
    EXPECT_EQ(r.dist, c.dist) << c.name;
  }
}

// The bound is strict: the cheapest pairs, 0 with 2 and 10 with 12, cost exactly 2 and must stay
// unmatched at every depth. The distance is then 3 deletions and 4 insertions, 7 in all.
TEST(Stdist, CostsAtOrAboveTheSumLeaveEverythingUnmatched) {
  // Every pair costs at least 2 = insertCost + deleteCost.
  for (std::int32_t depth : {-1, 0, 1, 3}) {
    const MatchSettings s{1, 1, 0, depth, 0};
    const Result r = runStdist(line({0, 10, 20}), line({2, 12, 30, 40}), lineModel(), s);
    EXPECT_EQ(r.match1, (std::vector<std::int32_t>{-1, -1, -1})) << depth;
    EXPECT_EQ(r.match2, (std::vector<std::int32_t>{-1, -1, -1, -1})) << depth;
    EXPECT_EQ(r.dist, 7.0) << depth;
  }
}

// After row 0, column 0 is taken, the first free cell in scan order is row 1, column 1. Row 2
// finds no free column, which gives 1 + 1 + 5 = 7.
TEST(Stdist, EqualCostsGoToTheLowestRowThenColumn) {
  // Every pair costs 1: the greedy takes the diagonal in scan order.
  const MatchSettings s{5, 5, 0, 0, 1};
  const Result r = runStdist(line({0, 0, 0}), line({1, 1}), lineModel(), s);
  EXPECT_EQ(r.match1, (std::vector<std::int32_t>{0, 1, -1}));
  EXPECT_EQ(r.match2, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(r.dist, 7.0);
}

// The position of the NaN matters. In row 0 it occupies the first cell and no pair is made at all,
// although row 1 has finite costs: four unmatched points at 5 give 20. In row 1 the pair of cost 0
// is still found and only two points stay unmatched, giving 10.
TEST(Stdist, NotANumberInTheFirstCellStopsTheConstruction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const MatchSettings s{5, 5, 0, 1, 0};
  const Result r = runStdist(line({nan, 1}), line({1, 2}), lineModel(), s);
  EXPECT_EQ(r.match1, (std::vector<std::int32_t>{-1, -1}));
  EXPECT_EQ(r.dist, 20.0);
  // Elsewhere a NaN cost is simply never chosen.
  const Result later = runStdist(line({1, nan}), line({1, 2}), lineModel(), s);
  EXPECT_EQ(later.match1, (std::vector<std::int32_t>{0, -1}));
  EXPECT_EQ(later.dist, 10.0);
}

// The caller's arrays must be set to -1 even when the call throws. They start at 7, so a -1 found
// afterwards was written by the call before the exception left it.
TEST(Stdist, FailedAllocationLeavesEveryEntryUnmatched) {
  const std::size_t n = std::size_t{1} << 24;  // a cost table of 2^48 doubles
  std::vector<std::int32_t> m1(n, 7), m2(n, 7);
  // With no weights the points have no coordinates, so empty coordinate arrays are valid for any n
  // and the test itself needs little memory beyond the two match arrays.
  const Model none{{}, {}, 1.0};
  const MatchSettings s{1, 1, 0, 0, 1};
  EXPECT_THROW(distance::stdist({}, n, {}, n, none.view(), s, m1, m2), std::bad_alloc);
  EXPECT_TRUE(std::all_of(m1.begin(), m1.end(), [](int v) { return v == -1; }));
  EXPECT_TRUE(std::all_of(m2.begin(), m2.end(), [](int v) { return v == -1; }));
}

// ---------------------------------------------------------------------------
// Independent oracles on random patterns full of ties.

// The pure greedy (searchDepth 0, greedyOnly 1) formulated independently:
// sort all pairs by (cost, row, column) and take each whose row and column are
// still free while its cost is below insertCost + deleteCost.
std::vector<std::int32_t> greedyBySortedPairs(const Pattern& a, const Pattern& b, const Model& m, double insertCost,
                                              double deleteCost) {
  // Tuples compare element by element, so a plain sort orders by cost and breaks ties by the lower
  // row, then the lower column.
  std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
  // Coordinates are stored by column, so a point is passed as the address of its first coordinate
  // together with the stride n to the next one.
  for (std::size_t i = 0; i < a.n; ++i)
    for (std::size_t j = 0; j < b.n; ++j)
      pairs.emplace_back(distance::pointCost(&a.coords[i], a.n, &b.coords[j], b.n, m.view()), i, j);
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::int32_t> match1(a.n, -1);
  std::vector<bool> colUsed(b.n, false);
  for (const auto& [cost, i, j] : pairs) {
    // The costs ascend, so the first one at or above the sum ends the search; a cost equal to the
    // sum is not matched.
    if (!(cost < insertCost + deleteCost)) break;
    if (match1[i] != -1 || colUsed[j]) continue;
    match1[i] = static_cast<std::int32_t>(j);
    colUsed[j] = true;
  }
  return match1;
}

// Input of one random trial; describe goes into the failure messages, since a trial number alone
// would not show the patterns.
struct RandomInstance {
  Pattern a, b;
  Model model;
  MatchSettings settings;
  std::string describe() const {
    std::ostringstream out;
    out << "n1 " << a.n << " n2 " << b.n << " nDims " << model.weights.size() << " power " << model.power << " ins "
        << settings.insertCost << " del " << settings.deleteCost << " tol " << settings.tolerance << " depth "
        << settings.searchDepth << " greedy " << settings.greedyOnly << "\n first:";
    for (double v : a.coords) out << ' ' << v;
    out << "\n second:";
    for (double v : b.coords) out << ' ' << v;
    return out.str();
  }
};

// Sizes start at 0, so empty and one-point patterns occur among the trials. Integer coordinates
// from 0 to 4 make equal costs frequent. The order of the draws is part of the result: adding or
// moving one changes the instances that follow for the same seed.
RandomInstance randomInstance(std::mt19937& rng) {
  std::uniform_int_distribution<int> size(0, 8), dims(1, 3), pick(0, 3);
  RandomInstance r;
  const std::size_t nDims = static_cast<std::size_t>(dims(rng));
  r.a = randomPattern(rng, static_cast<std::size_t>(size(rng)), nDims, 4);
  r.b = randomPattern(rng, static_cast<std::size_t>(size(rng)), nDims, 4);
  for (std::size_t k = 0; k < nDims; ++k) {
    r.model.weights.push_back(pick(rng) == 0 ? 2.0 : 1.0);
    r.model.kinds.push_back(pick(rng) % 2);
  }
  r.model.power = pick(rng) == 0 ? 2.0 : 1.0;
  const double costs[] = {0.5, 1, 1.5, 2, 3};
  r.settings.insertCost = costs[std::uniform_int_distribution<int>(0, 4)(rng)];
  r.settings.deleteCost = costs[std::uniform_int_distribution<int>(0, 4)(rng)];
  r.settings.tolerance = pick(rng) == 0 ? 0.25 : 0.0;
  // Covers no exchange (-1), no path search (0) and path searches of depth 1 to 3.
  r.settings.searchDepth = std::uniform_int_distribution<int>(-1, 3)(rng);
  r.settings.greedyOnly = pick(rng) % 2;
  return r;
}

// Prices the pairs afresh from the coordinates. Entries other than -1 are used as indices
// unchecked, so the caller has to verify their range first.
double matchedCost(const RandomInstance& r, const std::vector<std::int32_t>& match1) {
  double sum = 0.0;
  for (std::size_t i = 0; i < r.a.n; ++i)
    if (match1[i] != -1)
      sum += distance::pointCost(&r.a.coords[i], r.a.n, &r.b.coords[static_cast<std::size_t>(match1[i])], r.b.n,
                                 r.model.view());
  return sum;
}

// The tolerance stays random while the oracle has none, so this also checks that it does not
// affect the pure greedy.
TEST(Stdist, PureGreedyEqualsGreedyBySortedPairs) {
  std::mt19937 rng(20261222);
  for (int trial = 0; trial < 3000; ++trial) {
    RandomInstance r = randomInstance(rng);
    r.settings.searchDepth = 0;
    r.settings.greedyOnly = 1;
    const Result got = runStdist(r.a, r.b, r.model, r.settings);
    EXPECT_EQ(got.match1, greedyBySortedPairs(r.a, r.b, r.model, r.settings.insertCost, r.settings.deleteCost))
        << r.describe();
  }
}

TEST(Stdist, MatchingIsConsistentAndPricedByItsDistance) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 3000; ++trial) {
    const RandomInstance r = randomInstance(rng);
    const Result got = runStdist(r.a, r.b, r.model, r.settings);
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < r.a.n; ++i) {
      const std::int32_t j = got.match1[i];
      if (j == -1) continue;
      ++pairs;
      // These two stop the test on a bad index before it is used to read match2 below and the
      // coordinates in matchedCost.
      ASSERT_GE(j, 0);
      ASSERT_LT(static_cast<std::size_t>(j), r.b.n) << r.describe();
      EXPECT_EQ(got.match2[static_cast<std::size_t>(j)], static_cast<std::int32_t>(i)) << r.describe();
    }
    // The loop has shown that each entry of match1 is mirrored in match2. Equal counts rule out
    // the rest: an entry of match2 that no row points back to.
    const auto back = std::count_if(got.match2.begin(), got.match2.end(), [](int v) { return v != -1; });
    EXPECT_EQ(static_cast<std::size_t>(back), pairs) << r.describe();
    const double expected = matchedCost(r, got.match1) + static_cast<double>(r.a.n - pairs) * r.settings.deleteCost +
                            static_cast<double>(r.b.n - pairs) * r.settings.insertCost;
    // The sum may be added up in another order than inside stdist, so rounding is allowed for; the
    // 1 keeps the margin positive when the expected distance is 0.
    EXPECT_NEAR(got.dist, expected, 1e-9 * (1.0 + std::fabs(expected))) << r.describe();
  }
}

TEST(Stdist, ExchangeLeavesNoImprovingSwapWithZeroTolerance) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    RandomInstance r = randomInstance(rng);
    r.settings.searchDepth = 0;
    r.settings.greedyOnly = 0;
    r.settings.tolerance = 0.0;
    const Result got = runStdist(r.a, r.b, r.model, r.settings);
    // With fewer than two points on a side there are no two pairs to swap.
    if (r.a.n < 2 || r.b.n < 2) continue;
    auto cost = [&](std::size_t i, std::int32_t j) {
      return distance::pointCost(&r.a.coords[i], r.a.n, &r.b.coords[static_cast<std::size_t>(j)], r.b.n,
                                 r.model.view());
    };
    for (std::size_t a = 0; a < r.a.n; ++a)
      for (std::size_t b = a + 1; b < r.a.n; ++b) {
        const std::int32_t ma = got.match1[a], mb = got.match1[b];
        if (ma == -1 || mb == -1) continue;
        // Cost after swapping the partners minus cost now. The crossed worked case would give (3 +
        // 4) - (8 + 1) = -2 and fail; a swap of equal cost gives 0 and is allowed.
        const double delta = (cost(a, mb) + cost(b, ma)) - (cost(a, ma) + cost(b, mb));
        EXPECT_GE(delta, 0.0) << r.describe();
      }
  }
}

}  // namespace
}  // namespace pointproto::testing
