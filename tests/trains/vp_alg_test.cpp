#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "failing_allocation.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

using trains::VpCosts;

struct VpCase {
  const char* name;
  Train first, second;
  VpCosts costs;
  std::vector<std::int32_t> match1, match2;
  double dist;
};

TEST(VpAlg, WorkedCases) {
  const VpCase cases[] = {
      {"both empty", {}, {}, {1, 1, 1}, {}, {}, 0},
      {"no first times", {}, {1, 2, 3}, {1, 2, 5}, {}, {-1, -1, -1}, 6},
      {"no second times", {1, 2}, {}, {1, 2, 5}, {-1, -1}, {}, 10},
      {"close pair", {1.0}, {1.5}, {1, 1, 1}, {0}, {0}, 0.5},
      {"pair as dear as two unmatched times is not made", {0}, {2}, {1, 1, 1}, {-1}, {-1}, 2},
      {"far time left unmatched", {0, 10}, {10.25}, {1, 1, 1}, {-1, 0}, {1}, 1.25},
      {"equal pairings: the later time stays unmatched", {0, 1}, {0.5}, {1, 0.5, 0.5}, {0, -1}, {0}, 1},
      // Two alignments cost 8; the deletion wins the tie at the last cell.
      {"deletion wins over insertion", {0, 10}, {10, 0}, {1, 4, 4}, {1, -1}, {-1, 0}, 8},
  };
  for (const auto& c : cases) {
    const Alignment r = runVpAlg(c.first, c.second, c.costs);
    EXPECT_EQ(r.match1, c.match1) << c.name;
    EXPECT_EQ(r.match2, c.match2) << c.name;
    EXPECT_EQ(r.dist, c.dist) << c.name;
  }
}

TEST(VpAlg, BordersAreRunningSums) {
  // Ten additions of 0.1 do not give 1.0; the borders must add repeatedly.
  double expected = 0.0;
  for (int k = 0; k < 10; ++k) expected += 0.1;
  ASSERT_NE(expected, 1.0);
  const Train ten(10, 3.0);
  EXPECT_EQ(runVpAlg({}, ten, {1, 0.1, 7}).dist, expected);
  EXPECT_EQ(runVpAlg(ten, {}, {1, 7, 0.1}).dist, expected);
}

// Brute force over every order-preserving matching: each time of the first
// train, in order, is either unmatched or paired with a later time of the
// second train than the previous pair used.
double bruteForce(const Train& a, const Train& b, const VpCosts& k) {
  double best = std::numeric_limits<double>::infinity();
  std::function<void(std::size_t, std::size_t, std::size_t, double)> walk = [&](std::size_t i, std::size_t nextFree,
                                                                                std::size_t pairs, double pairCost) {
    if (i == a.size()) {
      const double cost = pairCost + static_cast<double>(a.size() - pairs) * k.deleteCost +
                          static_cast<double>(b.size() - pairs) * k.insertCost;
      best = std::min(best, cost);
      return;
    }
    walk(i + 1, nextFree, pairs, pairCost);
    for (std::size_t j = nextFree; j < b.size(); ++j)
      walk(i + 1, j + 1, pairs + 1, pairCost + std::fabs(a[i] - b[j]) * k.shiftCost);
  };
  walk(0, 0, 0, 0.0);
  return best;
}

// Checks that match1/match2 are consistent and order-preserving and returns
// the cost of the alignment they describe.
double alignmentCost(const Train& a, const Train& b, const VpCosts& k, const Alignment& r, const std::string& where) {
  double cost = 0.0;
  std::size_t pairs = 0;
  std::int32_t last = -1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::int32_t j = r.match1[i];
    if (j == -1) continue;
    EXPECT_GT(j, last) << where;
    EXPECT_LT(static_cast<std::size_t>(j), b.size()) << where;
    EXPECT_EQ(r.match2[static_cast<std::size_t>(j)], static_cast<std::int32_t>(i)) << where;
    last = j;
    ++pairs;
    cost += std::fabs(a[i] - b[static_cast<std::size_t>(j)]) * k.shiftCost;
  }
  EXPECT_EQ(static_cast<std::size_t>(
                std::count_if(r.match2.begin(), r.match2.end(), [](std::int32_t v) { return v != -1; })),
            pairs)
      << where;
  return cost + static_cast<double>(a.size() - pairs) * k.deleteCost +
         static_cast<double>(b.size() - pairs) * k.insertCost;
}

TEST(VpAlg, EqualsTheBruteForceMinimumOnTinyTrains) {
  // Small integer times and dyadic costs: every sum is exact, so the
  // distance, the brute force and the alignment's cost agree to the bit.
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> size(0, 6), pick(0, 4);
  const double costs[] = {0.25, 0.5, 1, 1.5, 2};
  for (int trial = 0; trial < 3000; ++trial) {
    const bool sorted = trial % 2 == 0;
    const Train a = randomTrain(rng, static_cast<std::size_t>(size(rng)), 6, sorted);
    const Train b = randomTrain(rng, static_cast<std::size_t>(size(rng)), 6, sorted);
    const VpCosts k{costs[pick(rng)], costs[pick(rng)], costs[pick(rng)]};
    const std::string where = show(a) + " " + show(b) + " shift " + std::to_string(k.shiftCost) + " ins " +
                              std::to_string(k.insertCost) + " del " + std::to_string(k.deleteCost);
    const Alignment r = runVpAlg(a, b, k);
    ASSERT_EQ(r.dist, bruteForce(a, b, k)) << where;
    EXPECT_EQ(alignmentCost(a, b, k, r, where), r.dist) << where;
  }
}

TEST(VpAlg, AlignmentCostsItsDistanceOnRealTimes) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> time(0, 10);
  for (int trial = 0; trial < 300; ++trial) {
    Train a(rng() % 20), b(rng() % 20);
    for (double& t : a) t = time(rng);
    for (double& t : b) t = time(rng);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const VpCosts k{1.0, 0.7, 1.3};
    const Alignment r = runVpAlg(a, b, k);
    const std::string where = show(a) + " " + show(b);
    EXPECT_NEAR(alignmentCost(a, b, k, r, where), r.dist, 1e-12 * (1 + r.dist)) << where;
  }
}

TEST(VpAlg, NaNTimeIsNeverPaired) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN pair cost never wins the strict comparison: the NaN time of the
  // first train is deleted, the other times pair as usual.
  const Alignment r = runVpAlg({0, nan, 5}, {0.5, 5.5}, {1, 1, 1});
  EXPECT_EQ(r.match1, (std::vector<std::int32_t>{0, -1, 1}));
  EXPECT_EQ(r.dist, 2.0);
}

TEST(VpAlg, WorkingMemoryThatCannotBeHadThrows) {
  std::vector<std::int32_t> m1(3, 7), m2(2, 7);
  const Train a{1, 2, 3}, b{1, 2};
  FailingAllocations none(0);
  EXPECT_THROW(trains::vpAlg(a, b, {1, 1, 1}, m1, m2), std::bad_alloc);
}

}  // namespace
}  // namespace pointproto::testing
