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
// asked for. With every coordinate in the Euclidean group, a row is priced
// as its sums of squares, then their roots in vector lanes (squareRoots,
// correctly rounded as the scalar root), then their powers (the scalar power
// function, power 1 skipped as in pointCost), the category term and the cap;
// otherwise pair by pair. Keeps views of the inputs (points, weights, kinds,
// categories), which must outlive it, and nothing else.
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
  // The number of entries below +infinity (the candidate pairs): of each
  // row into count (rows() entries), and in all as the result; the rows are
  // priced into `scratch` of cols() doubles.
  std::uint64_t candidates(std::span<std::uint32_t> count, double* scratch) const noexcept;

 private:
  double pairCost(std::size_t i, std::size_t j) const noexcept;

  std::span<const double> points1_, points2_;
  std::size_t n1_, n2_;
  distance::CostModel model_;
  double threshold_;
  Categories categories_;
  bool transposed_;
  bool lanes_;  // every coordinate Euclidean: the row pricer in lanes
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

// The same assignment, to the bit, on the table of `costs`, whose rows
// have count[r] entries below +infinity (costs.candidates()), keeping at
// most 8 bytes per candidate pair of it: a row of candidates only whole,
// any other row as its candidate entries and a bit per column; rows that do
// not fit (about one in 60 where the table has +infinity entries, none where
// it has not) are priced again from the coordinates each time the solver
// reads them. Memory: at most 8 (candidate pairs) + O(rows + cols) bytes.
// Throws std::bad_alloc when memory cannot be had.
WorkVector<std::int32_t> solveDense(const DenseCosts& costs, std::span<const std::uint32_t> count);

}  // namespace pointproto::optimal
