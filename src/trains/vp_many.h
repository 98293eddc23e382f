// The edit distance of many pairs of spike trains under one set of costs,
// for distance matrices: the pairs are independent, so a vector kernel can
// give each lane a pair of its own.
#pragma once

#include <span>

#include "trains/vp_alg.h"

namespace pointproto::trains {

// out[k] = vpDistance(first[k], second[k], costs), bit for bit, for every k.
// first, second and out have the same size. Throws std::bad_alloc.
void vpDistanceMany(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                    const VpCosts& costs, std::span<double> out);

}  // namespace pointproto::trains
