// The pairs of points that can be matched in a least-cost matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"
#include "distance/point_cost.h"
#include "optimal/roots.h"

namespace pointproto::optimal {

// How the cost of a candidate pair is kept.
//   recomputed: only the 4-byte internal column of each pair; its cost is
//     priced again from the points' coordinates wherever it is read
//     (Candidates::pairCost). The cost function is deterministic (no fused
//     contraction, the same operations on the same doubles), so the price
//     read is the price tested against the threshold to the last bit. The
//     lists are counted before they are filled, so they are allocated once at
//     their exact size: 4 bytes per candidate pair, and no growth buffer.
//   stored: the column and the 8-byte cost of each pair, lists grown as they
//     are found (12 bytes per pair, up to 36 while a list doubles).
// Pricing a pair again costs a few arithmetic operations (a root, or powers)
// and a read of the column's coordinates, in an array in the same order as
// the solver's column records; at large sizes that read replaces the read of
// the stored cost, and the time stays that of the stored layout. The other
// ways to 8 bytes a pair do not serve: the solver adds and subtracts the
// exact costs, so a 4-byte key that only orders them would still need the
// exact cost at every read; and a layout whose column follows from a
// position (the cost of every screened pair around a row, in grid order)
// would hold every screened pair, about 3 times the candidates in the plane
// and 6 times in space, at 8 bytes each.
enum class CostLayout { recomputed, stored };

// The candidate pairs of two patterns, row by row (compressed sparse rows).
// Rows and columns carry internal numbers in the order of the grid cells
// below (rows within a cell by their grid coordinates, slowest first, then
// by index; columns by index within a cell), so that points near each other
// in space sit near each other in memory: internal row r is point rowPoint[r] of the first pattern, internal
// column c point columnPoint[c] of the second. Row r's pairs are entries
// rowStart[r] .. rowStart[r + 1] - 1, internal columns ascending, with
// cost pointCost(point rowPoint[r], point columnPoint[column[e]]) to the
// last bit: cost[e] in the stored layout, pairCost(r, column[e]) in both. A
// pair is a candidate exactly when threshold > its cost
// (strictly), the test stdist uses to decide whether a pair is worth making,
// with threshold = insertCost + deleteCost.
struct Candidates {
  WorkVector<std::uint32_t> rowPoint;     // n1 entries, a permutation
  WorkVector<std::uint32_t> columnPoint;  // n2 entries, a permutation
  WorkVector<std::uint64_t> rowStart;     // n1 + 1 entries
  WorkVector<std::uint32_t> column;
  WorkVector<double> cost;  // the stored layout only, one per pair

  // What prices a pair (both layouts): the coordinates of the rows and of
  // the columns that have candidates, in internal order and point-major; the
  // categories in internal order (empty without categories); the cost model.
  WorkVector<double> rowCoords, columnCoords;
  WorkVector<std::int32_t> rowLabel, columnLabel;
  double labelCost = 0.0;
  WorkVector<double> weights;
  WorkVector<std::int32_t> kinds;
  double power = 1.0;

  std::size_t pairs() const noexcept { return column.size(); }

  // The cost of internal row r with internal column c, a candidate pair.
  double pairCost(std::size_t r, std::uint32_t c) const noexcept {
    const std::size_t nDims = weights.size();
    const distance::CostModel model{weights, kinds, power};
    double cost = distance::pointCost(rowCoords.data() + r * nDims, 1, columnCoords.data() + std::size_t{c} * nDims, 1,
                                      model);
    if (!rowLabel.empty() && rowLabel[r] != columnLabel[c]) cost = cost + labelCost;
    return cost;
  }

  // pairCost of each pair of internal row r, in its order, into out.
  void priceRow(std::size_t r, double* out) const noexcept {
    if (euclideanPowerOne) {
      switch (weights.size()) {
        case 1: return priceEuclidean<1>(r, nullptr, rowStart[r + 1] - rowStart[r], out);
        case 2: return priceEuclidean<2>(r, nullptr, rowStart[r + 1] - rowStart[r], out);
        case 3: return priceEuclidean<3>(r, nullptr, rowStart[r + 1] - rowStart[r], out);
        default: break;
      }
    }
    for (std::uint64_t e = rowStart[r]; e < rowStart[r + 1]; ++e) out[e - rowStart[r]] = pairCost(r, column[e]);
  }

  // pairCost of the pairs rowStart[r] + at[k] of internal row r, k < n, into
  // out[k]: the same doubles as priceRow's.
  void priceEntries(std::size_t r, const std::uint32_t* at, std::size_t n, double* out) const noexcept {
    if (euclideanPowerOne) {
      switch (weights.size()) {
        case 1: return priceEuclidean<1>(r, at, n, out);
        case 2: return priceEuclidean<2>(r, at, n, out);
        case 3: return priceEuclidean<3>(r, at, n, out);
        default: break;
      }
    }
    for (std::size_t k = 0; k < n; ++k) out[k] = pairCost(r, column[rowStart[r] + at[k]]);
  }

  // Power 1 and every coordinate in the Euclidean group: pointCost reduces
  // to the root of the sum of (w w) d d over k ascending, plus the separate
  // sum 0, computed here with the same operations in the same order: the
  // sums first, then their roots in vector lanes (squareRoots, the bits of
  // the scalar root), then the category term.
  bool euclideanPowerOne = false;

 private:
  // The pairs rowStart[r] + at[k] (or + k without a list), k < n.
  template <std::size_t kDims>
  void priceEuclidean(std::size_t r, const std::uint32_t* at, std::size_t n, double* out) const noexcept {
    // A row without candidates may have no coordinates stored at all (no
    // pair can be below a threshold that is not positive).
    if (n == 0) return;
    const std::uint64_t begin = rowStart[r];
    double ww[kDims];
    for (std::size_t k = 0; k < kDims; ++k) ww[k] = weights[k] * weights[k];
    const double* x = rowCoords.data() + r * kDims;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t e = begin + (at ? at[i] : i);
      const double* y = columnCoords.data() + std::size_t{column[e]} * kDims;
      double euclidean = 0.0;
      for (std::size_t k = 0; k < kDims; ++k) {
        const double d = x[k] - y[k];
        euclidean = euclidean + ww[k] * d * d;
      }
      out[i] = euclidean;
    }
    squareRoots(out, n);
    if (!rowLabel.empty())
      for (std::size_t i = 0; i < n; ++i)
        if (rowLabel[r] != columnLabel[column[begin + (at ? at[i] : i)]]) out[i] = out[i] + labelCost;
  }
};

// Largest coordinate difference, per coordinate, that a pair cheaper than
// `threshold` can have, or +infinity when the cost gives no bound on that
// coordinate. Valid for every power > 0 when every weight is >= 0:
//   a Euclidean coordinate k: the root term alone is at least (w_k |d_k|)^p,
//     so |d_k| < threshold^(1/p) / w_k;
//   a separate coordinate k: its own term is at least w_k |d_k|^p, so
//     |d_k| < (threshold / w_k)^(1/p);
//   a zero weight bounds nothing.
// Each bound is widened by a relative margin far above the rounding of the
// cost and of the bound itself, so that no pair whose computed cost is below
// the threshold lies outside it. The bounds hold for the cost as computed,
// underflow included: a coordinate's term is only known to be close to its
// exact value once every product and power in it is a normal double, so a
// bound is never below the difference at which that starts (below it the
// computed term may be 0: a difference of 1e-170 squares to 0); a threshold
// so small that the costs near it are subnormal (below 2^-960) bounds
// nothing. A bound that overflows, and every bound under a negative or NaN
// weight, is +infinity.
void coordinateBounds(const distance::CostModel& model, double threshold, std::span<double> bounds);

// Categories of the points, one 32-bit label per point of each pattern, and
// the cost a matched pair of different categories adds to its point-pair
// cost: pairCost = pointCost + (category1 != category2 ? labelCost : 0),
// summed in that order. labelCost is >= 0; +infinity forbids such pairs (the
// sum is then never below a finite threshold), 0 makes the categories free.
// Empty spans: no categories, pairCost = pointCost.
struct Categories {
  std::span<const std::int32_t> first, second;
  double labelCost = 0.0;

  bool present() const noexcept { return !first.empty() || !second.empty(); }
};

// All candidate pairs of `points1` (n1 points) and `points2` (n2 points),
// column-major with model.nDims() coordinates; n1, n2 < 2^31 (larger
// patterns are refused as std::bad_alloc). With categories, the costs are
// the pair costs above and a pair is a candidate when threshold > pairCost;
// the category term is >= 0, so the coordinate bounds still hold.
//
// A uniform grid over up to three coordinates, with cells no narrower than
// the coordinate bounds, holds the second pattern's points; each point
// of the first pattern visits the 3 x 3 (x 3) cells around its own, screens
// the points there with every coordinate bound and prices the survivors
// exactly. The grid has at most max(64, 2 n2) cells. Time: O(n1 + n2 + cells
// + the points screened), which for patterns of even density is proportional
// to the number of candidate pairs; without a usable bound (every weight
// zero, say) every pair is screened.
//
// Memory: point-major copies of both patterns, the grid (one entry per cell
// and per point of the second pattern), the categories in internal order,
// and per candidate pair 4 bytes (recomputed, every pair priced twice: once
// to count the lists, once to fill them) or 12 bytes and the growth of the
// lists (stored).
// Throws std::bad_alloc when memory cannot be had.
Candidates candidatePairs(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                          std::size_t n2, const distance::CostModel& model, double threshold,
                          const Categories& categories = {}, CostLayout layout = CostLayout::stored);

// An upper bound on the number of candidate pairs, from the grid of
// candidatePairs alone (the points of the cells around each point of the
// first pattern), without pricing any pair: O(n1 + n2 + cells).
// Throws std::bad_alloc.
std::uint64_t screenedPairs(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                            std::size_t n2, const distance::CostModel& model, double threshold);

}  // namespace pointproto::optimal
