// Sorting and minimum utilities of the spike-train family.
#pragma once

#include <cstdint>
#include <span>

namespace pointproto::trains {

// Sorts `vec` ascending in place, exactly as a selection sort with a strict
// greater-than test orders it: equal values keep their input order, and a NaN
// is placed exactly when it is the lowest-indexed unplaced element at the
// start of a pass. Throws std::bad_alloc (leaving `vec` untouched) when its
// working copy cannot be had.
void sortThis(std::span<double> vec);

struct MinResult {
  double value;
  std::int32_t position;  // 1, 2 or 3
};

// The smallest of three values and its 1-based position; on equal values the
// earlier position wins, and a NaN in first place is never replaced.
MinResult findMin(double valueA, double valueB, double valueC) noexcept;

}  // namespace pointproto::trains
