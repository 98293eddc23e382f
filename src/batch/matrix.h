// Distance matrices on the threads of the process's pool (src/batch/pool.h),
// or on threads started for the call when the pool is taken, every one
// done with the call before it returns: the pairs of a matrix (the upper triangle of one collection, or
// a row range of the block between two) are cut into tiles of estimated
// work, large at first and finer towards the end, which the workers take in
// turn from an atomic cursor while the calling thread reports progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "batch/collection.h"
#include "batch/outcome.h"
#include "batch/pair_kernel.h"
#include "pointproto_batch.h"

namespace pointproto::batch {

// The pairs of a matrix, in the order of its entries.
//   triangle: rows 0 .. count - 1 of one collection, row r holding the pairs
//     (r, c) for c = r + 1 .. count - 1 (the condensed order of pdist);
//   block: rows rowBegin .. rowEnd - 1 of x against every item c of y.
// Entry indexes and the pair count are exact 64-bit integers; the caller
// has checked that the entry count fits.
class MatrixLayout {
 public:
  static MatrixLayout triangle(std::size_t count) noexcept;
  static MatrixLayout block(std::size_t rowBegin, std::size_t rowEnd, std::size_t columns) noexcept;
  // The triangle's pairs written as a square matrix: the value of (r, c)
  // at r * count + c and at c * count + r (layer v of a kernel of several
  // values from v * count * count), the diagonal 0. The threads write both
  // places, so that no pass after the run spreads the matrix out.
  static MatrixLayout square(std::size_t count) noexcept;

  bool isSquare() const noexcept { return square_; }

  std::size_t rowBegin() const noexcept { return rowBegin_; }
  std::size_t rowEnd() const noexcept { return rowEnd_; }
  std::size_t columns() const noexcept { return columns_; }
  // The first column of row r.
  std::size_t firstColumn(std::size_t r) const noexcept { return triangle_ ? r + 1 : 0; }
  // The entry index of (r, firstColumn(r)); rowEnd() gives the pair count.
  std::int64_t rowStart(std::size_t r) const noexcept;
  std::int64_t pairs() const noexcept { return rowStart(rowEnd_); }
  // The row that holds entry `entry` (< pairs()).
  std::size_t rowOf(std::int64_t entry) const noexcept;

 private:
  bool triangle_ = false;
  bool square_ = false;
  std::size_t rowBegin_ = 0, rowEnd_ = 0, columns_ = 0;
};

// Run control, with the thread count already resolved (>= 1).
struct RunControl {
  std::size_t nThreads = 1;
  pointproto_progress_fn progress = nullptr;
  void* userData = nullptr;
};

// The progress callback is called at least this often while work remains.
inline constexpr int kProgressMilliseconds = 50;

// Fills out[e] (e = 0 .. layout.pairs() - 1) with the distance of the pair
// of entry e, rows from x and columns from y (the same collection for a
// triangle; a square layout: both places of the pair and the diagonal, out
// holding count * count entries per value). Returns OK, CANCELLED (the callback asked to stop) or
// OUT_OF_MEMORY; in the last two cases every entry not computed is NaN.
// OUT_OF_MEMORY is also returned, with nothing written, when no thread can
// be had and the calling thread only reports progress (without a progress
// callback it computes every tile itself); std::bad_alloc is thrown, with nothing written, when the
// working memory of the run (tile bounds, per-thread scratch) cannot be had.
//
// Memory: O(rows + columns) doubles for the tile bounds, one scratch per
// thread. Work: the sum over the pairs of the kernel's cost.
Outcome computeMatrix(const PairKernel& kernel, const Items& x, const Items& y, const MatrixLayout& layout,
                      const RunControl& run, std::span<double> out);

}  // namespace pointproto::batch
