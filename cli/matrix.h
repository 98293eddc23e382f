// Distance matrices: every pair of one collection, or every item of one
// against every item of another.
#pragma once

#include <cstdint>
#include <vector>

#include "collection.h"
#include "progress_bar.h"
#include "registry.h"
#include "settings.h"

namespace pointproto::cli {

// Without `y`: the condensed matrix of x (for i < j, in row order, the
// distance from item i to item j). With `y`: the x.count x y.count matrix,
// row-major. Computed by the checked library (pointproto_pairwise,
// pointproto_cross) on `threads` threads (0: every core), each entry the
// distance of that pair as `distance` gives it; `progress` is told of the
// pairs done. With a list setting given, one matrix per value, matrix after
// matrix. Throws what reportRefusal throws when the library refuses.
std::vector<double> distanceMatrix(const Choice& metric, const Settings& settings, const RefusalContext& context,
                                   const Grouped& x, const Grouped* y, std::int32_t threads, ProgressBar& progress);

}  // namespace pointproto::cli
