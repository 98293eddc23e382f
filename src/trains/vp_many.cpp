// Distances of many pairs: one pair after the other with the scalar kernel.
#include "trains/vp_many.h"

namespace pointproto::trains {

void vpDistanceMany(std::span<const std::span<const double>> first,
                    std::span<const std::span<const double>> second, const VpCosts& costs,
                    std::span<double> out) {
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = vpDistance(first[k], second[k], costs);
}

}  // namespace pointproto::trains
