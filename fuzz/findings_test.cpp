// The faults and surprises that fuzzing found, pinned through the exported
// routines as a host calls them. Under the asan preset an undefined operation
// ends the test (the sanitizers stop at their first report).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pointproto.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();

// Patterns without coordinates: every point-pair cost is 0 raised to the
// power, and no column pointer may be formed by offsetting an empty array.
TEST(Findings, LatticeEvaluationWithoutCoordinates) {
  const double points[1] = {}, lattice[1] = {}, weights[] = {1}, dimWeights[1] = {}, one = 1, tolerance = 0;
  const int32_t nPoints = 2, nDims = 0, labels[] = {1, 1}, nPatterns = 1, nLattice = 1, depth = 0, greedy = 1;
  const int32_t maxPatternSize = 2, kinds[1] = {};
  for (int32_t nWorkProto : {0, 1, 2}) {
    const double workProto[1] = {};
    double objective = -1;
    checkLattice(points, &nPoints, labels, &nPatterns, &maxPatternSize, &nDims, lattice, &nLattice, &objective,
                 dimWeights, &one, &one, weights, &depth, workProto, &nWorkProto, &tolerance, kinds, &one, nullptr,
                 &greedy);
    // (nWorkProto + 1) prototype points against two points, every pair of cost 0.
    const double pairs = std::min(nWorkProto + 1, 2);
    EXPECT_EQ(objective, (nWorkProto + 1 - pairs) + (2 - pairs)) << "nWorkProto " << nWorkProto;
  }
}

// The point search builds the same evaluator with its fixed points first;
// without coordinates there is no lattice, so no point and no objective.
TEST(Findings, PointSearchWithoutCoordinates) {
  const double points[1] = {}, cand[1] = {}, weights[] = {1}, dimWeights[1] = {}, one = 1, tolerance = 0;
  const int32_t nPoints = 2, nDims = 0, labels[] = {1, 1}, protoMatch[] = {-1, -1}, nPatterns = 1, depth = 0;
  const int32_t greedy = 1, maxPatternSize = 2, nCand = 0, candStart[1] = {}, latticeSizes[1] = {}, capacity = 1;
  const int32_t kinds[1] = {}, nWorkProto = 1;
  double workProto[1] = {}, lower[1] = {}, upper[1] = {}, spacing[1] = {}, objective = 0;
  addPTPt(points, &nPoints, labels, protoMatch, &nPatterns, &nDims, &maxPatternSize, cand, &nCand, candStart,
          dimWeights, &one, &one, weights, &depth, workProto, &nWorkProto, &tolerance, latticeSizes, &capacity, spacing,
          lower, upper, &objective, kinds, &one, nullptr, &greedy);
  EXPECT_TRUE(std::isnan(objective));
}

// An empty pattern costs what stdist gives for an empty second pattern:
// (nWorkProto + 1) * deleteCost + 0 * insertCost, NaN for an infinite
// insertCost. The lattice evaluation keeps to the distance routine's value.
TEST(Findings, EmptyPatternWithInfiniteInsertCostCostsWhatTheDistanceGives) {
  const double points[] = {0}, lattice[] = {0}, weights[] = {1, 1}, dimWeights[] = {1}, del = 1, tol = 0, power = 1;
  const int32_t nPoints = 1, nDims = 1, labels[] = {1}, nPatterns = 2, nLattice = 1, depth = 0, greedy = 1;
  const int32_t maxPatternSize = 1, kinds[] = {1}, nWorkProto = 0;
  double objective = 0;
  checkLattice(points, &nPoints, labels, &nPatterns, &maxPatternSize, &nDims, lattice, &nLattice, &objective,
               dimWeights, &inf, &del, weights, &depth, nullptr, &nWorkProto, &tol, kinds, &power, nullptr, &greedy);
  EXPECT_TRUE(std::isnan(objective));

  const int32_t one = 1, none = 0, unread = 0;
  int32_t match1[1];
  double dist = 0;
  stdist(lattice, points, &one, &none, &nDims, dimWeights, &inf, &del, &tol, match1, nullptr, &depth, &dist, &unread,
         kinds, &power, &greedy);
  EXPECT_TRUE(std::isnan(dist));
}

// margPT reports the objective the point search found for the best lattice
// point it evaluated; when the search stops at its pass limit it returns the
// first point of the lattice built last, which can be another point. Here the
// candidates are inf (first in order) and 1: the lattice {inf, 1} never
// shrinks, its best point 1 costs 0, and the point written is inf, which costs 2.
TEST(Findings, MarginalObjectiveIsThatOfTheBestEvaluatedPoint) {
  const double points[] = {inf, 1}, dimWeights[] = {1}, one = 1, patternWeights[] = {1}, spacing[] = {0.1};
  const double tolerance = 0, dimTolerance[] = {0.01};
  const int32_t nPoints = 2, labels[] = {0, 1}, nDims = 1, nPatterns = 1, maxSize = 2, depth = 0;
  const int32_t latticeSizes[] = {3}, kinds[] = {1}, greedy = 1;
  double proto[2] = {}, objective = -1;
  int32_t nProto = 0, protoMatch[2];
  margPT(points, &nPoints, labels, &nDims, &nPatterns, &maxSize, dimWeights, &one, &one, patternWeights, &depth,
         latticeSizes, spacing, proto, &nProto, &objective, &tolerance, dimTolerance, protoMatch, kinds, &one, nullptr,
         &greedy);
  ASSERT_EQ(nProto, 1);
  EXPECT_EQ(proto[0], inf);
  EXPECT_EQ(objective, 0.0);

  const int32_t nLattice = 1, nWork = 0;
  double priced = 0;
  checkLattice(points, &nPoints, labels, &nPatterns, &maxSize, &nDims, proto, &nLattice, &priced, dimWeights, &one,
               &one, patternWeights, &depth, nullptr, &nWork, &tolerance, kinds, &one, nullptr, &greedy);
  EXPECT_EQ(priced, 2.0);
}

// A negative count is read as zero: stdist with n1 = -1 prices every point of
// the second pattern as unmatched.
TEST(Findings, NegativeCountIsAnEmptyPattern) {
  const double points2[] = {3, 8}, dimWeights[] = {1}, ins = 5, del = 5, tol = 0, power = 1;
  const int32_t n1 = -1, n2 = 2, nDims = 1, kinds[] = {1}, depth = 0, greedy = 1, unread = 0;
  int32_t match2[2] = {7, 7};
  double dist = 0;
  stdist(nullptr, points2, &n1, &n2, &nDims, dimWeights, &ins, &del, &tol, nullptr, match2, &depth, &dist, &unread,
         kinds, &power, &greedy);
  EXPECT_EQ(dist, 10.0);
  EXPECT_EQ(match2[0], -1);
  EXPECT_EQ(match2[1], -1);
}

}  // namespace
