// The table of point-pair costs between two patterns, filled once per call.
#pragma once

#include <cstddef>
#include <span>

#include "common/work_vector.h"
#include "distance/point_cost.h"

namespace pointproto::distance {

// Row-major n1 x n2 table: entry i * n2 + j is pointCost(point i of points1,
// point j of points2), both patterns column-major with model.nDims()
// coordinates. Each entry equals the value pointCost returns, to the last bit.
// Throws std::bad_alloc when the table cannot be had.
WorkVector<double> costTable(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                             std::size_t n2, const CostModel& model);

}  // namespace pointproto::distance
