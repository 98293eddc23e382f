// The point-pair cost and the matching settings read from a host's pointers,
// as every multi-dimensional entry point receives them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/boundary.h"
#include "distance/stdist.h"

namespace pointproto::distance {

// dimWeights and dimKinds hold nDims entries each.
inline CostModel hostCostModel(const double* dimWeights, const std::int32_t* dimKinds, const double* power,
                               std::size_t nDims) noexcept {
  return {hostArray(dimWeights, nDims), hostArray(dimKinds, nDims), *power};
}

inline MatchSettings hostMatchSettings(const double* insertCost, const double* deleteCost, const double* tolerance,
                                       const std::int32_t* searchDepth, const std::int32_t* greedyOnly) noexcept {
  return {*insertCost, *deleteCost, *tolerance, *searchDepth, *greedyOnly};
}

}  // namespace pointproto::distance
