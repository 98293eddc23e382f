// The optimal matching at every ratio of the unmatched costs to the pair
// costs, and where the pair cost underflows: the matching returned is a
// least one for the pair costs the library computes, against oracles that
// sum in binary128.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "optimal/candidates.h"
#include "optimal_support.h"

namespace pointproto::testing {
namespace {

std::vector<std::int32_t> vec(const WorkVector<std::int32_t>& v) { return {v.begin(), v.end()}; }

// Cases measured where a solver at the scale of insertCost + deleteCost
// returns another matching, and where the pair cost underflows to 0.
TEST(OptimalExactness, RegressionCases) {
  struct Case {
    const char* name;
    Pattern first, second;
    Model model;
    double insertCost, deleteCost;
    std::vector<std::int32_t> match1;
    double dist;  // the direct sum of that matching, as computed
  };
  const double pair = 5.0 - 4.9;  // the cost of matching 5 with 4.9
  const Case cases[] = {
      {"insert 1e17, delete 0: the nearer point", line({0, 5}), line({4.9}), lineModel(), 1e17, 0.0, {-1, 0}, pair},
      {"delete 1e17, insert 0: the nearer point", line({4.9}), line({0, 5}), lineModel(), 0.0, 1e17, {1}, pair},
      {"insert 1e17, delete 0, mirrored order", line({5, 0}), line({4.9}), lineModel(), 1e17, 0.0, {0, -1}, pair},
      {"the cost underflows to 0: matched", line({1e-170}), line({0}), lineModel(), 1e-200, 1e-200, {0}, 0.0},
      {"a separate term underflows to 0: matched",
       line({1e-170}),
       line({0}),
       {{1e300}, {0}, 2.0},
       1e-200,
       1e-200,
       {0},
       0.0},
      {"a square root of underflowed squares, 2-D",
       {1, {1e-170, 3e-170}},
       {1, {0, 0}},
       {{1, 1}, {1, 1}, 1.0},
       1e-250,
       0.0,
       {0},
       0.0},
      {"a tiny weight, power 0.5", line({1e-100}), line({0}), {{1e-160}, {1}, 0.5}, 1e-300, 1e-300, {0}, 0.0},
  };
  for (const Case& c : cases) {
    const Problem p{c.first, c.second, c.model, c.insertCost, c.deleteCost};
    for (const optimal::Method method : kSolvers) {
      const optimal::OptimalMatching r = solve(p, nullptr, method);
      EXPECT_EQ(vec(r.match1), c.match1) << nameOf(method) << ", " << c.name;
      EXPECT_EQ(r.dist, c.dist) << nameOf(method) << ", " << c.name;
      ASSERT_NO_FATAL_FAILURE(expectCertified(p, denseCosts(p), r)) << c.name;
    }
  }
}

// Every candidate bound holds for the computed cost where the coordinates,
// weights and threshold sit near the ends of the double range: the pairs
// found are exactly the pairs of the full table that are cheaper than the
// threshold.
TEST(OptimalExactness, CandidatesAtTheEndsOfTheRange) {
  struct Case {
    const char* name;
    Model model;
    double scale;  // coordinates uniform on [0, 6 scale)
    double threshold;
  };
  const Case cases[] = {
      {"squares underflow", {{1, 1}, {1, 1}, 1.0}, 1e-165, 1e-200},
      {"squares underflow, power 2", {{1, 1}, {1, 1}, 2.0}, 1e-160, 1e-300},
      {"powers underflow, huge weight", {{1e300, 1}, {0, 0}, 2.0}, 1e-165, 1e-10},
      {"tiny weight", {{1e-160, 1}, {1, 0}, 1.0}, 1e-150, 1e-250},
      {"power 0.25, tiny threshold", {{1, 1}, {1, 1}, 0.25}, 1e-120, 1e-200},
      {"subnormal threshold", {{1, 1}, {1, 0}, 1.0}, 1e-320, 1e-321},
      {"huge coordinates", {{1, 1}, {1, 1}, 1.0}, 1e150, 1e150},
  };
  std::mt19937 rng(1701);
  for (const Case& c : cases) {
    const std::size_t d = c.model.weights.size(), n1 = 60, n2 = 70;
    std::uniform_real_distribution<double> coord(0.0, 6.0);
    Pattern a{n1, std::vector<double>(n1 * d)}, b{n2, std::vector<double>(n2 * d)};
    for (double& v : a.coords) v = coord(rng) * c.scale;
    for (double& v : b.coords) v = coord(rng) * c.scale;
    for (std::size_t k = 0; k < d; ++k) a.coords[k * n1] = b.coords[k * n2];  // one duplicate point
    const Problem p{a, b, c.model, c.threshold / 2, c.threshold / 2};
    const std::vector<double> cost = denseCosts(p);
    const optimal::Candidates found = optimal::candidatePairs(a.coords, n1, b.coords, n2, c.model.view(), c.threshold);
    std::size_t expected = 0;
    for (double v : cost) expected += c.threshold > v ? 1 : 0;
    ASSERT_EQ(found.pairs(), expected) << c.name;
    for (std::size_t r = 0; r < n1; ++r)
      for (std::uint64_t e = found.rowStart[r]; e < found.rowStart[r + 1]; ++e)
        ASSERT_EQ(found.cost[e], cost[found.rowPoint[r] * n2 + found.columnPoint[found.column[e]]]) << c.name;
  }
}

// insertCost / deleteCost from 1 to 1e17 times the pair costs, one of them
// 0: tiny patterns against every matching, a few dozen points against the
// dense assignment, both summed in binary128. The distance returned lies
// above the least one by no more than the rounding of its own pair costs.
TEST(OptimalExactness, SweepOfUnmatchedCostsAgainstWideOracles) {
  const Model models[] = {lineModel(), {{1, 1}, {1, 1}, 1.0}, {{1, 2}, {1, 0}, 2.0}};
  std::mt19937 rng(1702);
  std::uniform_real_distribution<double> coord(0.0, 3.0);
  auto pattern = [&](std::size_t n, std::size_t d) {
    Pattern x{n, std::vector<double>(n * d)};
    for (double& v : x.coords) v = coord(rng);
    return x;
  };
  for (const Model& model : models)
    for (int e = 0; e <= 17; ++e) {
      const double big = std::pow(10.0, e);
      for (const bool insertBig : {true, false}) {
        const double ins = insertBig ? big : 0.0, del = insertBig ? 0.0 : big;
        const std::size_t d = model.weights.size();
        for (int round = 0; round < 4; ++round) {
          const Problem p{pattern(1 + rng() % 6, d), pattern(1 + rng() % 6, d), model, ins, del};
          const std::vector<double> cost = denseCosts(p);
          const Wide least = bruteForceDistanceIn<Wide>(p, cost);
          for (const optimal::Method method : kSolvers) {
            const optimal::OptimalMatching r = solve(p, nullptr, method);
            ASSERT_NO_FATAL_FAILURE(expectCertified(p, cost, r)) << p.describe();
            EXPECT_LE(excessOverPairCosts(p, cost, r.match1, least), 1e-13) << nameOf(method) << ", " << p.describe();
          }
        }
        const Problem p{pattern(30 + rng() % 20, d), pattern(30 + rng() % 20, d), model, ins, del};
        const std::vector<double> cost = denseCosts(p);
        const Wide least = denseAssignmentIn<Wide>(p, cost, wideFar(p, cost));
        for (const optimal::Method method : kSolvers) {
          const optimal::OptimalMatching r = solve(p, nullptr, method);
          ASSERT_NO_FATAL_FAILURE(expectCertified(p, cost, r)) << p.describe();
          EXPECT_LE(excessOverPairCosts(p, cost, r.match1, least), 1e-13) << nameOf(method) << ", " << p.describe();
        }
      }
    }
}

}  // namespace
}  // namespace pointproto::testing
