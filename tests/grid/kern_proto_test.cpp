#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "grid/candidate_grid.h"
#include "grid/kern.h"
#include "grid/kern_proto.h"
#include "grid_support.h"

namespace pointproto::testing {
namespace {

struct ProtoResult {
  std::vector<double> proto;  // column-major, nProto rows
  std::size_t nProto = 0;
  std::vector<std::int32_t> protoMatch;
  double objective = 0.0;
};

// kernProto with exactly the room its contract gives: nPoints x nDims for the
// prototype; protoMatch starts as `initial` (all -1 unless given).
ProtoResult runKernProto(const GridInstance& g, std::vector<std::int32_t> initial = {}) {
  ProtoResult r;
  std::vector<double> room(g.nPoints() * g.nDims, -99.0);
  r.protoMatch = initial.empty() ? std::vector<std::int32_t>(g.nPoints(), -1) : std::move(initial);
  const grid::KernProtoResult k = grid::kernProto(g.collection(), g.costs(), {g.dimTolerance, g.dimMaxValues}, room,
                                                  r.protoMatch);
  r.nProto = k.nProto;
  r.objective = k.objective;
  room.resize(r.nProto * g.nDims);
  r.proto = std::move(room);
  return r;
}

struct ProtoCase {
  const char* name;
  GridInstance collection;
  std::vector<double> proto;
  std::vector<std::int32_t> protoMatch;
  double objective;
};

TEST(KernProto, WorkedCollections) {
  // Two one-point patterns at 0 and 1, tolerance 0.5, at most 2 values.
  const GridInstance pair = lineCollection({0, 1}, {1, 2}, {1, 1}, 0.5, 2);
  GridInstance heavy = pair;
  heavy.patternWeights = {2, 2};
  // Patterns at 0 and 10 with weights 2 and 3: the point at 10 is taken, the
  // point at 0 stays unmatched and the prototype point is unmatched in 1.
  const GridInstance apart = [] {
    GridInstance g = lineCollection({0, 10}, {1, 2}, {2, 3}, 0.5, 2);
    return g;
  }();
  GridInstance nothingHelps = lineCollection({0, 1, 1}, {1, 2, 2}, {2, 3});
  nothingHelps.insertCost = -1;
  nothingHelps.deleteCost = 1;
  GridInstance stray = lineCollection({0, 1, 0, 0.5}, {1, 2, 0, 3}, {1, 1}, 0.5, 2);
  const ProtoCase cases[] = {
      {"one-point patterns at 0 and 1", pair, {0}, {0, 0}, 0 + 1},
      {"the pair cost is added unweighted", heavy, {0}, {0, 0}, 0 + 1},
      {"insert and delete terms are weighted", apart, {10}, {-1, 0}, 2 * 1 + 0 + 2 * 1 * 1},
      {"insertCost + deleteCost <= 0: nothing appended", nothingHelps, {}, {-1, -1, -1}, 2 * -1 + 3 * -1 + 3 * -1},
      {"points with stray labels are never matched and cost nothing", stray, {0}, {0, 0, -1, -1}, 1},
      {"no points", lineCollection({}, {}, {1, 1}), {}, {}, 0},
  };
  for (const auto& c : cases) {
    const ProtoResult r = runKernProto(c.collection);
    EXPECT_EQ(r.nProto, c.proto.size()) << c.name;
    EXPECT_EQ(r.proto, c.proto) << c.name;
    EXPECT_EQ(r.protoMatch, c.protoMatch) << c.name;
    EXPECT_EQ(r.objective, c.objective) << c.name;
  }
}

TEST(KernProto, ResetsTheMatchingItself) {
  const GridInstance g = lineCollection({0, 1, 3, 0.5}, {1, 2, 1, 2}, {1, 1}, 0.5, 4);
  const ProtoResult clean = runKernProto(g);
  const ProtoResult dirty = runKernProto(g, {3, 0, -1, 7});
  EXPECT_EQ(dirty.nProto, clean.nProto);
  EXPECT_EQ(dirty.proto, clean.proto);
  EXPECT_EQ(dirty.protoMatch, clean.protoMatch);
  EXPECT_EQ(dirty.objective, clean.objective);
}

TEST(KernProto, NeverAppendsMoreThanNPoints) {
  // Negative pattern weights with insertCost -5: every candidate scores
  // -deleteCost per pattern and takes no partner, so without a bound the
  // growth would never end. The prototype room is exactly nPoints x nDims.
  GridInstance endless = lineCollection({0, 1, 2}, {1, 2, 1}, {-1, -1});
  endless.insertCost = -5;
  endless.deleteCost = 1;
  GridInstance mixed = lineCollection({0, 1, 2, 3}, {1, 2, 1, 2}, {2, -3});
  mixed.insertCost = 1;
  mixed.deleteCost = 1;
  for (const GridInstance& g : {endless, mixed}) {
    const ProtoResult r = runKernProto(g);
    EXPECT_EQ(r.nProto, g.nPoints()) << g.describe();
  }
  const ProtoResult r = runKernProto(endless);
  EXPECT_EQ(r.protoMatch, (std::vector<std::int32_t>{-1, -1, -1}));
  // Every point unmatched, three prototype points unmatched in each pattern.
  EXPECT_EQ(r.objective, (-1 * -5.0 + -1 * -5.0 + -1 * -5.0) + (-1 * 1.0 * 3) + (-1 * 1.0 * 3));
}

TEST(KernProto, NoLimitGivesTheSameAsALimitThatIsNeverReached) {
  std::mt19937 rng(8);
  for (int trial = 0; trial < 300; ++trial) {
    GridInstance g = randomGridInstance(rng, {.maxPoints = 8});
    for (auto& m : g.dimMaxValues) m = 0;
    const ProtoResult unlimited = runKernProto(g);
    for (auto& m : g.dimMaxValues) m = static_cast<std::int32_t>(g.nPoints()) + 1;
    const ProtoResult limited = runKernProto(g);
    EXPECT_EQ(unlimited.proto, limited.proto) << g.describe();
    EXPECT_EQ(unlimited.protoMatch, limited.protoMatch) << g.describe();
    EXPECT_EQ(unlimited.objective, limited.objective) << g.describe();
  }
}

TEST(KernProto, TooLargeAGridIsRefused) {
  GridInstance g;
  g.nDims = 8;
  const std::size_t n = 300;
  for (std::size_t i = 0; i < n * g.nDims; ++i) g.points.push_back(static_cast<double>(i % n));
  g.labels.assign(n, 1);
  g.nPatterns = 1;
  g.patternWeights = {1};
  g.dimWeights.assign(g.nDims, 1);
  g.dimKinds.assign(g.nDims, 1);
  g.dimTolerance.assign(g.nDims, 0.5);
  g.dimMaxValues.assign(g.nDims, 0);
  EXPECT_THROW(runKernProto(g), std::bad_alloc);
}

// On random collections: kernProto is the growth step repeated from the
// empty prototype; every prototype point has at most one partner per
// pattern; with non-negative costs and weights every step that appends lowers
// the number of unmatched points, and with unit weights and integer costs the
// objective is the all-unmatched cost plus the objectives of the appended
// candidates.
TEST(KernProto, GrowthStepsOnRandomCollections) {
  std::mt19937 rng(2718);
  for (int trial = 0; trial < 2000; ++trial) {
    const bool signedCosts = trial % 3 == 2;
    GridInstance g = randomGridInstance(rng, {.signedCosts = signedCosts, .strayLabels = trial % 2 == 1});
    const bool integerCosts = trial % 4 == 0;
    if (integerCosts) {  // kind 0, power 1, integer coordinates: exact sums
      std::fill(g.patternWeights.begin(), g.patternWeights.end(), 1.0);
      std::fill(g.dimKinds.begin(), g.dimKinds.end(), 0);
      g.power = 1.0;
    }
    const ProtoResult r = runKernProto(g);

    // The same growth, step by step.
    const std::size_t n = g.nPoints();
    const grid::CandidateGrid cg = grid::makeGrid(g.points, n, g.dimTolerance, g.dimMaxValues);
    std::vector<double> proto(n * g.nDims);
    std::vector<std::int32_t> match(n, -1);
    std::size_t nProto = 0;
    double allUnmatched = 0.0;
    for (std::size_t i = 0; i < n; ++i)
      if (g.labels[i] >= 1 && static_cast<std::size_t>(g.labels[i]) <= g.nPatterns)
        allUnmatched += g.patternWeights[static_cast<std::size_t>(g.labels[i] - 1)] * g.insertCost;
    double viaSteps = allUnmatched;
    std::vector<double> candidate(g.nDims);
    while (nProto < n) {
      const std::vector<std::int32_t> before = match;
      const auto unmatchedBefore = std::count(before.begin(), before.end(), -1);
      if (!grid::kernAddPt(g.collection(), match, g.costs(), proto, nProto, cg.coords, cg.nCandidates)) break;
      for (std::size_t d = 0; d < g.nDims; ++d) candidate[d] = proto[nProto - 1 + d * nProto];
      viaSteps += grid::kern(g.collection(), before, candidate, g.costs());
      if (!signedCosts) {
        EXPECT_LT(std::count(match.begin(), match.end(), -1), unmatchedBefore) << g.describe();
      }
    }
    proto.resize(nProto * g.nDims);
    ASSERT_EQ(r.nProto, nProto) << g.describe();
    EXPECT_EQ(r.proto, proto) << g.describe();
    EXPECT_EQ(r.protoMatch, match) << g.describe();
    if (integerCosts && !signedCosts) {
      EXPECT_EQ(r.objective, viaSteps) << g.describe();
    }

    std::set<std::pair<std::int32_t, std::int32_t>> partners;  // (prototype point, label)
    std::vector<int> partnersOf(r.nProto, 0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::int32_t k = r.protoMatch[i];
      if (k == -1) continue;
      ASSERT_GE(k, 0);
      ASSERT_LT(static_cast<std::size_t>(k), r.nProto) << g.describe();
      EXPECT_TRUE(partners.insert({k, g.labels[i]}).second)
          << "prototype point " << k << " has two partners in pattern " << g.labels[i] << '\n'
          << g.describe();
      ++partnersOf[static_cast<std::size_t>(k)];
    }
    if (!signedCosts) {
      for (std::size_t k = 0; k < r.nProto; ++k) {
        EXPECT_GE(partnersOf[k], 1) << g.describe();
      }
    }
  }
}

}  // namespace
}  // namespace pointproto::testing
