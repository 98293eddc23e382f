// Distances of many pairs: one pair per vector lane where the costs allow
// it, else one pair after the other.
#include "trains/vp_many.h"

#include "trains/vp_wavefront.h"

namespace pointproto::trains {

void vpDistanceMany(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                    const VpCosts& costs, std::span<double> out) {
  if (wavefront::takesPairs(costs)) {
    wavefront::distanceMany(first.first(out.size()), second.first(out.size()), costs, out);
    return;
  }
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = vpDistance(first[k], second[k], costs);
}

}  // namespace pointproto::trains
