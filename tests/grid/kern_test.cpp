/*
 * Checks the scoring of a single candidate point and the growth step that appends the best
 * candidate to a prototype. A candidate's objective sums, over the patterns, the weight times the
 * lowest of deleteCost and the pair cost minus insertCost of that pattern's unmatched points.
 * Hand-worked tables fix the edge cases; random collections are then checked against a direct
 * minimum and against the partners that the step wrote. In a matching, -1 marks an unmatched point
 * and other values mark a taken one. Doubles are compared exactly, so the checks add up patterns
 * in index order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "grid/candidate_grid.h"
#include "grid/kern.h"
#include "grid_support.h"

namespace pointproto::testing {
namespace {

double kernOf(const GridInstance& g, const std::vector<std::int32_t>& protoMatch,
              const std::vector<double>& candidate) {
  return grid::kern(g.collection(), protoMatch, candidate, g.costs());
}

struct KernCase {
  const char* name;
  GridInstance collection;
  std::vector<std::int32_t> protoMatch;
  double candidate;
  double expected;
};

// Each expected value is spelled out as its per-pattern terms, so a failure can be traced by hand.
TEST(Kern, PerPatternBestValuesWeightedInPatternOrder) {
  // One coordinate, weight 1, power 1, insertCost = deleteCost = 1 unless set.
  auto withCosts = [](GridInstance g, double ins, double del) {
    // g is a by-value copy, so changed costs stay within the one case.
    g.insertCost = ins;
    g.deleteCost = del;
    return g;
  };
  // In the first case the candidate 0.5 is 0.5 away from the nearest point of each pattern, at 0
  // and at 1. Each best is 0.5 - 1 = -0.5, and the weights 1 and 2 give -0.5 - 1 = -1.5.
  const KernCase cases[] = {
      {"nearest unmatched point per pattern",
       lineCollection({0, 3, 1, 5}, {1, 1, 2, 2}, {1, 2}),
       {-1, -1, -1, -1},
       0.5,
       (0.5 - 1) + 2 * (0.5 - 1)},
      {"a pattern without unmatched points adds weight * deleteCost",
       lineCollection({0, 1}, {1, 2}, {1, 3}),
       {-1, 0},
       0,
       -1 + 3 * 1},
      {"matched points are ignored however close", lineCollection({0, 1.5}, {1, 1}, {1}), {0, -1}, 0, 0.5},
      {"a pair cost equal to insertCost + deleteCost changes nothing", lineCollection({2}, {1}, {1}), {-1}, 0, 1},
      {"no points: deleteCost times the sum of the weights", lineCollection({}, {}, {1, 2, 0.5}), {}, 0, 3.5},
      {"no patterns: 0", lineCollection({0, 1}, {1, 1}, {}), {-1, -1}, 0, 0},
      {"insertCost + deleteCost <= 0 keeps every best at deleteCost",
       withCosts(lineCollection({0, 0, 1}, {1, 2, 2}, {1, 2}), 1, -1),
       {-1, -1, -1},
       0,
       -3},
      {"a candidate on an unmatched point: best <= -insertCost",
       withCosts(lineCollection({4, 2}, {1, 1}, {1}), 2, 0),
       {-1, -1},
       2,
       -2},
      {"labels outside 1 ... nPatterns belong to no pattern",
       lineCollection({0, 0, 0, 5}, {0, 3, -7, 1}, {1, 2}),
       {-1, -1, -1, -1},
       0,
       1 + 2},
      {"zero and negative pattern weights",
       lineCollection({0, 0}, {1, 2}, {0, -2}),
       {-1, -1},
       0.25,
       0 * (0.25 - 1) + -2 * (0.25 - 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kernOf(c.collection, c.protoMatch, {c.candidate}), c.expected) << c.name;
  }
}

// Oracle: per pattern, the minimum of the values of its unmatched points
// found directly, kept only when below deleteCost.
double directKern(const GridInstance& g, const std::vector<std::int32_t>& protoMatch,
                  const std::vector<double>& candidate) {
  double delta = 0.0;
  const grid::CostSettings costs = g.costs();
  for (std::size_t p = 0; p < g.nPatterns; ++p) {
    std::vector<double> values;
    for (std::size_t i = 0; i < g.nPoints(); ++i)
      if (g.labels[i] == static_cast<std::int32_t>(p + 1) && protoMatch[i] == -1)
        values.push_back(distance::pointCost(candidate.data(), 1, &g.points[i], g.nPoints(), costs.model) -
                         g.insertCost);
    // Starting from deleteCost covers a pattern with no unmatched point, where min_element would
    // have nothing to point at.
    double best = g.deleteCost;
    if (!values.empty()) best = std::min(best, *std::min_element(values.begin(), values.end()));
    delta += g.patternWeights[p] * best;
  }
  return delta;
}

// Leaves about two thirds of the points unmatched (-1) and marks the others as taken by prototype
// point 0.
std::vector<std::int32_t> randomMatching(std::mt19937& rng, std::size_t n) {
  std::vector<std::int32_t> match(n);
  for (auto& m : match) m = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? 0 : -1;
  return match;
}

TEST(Kern, EqualsTheDirectPerPatternMinimum) {
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 3000; ++trial) {
    const GridInstance g = randomGridInstance(rng, {.signedCosts = true, .strayLabels = true});
    const std::vector<std::int32_t> match = randomMatching(rng, g.nPoints());
    std::vector<double> candidate(g.nDims);
    // Whole coordinates from 0 to 3.
    for (double& v : candidate) v = std::uniform_int_distribution<int>(0, 3)(rng);
    EXPECT_EQ(kernOf(g, match, candidate), directKern(g, match, candidate)) << g.describe();
  }
}

// ---------------------------------------------------------------------------
// The growth step.

struct StepResult {
  bool appended = false;
  std::vector<double> proto;
  std::size_t nProto = 0;
  std::vector<std::int32_t> protoMatch;
};

// Runs one growth step on copies: proto and protoMatch are taken by value, changed in place by the
// call and handed back in the result, so callers can still compare with what they passed in.
StepResult step(const GridInstance& g, std::vector<double> proto, std::size_t nProto,
                std::vector<std::int32_t> protoMatch, std::span<const double> grid, std::size_t nCandidates) {
  StepResult r;
  // Resizing only adds space at the end. The stored points keep their nProto-row layout until the
  // step itself spreads them out.
  proto.resize((nProto + 1) * g.nDims);  // exactly the room the step may use
  r.appended = grid::kernAddPt(g.collection(), protoMatch, g.costs(), proto, nProto, grid, nCandidates);
  r.proto = std::move(proto);
  r.nProto = nProto;
  r.protoMatch = std::move(protoMatch);
  return r;
}

// Lets a test write the grid as a braced list such as {4, 40}. The explicit span in the call
// selects the overload above; passing grid itself would call this function again without end.
StepResult step(const GridInstance& g, std::vector<double> proto, std::size_t nProto,
                std::vector<std::int32_t> protoMatch, const std::vector<double>& grid, std::size_t nCandidates) {
  return step(g, std::move(proto), nProto, std::move(protoMatch), std::span<const double>(grid), nCandidates);
}

// Candidate 4 wins the first case: it lies on a point of both patterns and scores -1 - 1 = -2,
// while candidate 0 scores -1 + 1 = 0.
TEST(KernAddPt, AppendsTheFirstBestCandidateAndItsPartners) {
  // One coordinate, weight 1, power 1, insertCost = deleteCost = 1 unless set.
  const GridInstance twoPatterns = lineCollection({0, 4, 4, 4.5}, {1, 1, 2, 2}, {1, 1});
  GridInstance lightSecond = twoPatterns;
  // At half weight, candidate 0 scores -1 + 0.5 * 1 = -0.5 and is appended although the second
  // pattern offers it no partner. At weight 1 the sum would be 0 and nothing would be appended.
  lightSecond.patternWeights = {1, 0.5};
  GridInstance cheapInsert = lineCollection({1, 3}, {1, 1}, {1});
  // Candidate 2 is 1 away from both points, so each is worth 1 - 2 = -1 and the tie has to be
  // settled by order. With insertCost 1 both would be worth 0, which is not enough to append.
  cheapInsert.insertCost = 2;
  struct Case {
    const char* name;
    GridInstance collection;
    std::vector<double> grid;
    std::vector<std::int32_t> protoMatch;
    bool appended;
    // Read only when appended is true; the 0 in the other cases is a filler.
    double point;
    std::vector<std::int32_t> after;
  };
  const Case cases[] = {
      {"the lowest objective wins", twoPatterns, {0, 4}, {-1, -1, -1, -1}, true, 4, {-1, 0, 0, -1}},
      {"equal objectives: the earlier candidate",
       lineCollection({0, 1}, {1, 2}, {1, 1}),
       {1, 0},
       {-1, -1},
       true,
       1,
       {0, 0}},
      {"partner: the point with the lowest cost", twoPatterns, {4.5}, {-1, -1, -1, -1}, true, 4.5, {-1, 0, -1, 0}},
      {"partner: the first of equal costs", cheapInsert, {2}, {-1, -1}, true, 2, {0, -1}},
      {"no partner where nothing beats deleteCost", lightSecond, {0}, {-1, -1, -1, -1}, true, 0, {0, -1, -1, -1}},
      {"objective 0 appends nothing", twoPatterns, {0}, {-1, 5, -1, -1}, false, 0, {-1, 5, -1, -1}},
      {"no candidates, no change", twoPatterns, {}, {-1, -1, -1, -1}, false, 0, {-1, -1, -1, -1}},
      {"no points: nothing beats the start value 0", lineCollection({}, {}, {1, 1}), {0}, {}, false, 0, {}},
  };
  for (const auto& c : cases) {
    // The prototype starts empty, so an appended point has index 0, the value that its partners
    // show in `after`.
    const StepResult r = step(c.collection, {}, 0, c.protoMatch, c.grid, c.grid.size());
    EXPECT_EQ(r.appended, c.appended) << c.name;
    EXPECT_EQ(r.nProto, c.appended ? 1u : 0u) << c.name;
    if (c.appended) {
      EXPECT_EQ(r.proto[0], c.point) << c.name;
    }
    EXPECT_EQ(r.protoMatch, c.after) << c.name;
  }
}

TEST(KernAddPt, LaysTheStoredPrototypeOutForOneMoreRow) {
  // Two coordinates; the prototype holds (1, 10) and (2, 20); the candidate
  // (4, 40) sits on the only collection point.
  GridInstance g = lineCollection({4, 40}, {1}, {1});
  // Turns the two values from one point per coordinate into the single point (4, 40). The weights
  // and kinds have to grow along with nDims, one entry per coordinate.
  g.nDims = 2;
  g.dimWeights = {1, 1};
  g.dimKinds = {1, 1};
  const StepResult r = step(g, {1, 2, 10, 20}, 2, {-1}, {4, 40}, 1);
  ASSERT_TRUE(r.appended);
  EXPECT_EQ(r.nProto, 3u);
  // With three rows instead of two, entry k + d * 2 moves to k + d * 3: 10 goes from index 2 to 3
  // and 20 from 3 to 4. The new point fills indices 2 and 5.
  EXPECT_EQ(r.proto, (std::vector<double>{1, 2, 4, 10, 20, 40}));
  EXPECT_EQ(r.protoMatch, (std::vector<std::int32_t>{2}));
}

TEST(KernAddPt, NegativeDeleteCostAppendsNothingWithoutAChosenCandidate) {
  // Start value nPoints * deleteCost = -3 is negative, but no candidate
  // beats it: every candidate scores -1 (best stays deleteCost).
  GridInstance g = lineCollection({0, 1, 2}, {1, 1, 1}, {1});
  // insertCost + deleteCost is 0, so a pair cost of zero or more gives at least -1 and cannot get
  // below deleteCost.
  g.insertCost = 1;
  g.deleteCost = -1;
  for (const std::vector<double>& grid : {std::vector<double>{}, std::vector<double>{0, 1}}) {
    const StepResult r = step(g, {7}, 1, {-1, 0, -1}, grid, grid.size());
    EXPECT_FALSE(r.appended) << grid.size() << " candidates";
    EXPECT_EQ(r.nProto, 1u);
    // Only the first entry is checked, since the buffer also holds the spare row added by step.
    EXPECT_EQ(r.proto[0], 7.0);
    EXPECT_EQ(r.protoMatch, (std::vector<std::int32_t>{-1, 0, -1}));
  }
}

TEST(KernAddPt, StrayLabelsAreNeverPartners) {
  // Point 0 sits on the candidate but has label 0; point 1 has label 2 of 1.
  const GridInstance g = lineCollection({0, 0, 0.5}, {0, 2, 1}, {1});
  // The point at 0.5 is the only one in a pattern. It gives 0.5 - 1 = -0.5, enough to append, and
  // becomes the partner even though both stray points are closer.
  const StepResult r = step(g, {}, 0, {-1, -1, -1}, {0}, 1);
  ASSERT_TRUE(r.appended);
  EXPECT_EQ(r.protoMatch, (std::vector<std::int32_t>{-1, -1, 0}));
}

// On random collections: the step keeps every existing match, gives the new
// point at most one partner per pattern, and its partners price it at
// exactly the objective kern gives it; with non-negative costs and weights it
// always gives at least one partner.
TEST(KernAddPt, PartnersMatchTheObjectiveOfTheChosenCandidate) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 2000; ++trial) {
    const bool signedCosts = trial % 2 == 1;
    const GridInstance g = randomGridInstance(rng, {.signedCosts = signedCosts, .strayLabels = true});
    const grid::CandidateGrid cg = grid::makeGrid(g.points, g.nPoints(), g.dimTolerance, g.dimMaxValues);
    const std::vector<std::int32_t> before = randomMatching(rng, g.nPoints());
    // The prototype already holds one point, with every coordinate 9, so new partners must carry
    // index 1 and can be told from the 0 of earlier matches.
    const StepResult r = step(g, std::vector<double>(g.nDims, 9.0), 1, before, cg.coords, cg.nCandidates);
    if (!r.appended) {
      EXPECT_EQ(r.protoMatch, before) << g.describe();
      continue;
    }
    ASSERT_EQ(r.nProto, 2u);
    std::vector<double> point(g.nDims);
    // The new point is row 1 of 2, hence the offset 1 and the stride 2.
    for (std::size_t d = 0; d < g.nDims; ++d) point[d] = r.proto[1 + d * 2];
    std::vector<int> partners(g.nPatterns, 0);
    // A pattern that gets no partner keeps deleteCost, just as in the objective.
    std::vector<double> value(g.nPatterns, g.deleteCost);
    for (std::size_t i = 0; i < g.nPoints(); ++i) {
      if (before[i] != -1) {
        EXPECT_EQ(r.protoMatch[i], before[i]) << g.describe();
        continue;
      }
      if (r.protoMatch[i] == -1) continue;
      ASSERT_EQ(r.protoMatch[i], 1) << g.describe();
      ASSERT_GE(g.labels[i], 1);
      const auto p = static_cast<std::size_t>(g.labels[i] - 1);
      ASSERT_LT(p, g.nPatterns);
      ++partners[p];
      value[p] = distance::pointCost(point.data(), 1, &g.points[i], g.nPoints(), g.costs().model) - g.insertCost;
    }
    double delta = 0.0;
    int total = 0;
    for (std::size_t p = 0; p < g.nPatterns; ++p) {
      EXPECT_LE(partners[p], 1) << g.describe();
      delta += g.patternWeights[p] * value[p];
      total += partners[p];
    }
    // Scored with the matching from before the step, since the partners are no longer unmatched
    // afterwards. Exact equality holds only if each partner has the lowest value in its pattern.
    EXPECT_EQ(delta, kernOf(g, before, point)) << g.describe();
    EXPECT_LT(delta, 0.0) << g.describe();
    // Without a partner the sum would be weights times deleteCost, which is not negative here, so
    // the step could not have appended. Signed costs break this argument.
    if (!signedCosts) {
      EXPECT_GE(total, 1) << g.describe();
    }
  }
}

}  // namespace
}  // namespace pointproto::testing
