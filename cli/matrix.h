// Distance matrices: every pair of one collection, or every item of one
// against every item of another.
#pragma once

#include <cstdint>
#include <vector>

#include "collection.h"
#include "metric.h"
#include "progress_bar.h"

namespace pointproto::cli {

// Without `y`: the condensed matrix of x (for i < j, in row order, the
// distance from item i to item j). With `y`: the x.count x y.count matrix,
// row-major. Computed by the batch library (pointproto_pdist,
// pointproto_cdist) on `threads` threads (0: every core), each entry equal
// to the single routine's on that pair; `progress` is told of the pairs done.
// Throws std::bad_alloc without memory, RunError when the run is refused.
std::vector<double> distanceMatrix(const Metric& metric, const Grouped& x, const Grouped* y, std::int32_t threads,
                                   ProgressBar& progress);

}  // namespace pointproto::cli
