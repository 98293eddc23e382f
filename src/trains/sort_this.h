// The sort of the spike-train family.
#pragma once

#include <span>

namespace pointproto::trains {

// Sorts `vec` ascending in place, exactly as a selection sort with a strict
// greater-than test orders it: equal values keep their input order, and a NaN
// is placed exactly when it is the lowest-indexed unplaced element at the
// start of a pass. Throws std::bad_alloc (leaving `vec` untouched) when its
// working copy cannot be had.
void sortThis(std::span<double> vec);

}  // namespace pointproto::trains
