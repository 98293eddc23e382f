// The least-cost matching between two multi-dimensional point patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"
#include "distance/point_cost.h"

namespace pointproto::optimal {

struct OptimalMatching {
  WorkVector<std::int32_t> match1;  // n1 entries: partner in the second pattern, or -1
  WorkVector<std::int32_t> match2;  // n2 entries: partner in the first pattern, or -1
  double dist = 0.0;
  // The certificate of optimality (see solver.h): one dual value per point.
  WorkVector<double> rowDual, colDual;
  std::size_t candidatePairs = 0;
};

// The matching of `points1` (n1 points) and `points2` (n2 points), both
// column-major with model.nDims() coordinates, of least distance
//   sum over matched pairs of pointCost + (n1 - m) deleteCost + (n2 - m) insertCost,
// under stdist's cost model, and that distance. Only pairs with
// insertCost + deleteCost > pointCost (stdist's test) are ever matched.
//
// The distance is summed in stdist's order, so that a matching stdist also
// returns gets the same distance to the last bit:
//   n1 = 1, matched to j:        (n2 - 1) insertCost + cost(0, j);
//   n2 = 1 < n1, i matched to 0: (n1 - 1) deleteCost + cost(i, 0);
//   otherwise:                   dist = n1 deleteCost + n2 insertCost, then for
//                                every matched row i ascending
//                                dist = ((cost(i, match1[i]) - insertCost) - deleteCost) + dist.
//
// Preconditions (the C entry point checks them): n1, n2 < 2^31; finite
// coordinates; finite weights >= 0; power finite and > 0; insertCost and
// deleteCost finite and >= 0 with a finite sum.
//
// Deterministic: the result depends on the inputs alone (see solver.h for
// the tie rules). Time: the candidate search of candidates.h and one
// shortest-path search per point of the first pattern over the candidate
// pairs near it. Memory: O(n1 + n2 + candidate pairs); nothing is n1 x n2.
// Throws std::bad_alloc when memory cannot be had.
OptimalMatching optimalMatching(std::span<const double> points1, std::size_t n1,
                                std::span<const double> points2, std::size_t n2,
                                const distance::CostModel& model, double insertCost, double deleteCost);

}  // namespace pointproto::optimal
