// Least-cost matching on the full, capped table of pair costs, for pattern
// pairs where most pairs are candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"
#include "distance/point_cost.h"
#include "optimal/candidates.h"

namespace pointproto::optimal {

// The capped table of two patterns without the table: rows are the smaller
// pattern (the first when n1 <= n2), and entry (r, s) is the pair cost of
// the two points (pointCost of the point of the first pattern against the
// point of the second, plus labelCost where their categories differ, summed
// in that order) when threshold > that cost, else +infinity. Every entry is
// priced from the coordinates where it is asked for, with the operations of
// pointCost in its order, so an entry has the same bits however it is
// asked for. With power 1 and every coordinate in the Euclidean group, a
// row is priced as its sums of squares, then their roots in vector lanes
// (squareRoots, correctly rounded as the scalar root), then the category
// term and the cap; otherwise pair by pair. Keeps views of the inputs,
// which must outlive it, and nothing else.
class DenseCosts {
 public:
  DenseCosts(std::span<const double> points1, std::size_t n1, std::span<const double> points2, std::size_t n2,
             const distance::CostModel& model, double threshold, const Categories& categories = {});

  std::size_t rows() const noexcept { return transposed_ ? n2_ : n1_; }
  std::size_t cols() const noexcept { return transposed_ ? n1_ : n2_; }
  // Whether the rows are the second pattern (n1 > n2).
  bool transposed() const noexcept { return transposed_; }
  double threshold() const noexcept { return threshold_; }

  // Entries (r, 0) .. (r, cols - 1) into out.
  void priceRow(std::size_t r, double* out) const noexcept;
  // Entry (r, s).
  double entry(std::size_t r, std::size_t s) const noexcept;
  // The number of entries below +infinity (the candidate pairs), row by row
  // into `scratch` of cols() doubles.
  std::uint64_t candidates(double* scratch) const noexcept;

 private:
  double pairCost(std::size_t i, std::size_t j) const noexcept;

  std::span<const double> points1_, points2_;
  std::size_t n1_, n2_;
  distance::CostModel model_;
  double threshold_;
  Categories categories_;
  bool transposed_;
  bool lanes_;  // power 1, every coordinate Euclidean: the row pricer in lanes
};

// The assignment of `rows` rows to `cols` >= rows columns on the row-major
// rows x cols table `table`, where an entry is a pair cost below the
// threshold, or +infinity for a pair that is no candidate, priced at the
// threshold: matching a row there stands for leaving it (and that column)
// unmatched, which costs threshold = insertCost + deleteCost more than
// matching it, exactly as a row left unmatched does. So the least
// assignment of the capped table is a least matching. Returns, per row, its
// column where that is a candidate pair, else -1.
//
// Method: the shortest augmenting path algorithm of Jonker and Volgenant
// (column reduction, reduction transfer, two rounds of augmenting row
// reduction, then a Dijkstra-like augmentation per row still free, scanning
// the table densely), on the square table padded with cols - rows rows of
// zeros. When the table holds no +infinity, every value is a sum of pair
// costs and is carried in one double; otherwise values are carried as
// (thresholds, rest of pair costs) as in solver.h, so that the threshold
// never swallows the pair costs. Deterministic (fixed scan orders; ties go
// to the lowest column). Time: O(rows x cols) per augmentation step, in
// practice about that of a few scans of the table per free row; memory:
// O(cols) besides the table.
// Throws std::bad_alloc when memory cannot be had.
WorkVector<std::int32_t> solveDense(std::span<const double> table, std::size_t rows, std::size_t cols,
                                    double threshold);

// The same assignment, to the bit, on the table of `costs` with
// `candidates` entries below +infinity (costs.candidates()): the first
// min(rows, max(1, candidates / cols)) rows are priced once and kept, at
// most 8 bytes per candidate pair; every other row is priced again into a
// buffer of one row each time the solver reads it. Memory: at most
// 8 candidates + O(cols) bytes.
// Throws std::bad_alloc when memory cannot be had.
WorkVector<std::int32_t> solveDense(const DenseCosts& costs, std::uint64_t candidates);

}  // namespace pointproto::optimal
