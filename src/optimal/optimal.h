// The least-cost matching between two multi-dimensional point patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"
#include "distance/point_cost.h"
#include "optimal/candidates.h"

namespace pointproto::optimal {

struct OptimalMatching {
  WorkVector<std::int32_t> match1;  // n1 entries: partner in the second pattern, or -1
  WorkVector<std::int32_t> match2;  // n2 entries: partner in the first pattern, or -1
  double dist = 0.0;
  // The certificate of optimality (see solver.h): one dual value per point,
  // from the sparse solver; empty when the dense one ran.
  WorkVector<double> rowDual, colDual;
  std::size_t candidatePairs = 0;
};

// The matching of `points1` (n1 points) and `points2` (n2 points), both
// column-major with model.nDims() coordinates, of least distance
//   sum over matched pairs of pairCost + (n1 - m) deleteCost + (n2 - m) insertCost,
// with pairCost the library's point-pair cost (stdist's cost model) plus,
// with categories, labelCost for a pair of different categories (see
// Categories in candidates.h). Only pairs with insertCost + deleteCost >
// pairCost (stdist's test) are ever matched.
//
// Exactness: the matching is a least one for the pair costs exactly as the
// library computes them, to the rounding of sums of pair costs at their own
// scale (the threshold insertCost + deleteCost is carried apart from them,
// see solver.h), whatever the ratio of the threshold to the costs: with
// insertCost 1e17 and deleteCost 0, pairs that differ by 0.1 are still told
// apart. The candidate search keeps every pair whose computed cost is below
// the threshold, underflow included (candidates.h).
//
// The distance is the direct sum of the returned matching: the pair costs of
// the matched rows in ascending row order, then + (n1 - m) deleteCost, then
// + (n2 - m) insertCost. It is never negative and is 0 for a pattern against
// itself.
//
// Preconditions (the C entry point checks them): n1, n2 < 2^31; finite
// coordinates; finite weights >= 0; power finite and > 0; insertCost and
// deleteCost finite and >= 0 with a finite sum; labelCost >= 0 (+infinity
// allowed); categories either both empty or of n1 and n2 entries
// (std::invalid_argument otherwise).
//
// Deterministic: the result depends on the inputs alone (see solver.h for
// the tie rules). Time: the candidate search of candidates.h and one
// shortest-path search per point of the first pattern over the candidate
// pairs near it; where most pairs are candidates, the dense solver on the
// full capped table (Method). Memory: O(n1 + n2 + candidate pairs), 4 bytes
// per candidate pair with the sparse solver (its costs are priced again
// where they are read, candidates.h; 6 bytes where the cost takes powers,
// the costs of the rows relaxed last being kept, solver.cpp) and at most 8
// bytes per candidate pair with the dense one (Method).
// Throws std::bad_alloc when memory cannot be had.
OptimalMatching optimalMatching(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                                std::size_t n2, const distance::CostModel& model, double insertCost, double deleteCost,
                                const Categories& categories = {});

// Which solver runs: automatic chooses the dense one (dense.h) when both
// patterns have at least 100 points and the candidate pairs are at least two
// thirds of all n1 x n2 pairs (there the dense solver is the faster), and
// the sparse one otherwise. Both return a least matching; at equal distances
// they may return different ones. The dense solver keeps at most 8 bytes per
// candidate pair of the capped table (dense.h: rows of candidates only whole,
// the others as their candidates and a bit per column, about one row in 60
// of those priced again from the coordinates each time it is read).
// denseStored is the dense solver on the whole capped table stored (8 bytes
// per pair of the table, up to 12 per candidate pair), the same result to
// the bit; sparseStored is the sparse solver with every pair's cost stored
// beside its column (12 bytes per candidate pair instead of 4), the same
// result to the bit. Both are kept to compare with.
enum class Method { automatic, sparse, dense, sparseStored, denseStored };

// optimalMatching with the solver chosen. The dense solver gives no
// certificate (rowDual and colDual stay empty).
OptimalMatching optimalMatchingBy(Method method, std::span<const double> points1, std::size_t n1,
                                  std::span<const double> points2, std::size_t n2, const distance::CostModel& model,
                                  double insertCost, double deleteCost, const Categories& categories = {});

// The direct sum of a matching: `pairCosts` sum (in the order given), then
// + (n1 - m) deleteCost, then + (n2 - m) insertCost, with m matched pairs.
double directSum(double pairCosts, std::size_t n1, std::size_t n2, std::size_t m, double insertCost,
                 double deleteCost) noexcept;

}  // namespace pointproto::optimal
