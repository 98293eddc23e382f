#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <utility>

#include "distance/stdist.h"
#include "optimal/candidates.h"
#include "optimal_support.h"

namespace pointproto::testing {
namespace {

// Cost models that exercise every part of the cost and of the coordinate
// bounds: the Euclidean group alone, separate terms alone, both, zero
// weights (no bound on that coordinate), powers other than 1.
struct Setting {
  const char* name;
  Model model;
};

const Setting kSettings[] = {
    {"euclidean 2-D", {{1, 1}, {1, 1}, 1.0}},       {"line", {{1}, {1}, 1.0}},
    {"separate terms", {{1, 2}, {0, 0}, 1.0}},      {"mixed, power 2", {{1, 0.5, 2}, {1, 1, 0}, 2.0}},
    {"a zero weight", {{1, 0, 1}, {1, 1, 0}, 1.0}}, {"power 0.5", {{1, 1}, {1, 0}, 0.5}},
    {"power 3, weighted", {{3, 1}, {1, 1}, 3.0}},   {"every weight zero", {{0, 0}, {1, 0}, 1.0}},
};

Problem randomProblem(std::mt19937& rng, std::size_t n1, std::size_t n2, const Model& model, int range,
                      double insertCost, double deleteCost) {
  const std::size_t d = model.weights.size();
  return {randomPattern(rng, n1, d, range), randomPattern(rng, n2, d, range), model, insertCost, deleteCost};
}

// ---------------------------------------------------------------------------
// The candidate pairs are exactly the pairs cheaper than the threshold.

TEST(OptimalCandidates, EqualTheCheapPairsOfTheFullTable) {
  struct Case {
    const char* name;
    Model model;
    double threshold;
  };
  const Case cases[] = {
      {"euclidean", {{1, 1}, {1, 1}, 1.0}, 0.9},
      {"separate, power 2", {{1, 3}, {0, 0}, 2.0}, 0.7},
      {"mixed, tiny power", {{1, 1, 1}, {1, 0, 1}, 0.05}, 1.2},
      {"large power", {{1, 2}, {1, 0}, 7.0}, 0.3},
      {"huge and tiny weights", {{1e6, 1e-6, 1}, {1, 0, 0}, 1.0}, 2.0},
      {"a zero weight", {{0, 1, 1}, {1, 1, 0}, 1.5}, 0.8},
      {"five coordinates", {{1, 1, 1, 1, 1}, {1, 1, 0, 1, 1}, 1.0}, 1.1},
      {"every weight zero", {{0, 0}, {1, 0}, 1.0}, 0.5},
      {"threshold 0", {{1, 1}, {1, 1}, 1.0}, 0.0},
  };
  std::mt19937 rng(1601);
  for (const Case& c : cases) {
    const std::size_t d = c.model.weights.size();
    for (int round = 0; round < 3; ++round) {
      // Real coordinates on [0, 6), with duplicates, a tight cluster and
      // points of the first pattern far outside the second's range.
      std::uniform_real_distribution<double> coord(0.0, 6.0);
      const std::size_t n1 = 150 + 40 * static_cast<std::size_t>(round), n2 = 170;
      Pattern a{n1, std::vector<double>(n1 * d)}, b{n2, std::vector<double>(n2 * d)};
      for (double& v : a.coords) v = coord(rng);
      for (double& v : b.coords) v = coord(rng);
      for (std::size_t k = 0; k < d; ++k) {
        a.coords[0 + k * n1] = b.coords[0 + k * n2];  // a duplicate point
        a.coords[1 + k * n1] = 1e3 + static_cast<double>(k);
        for (std::size_t j = 2; j < 12; ++j) b.coords[j + k * n2] = 3.0 + 1e-9 * static_cast<double>(j);
      }
      const Problem p{a, b, c.model, c.threshold / 2, c.threshold / 2};
      const std::vector<double> cost = denseCosts(p);
      const optimal::Candidates found = optimal::candidatePairs(a.coords, n1, b.coords, n2, c.model.view(),
                                                                c.threshold);
      ASSERT_EQ(found.rowStart.size(), n1 + 1) << c.name;
      ASSERT_EQ(std::set<std::uint32_t>(found.rowPoint.begin(), found.rowPoint.end()).size(), n1);
      ASSERT_EQ(std::set<std::uint32_t>(found.columnPoint.begin(), found.columnPoint.end()).size(), n2);
      for (std::size_t r = 0; r < n1; ++r) {
        const std::size_t i = found.rowPoint[r];
        ASSERT_LT(i, n1);
        std::vector<std::pair<std::uint32_t, double>> expected, got;
        for (std::size_t j = 0; j < n2; ++j)
          if (c.threshold > cost[i * n2 + j]) expected.emplace_back(static_cast<std::uint32_t>(j), cost[i * n2 + j]);
        for (std::uint64_t e = found.rowStart[r]; e < found.rowStart[r + 1]; ++e) {
          ASSERT_LT(found.column[e], n2);
          if (e > found.rowStart[r]) {
            ASSERT_LT(found.column[e - 1], found.column[e]) << "internal columns ascend";
          }
          got.emplace_back(found.columnPoint[found.column[e]], found.cost[e]);
        }
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << c.name << ", row " << i << ", round " << round;
      }
    }
  }
}

// The bounds hold at the edge: a pair just inside is a candidate, whatever
// the power, and the bound is finite only where the cost bounds it.
TEST(OptimalCandidates, BoundsPerCoordinate) {
  const Model m{{2, 0, 4, 1}, {1, 1, 0, 0}, 2.0};
  std::vector<double> bounds(4);
  optimal::coordinateBounds(m.view(), 9.0, bounds);
  EXPECT_NEAR(bounds[0], 1.5, 1e-6);   // (2 |d|)^2 < 9
  EXPECT_TRUE(std::isinf(bounds[1]));  // zero weight
  EXPECT_NEAR(bounds[2], 1.5, 1e-6);   // 4 |d|^2 < 9
  EXPECT_NEAR(bounds[3], 3.0, 1e-6);   // |d|^2 < 9
  for (double b : {bounds[0], bounds[2], bounds[3]}) EXPECT_GT(b, 0.0);
  const Model negative{{1, -1}, {1, 0}, 1.0};
  std::vector<double> none(2);
  optimal::coordinateBounds(negative.view(), 1.0, none);
  EXPECT_TRUE(std::isinf(none[0]) && std::isinf(none[1])) << "a negative weight bounds nothing";
}

// ---------------------------------------------------------------------------
// Tiny patterns: equal to the least distance over every matching.

TEST(Optimal, EqualsEnumerationOnEveryPairOfTinySizes) {
  std::mt19937 rng(16);
  const std::pair<double, double> costs[] = {{1, 1}, {0.5, 2}, {2.5, 1.5}};
  for (const Setting& s : kSettings)
    for (std::size_t n1 = 0; n1 <= 7; ++n1)
      for (std::size_t n2 = 0; n2 <= 7; ++n2)
        for (const auto& [ins, del] : costs) {
          // Coordinates 0..3: many equal costs and duplicate points.
          const Problem p = randomProblem(rng, n1, n2, s.model, 3, ins, del);
          const std::vector<double> cost = denseCosts(p);
          const double least = bruteForceDistance(p, cost);
          for (const optimal::Method method : kSolvers) {
            const optimal::OptimalMatching r = solve(p, nullptr, method);
            ASSERT_NO_FATAL_FAILURE(expectCertified(p, cost, r))
                << nameOf(method) << ", " << s.name << ": " << p.describe();
            EXPECT_TRUE(nearlyEqual(r.dist, least, 1e-12)) << nameOf(method) << ", " << s.name << ": " << p.describe();
          }
        }
}

// ---------------------------------------------------------------------------
// A few hundred points: equal to a dense assignment on the augmented matrix.

TEST(Optimal, EqualsDenseAssignmentOnHundredsOfPoints) {
  struct Case {
    const char* name;
    Model model;
    std::size_t n1, n2;
    int range;  // integer coordinates 0..range; 0 for real ones on [0, 10)
    double insertCost, deleteCost;
  };
  const Case cases[] = {
      {"euclidean, integer grid, many ties", {{1, 1}, {1, 1}, 1.0}, 200, 240, 12, 1.5, 1.0},
      {"separate terms, duplicates", {{1, 2}, {0, 0}, 1.0}, 260, 220, 6, 2.0, 2.0},
      {"mixed, power 2", {{1, 0.5, 2}, {1, 1, 0}, 2.0}, 230, 230, 0, 3.0, 1.0},
      {"power 0.5, a zero weight", {{1, 0, 1}, {1, 1, 0}, 0.5}, 180, 250, 0, 0.8, 0.9},
  };
  std::mt19937 rng(1602);
  for (const Case& c : cases) {
    Problem p;
    if (c.range > 0) {
      p = randomProblem(rng, c.n1, c.n2, c.model, c.range, c.insertCost, c.deleteCost);
    } else {
      const std::size_t d = c.model.weights.size();
      std::uniform_real_distribution<double> coord(0.0, 10.0);
      p = {{c.n1, std::vector<double>(c.n1 * d)},
           {c.n2, std::vector<double>(c.n2 * d)},
           c.model,
           c.insertCost,
           c.deleteCost};
      for (double& v : p.first.coords) v = coord(rng);
      for (double& v : p.second.coords) v = coord(rng);
      // Duplicate points, within and across the patterns.
      for (std::size_t k = 0; k < d; ++k)
        for (std::size_t i = 0; i < 20; ++i) {
          p.first.coords[i + k * c.n1] = p.second.coords[i + k * c.n2];
          p.first.coords[i + 20 + k * c.n1] = p.first.coords[i + k * c.n1];
        }
    }
    const std::vector<double> cost = denseCosts(p);
    const double dense = denseAssignment(p, cost);
    for (const optimal::Method method : kSolvers) {
      const optimal::OptimalMatching r = solve(p, nullptr, method);
      ASSERT_NO_FATAL_FAILURE(expectCertified(p, cost, r)) << nameOf(method) << ", " << c.name;
      EXPECT_TRUE(nearlyEqual(r.dist, dense, 1e-12))
          << nameOf(method) << ", " << c.name << ": " << r.dist << " against " << dense;
      EXPECT_TRUE(nearlyEqual(r.dist, formulaDistance(p, cost, r.match1), 1e-12)) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
// Never above stdist, under every setting of its construction.

TEST(Optimal, NeverAboveStdist) {
  const distance::MatchSettings constructions[] = {
      {0, 0, 0.0, 0, 1},   // greedy
      {0, 0, 0.0, 0, 0},   // greedy with exchange
      {0, 0, 0.0, 2, 0},   // path search, depth 2
      {0, 0, 0.0, 1, 1},   // path search, depth 1
      {0, 0, 0.25, 2, 0},  // depth 2 with a tolerance
      {0, 0, 0.0, -1, 0},  // negative depth: greedy without exchange
  };
  std::mt19937 rng(1603);
  std::uniform_int_distribution<std::size_t> size(0, 40);
  for (const Setting& s : kSettings)
    for (int round = 0; round < 6; ++round) {
      const double ins = 0.5 + round % 3, del = 1.0 + round % 2;
      const Problem p = randomProblem(rng, size(rng), size(rng), s.model, 5, ins, del);
      const std::vector<double> cost = denseCosts(p);
      const optimal::OptimalMatching r = solve(p);
      ASSERT_NO_FATAL_FAILURE(expectCertified(p, cost, r)) << s.name << ": " << p.describe();
      for (distance::MatchSettings m : constructions) {
        m.insertCost = ins;
        m.deleteCost = del;
        const Result greedy = runStdist(p.first, p.second, p.model, m);
        EXPECT_LE(r.dist, greedy.dist + 1e-12 * std::max(1.0, std::fabs(greedy.dist)))
            << s.name << ", depth " << m.searchDepth << ", greedyOnly " << m.greedyOnly << ": " << p.describe();
      }
    }
}

// ---------------------------------------------------------------------------
// Worked cases and tie rules.

TEST(Optimal, WorkedCasesAndTies) {
  struct Case {
    const char* name;
    std::vector<double> first, second;
    double unmatchedCost;
    std::vector<std::int32_t> match1, match2;
    double dist;
  };
  const Case cases[] = {
      {"uncrossed pairs", {0, 4}, {3, 8}, 5, {0, 1}, {0, 1}, 7},
      {"both pairs beat one", {0, 4}, {3, 8}, 3.5, {0, 1}, {0, 1}, 7},
      {"pair at the threshold is not made", {0}, {10}, 5, {-1}, {-1}, 10},
      {"equal columns: the first", {0}, {1, -1}, 5, {0}, {0, -1}, 6},
      {"equal rows: the first keeps its partner", {0, 0}, {1}, 5, {0, -1}, {0}, 6},
      {"duplicates on both sides", {0, 0}, {1, 1}, 5, {0, 1}, {0, 1}, 2},
      {"empty first pattern", {}, {1, 2}, 5, {}, {-1, -1}, 10},
      {"empty second pattern", {1, 2, 3}, {}, 5, {-1, -1, -1}, {}, 15},
  };
  for (const Case& c : cases) {
    const Problem p{line(c.first), line(c.second), lineModel(), c.unmatchedCost, c.unmatchedCost};
    const optimal::OptimalMatching r = solve(p);
    EXPECT_EQ(std::vector<std::int32_t>(r.match1.begin(), r.match1.end()), c.match1) << c.name;
    EXPECT_EQ(std::vector<std::int32_t>(r.match2.begin(), r.match2.end()), c.match2) << c.name;
    EXPECT_EQ(r.dist, c.dist) << c.name;
    ASSERT_NO_FATAL_FAILURE(expectCertified(p, denseCosts(p), r)) << c.name;
  }
}

// Where the optimum is stdist's own matching, the matchings are the same and
// the distances agree but for the order of summation (stdist sums from the
// unmatched distance, the optimal matching reports the direct sum): every
// pair of one point against many, and patterns far enough apart that greedy
// is optimal.
TEST(Optimal, SameMatchingAsStdistWhereGreedyIsOptimal) {
  std::mt19937 rng(1604);
  std::uniform_real_distribution<double> jitter(-0.2, 0.2);
  for (std::size_t n = 1; n <= 30; ++n) {
    Pattern a{n, std::vector<double>(2 * n)}, b{n + 3, std::vector<double>(2 * (n + 3))};
    for (std::size_t k = 0; k < 2; ++k) {
      for (std::size_t i = 0; i < n; ++i) a.coords[i + k * n] = 10.0 * static_cast<double>(i) + jitter(rng);
      for (std::size_t j = 0; j < n + 3; ++j)
        b.coords[j + k * (n + 3)] = 10.0 * static_cast<double>((j * 7) % (n + 3)) + jitter(rng);
    }
    const Problem p{a, b, {{1, 1}, {1, 1}, 1.0}, 0.7, 0.45};
    const optimal::OptimalMatching r = solve(p);
    const Result s = runStdist(a, b, p.model, {0.7, 0.45, 0.0, 0, 1});
    EXPECT_EQ(std::vector<std::int32_t>(r.match1.begin(), r.match1.end()), s.match1) << "n " << n;
    EXPECT_TRUE(nearlyEqual(r.dist, s.dist, 1e-14)) << "n " << n;

    // Many points against one.
    const Pattern one{1, {b.coords[0], b.coords[n + 3]}};
    const optimal::OptimalMatching r1 = solve({a, one, p.model, 0.7, 0.45});
    const Result s1 = runStdist(a, one, p.model, {0.7, 0.45, 0.0, 0, 1});
    EXPECT_EQ(std::vector<std::int32_t>(r1.match1.begin(), r1.match1.end()), s1.match1) << "n " << n;
    EXPECT_TRUE(nearlyEqual(r1.dist, s1.dist, 1e-14)) << "n " << n << " against one point";
  }
}

}  // namespace
}  // namespace pointproto::testing

namespace pointproto::testing {
namespace {

// The automatic choice: the dense solver where most pairs are candidates
// (it gives no duals), the sparse one otherwise; the distance is the least
// one either way, on a lattice full of equal costs and on shuffled points.
TEST(Optimal, ChoosesTheDenseSolverWhereMostPairsAreCandidates) {
  struct Case {
    const char* name;
    double unmatchedCost;
    bool dense;
  };
  const Case cases[] = {
      {"every pair a candidate", 50.0, true},
      {"two thirds and more", 9.0, true},
      {"local costs", 0.6, false},
  };
  std::mt19937 rng(1606);
  for (const Case& c : cases)
    for (const bool lattice : {true, false}) {
      const std::size_t n1 = 121, n2 = 130;
      Problem p{randomPattern(rng, n1, 2, 10),
                randomPattern(rng, n2, 2, 10),
                {{1, 1}, {1, 1}, 1.0},
                c.unmatchedCost,
                c.unmatchedCost};
      if (!lattice) {
        std::uniform_real_distribution<double> coord(0.0, 10.0);
        for (double& v : p.first.coords) v = coord(rng);
        for (double& v : p.second.coords) v = coord(rng);
      }
      const std::vector<double> cost = denseCosts(p);
      const optimal::OptimalMatching r = solve(p);
      EXPECT_EQ(r.rowDual.empty(), c.dense) << c.name;
      ASSERT_NO_FATAL_FAILURE(expectCertified(p, cost, r)) << c.name;
      EXPECT_TRUE(nearlyEqual(r.dist, denseAssignment(p, cost), 1e-12)) << c.name << (lattice ? ", lattice" : "");
    }
}

}  // namespace
}  // namespace pointproto::testing
