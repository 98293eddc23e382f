// The objective of one candidate point and the growth step that appends the
// best candidate of the grid to the prototype.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "grid/collection.h"

namespace pointproto::grid {

// The change that appending `candidate` (nDims contiguous coordinates) to the
// prototype would bring to the weighted cost of the collection under
// `protoMatch`: per pattern p, best[p] is the smaller of deleteCost and, over
// the points of p whose protoMatch entry is -1, pointCost(candidate, point) -
// insertCost (strictly smaller values win); the result is the sum of
// patternWeights[p] * best[p] in pattern order. `best` is scratch room for
// nPatterns values.
double kern(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
            std::span<const double> candidate, const CostSettings& costs, std::span<double> best) noexcept;

// The same with its own scratch room; throws std::bad_alloc without it.
double kern(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
            std::span<const double> candidate, const CostSettings& costs);

// One growth step. Scores every candidate of `grid` (nCandidates rows,
// column-major) with kern, takes the first with the lowest objective and,
// when that objective is strictly negative, appends it to `proto` (column-
// major with nProto rows, laid out anew for nProto + 1 rows; room for
// (nProto + 1) x nDims values) and gives it, in every pattern, the first
// unmatched point with the lowest value below deleteCost as its partner.
// Nothing is appended unless a candidate was chosen, whatever the sign of
// deleteCost. Returns whether a point was appended.
// Throws std::bad_alloc, before writing anything, when its working memory
// cannot be had.
bool kernAddPt(const LabelledCollection& collection, std::span<std::int32_t> protoMatch, const CostSettings& costs,
               std::span<double> proto, std::size_t& nProto, std::span<const double> grid, std::size_t nCandidates);

}  // namespace pointproto::grid
