#include "distance/point_cost.h"

#include <cmath>

namespace pointproto::distance {

double pointCost(const double* x, std::size_t xStride, const double* y, std::size_t yStride,
                 const CostModel& model) noexcept {
  const std::size_t nDims = model.nDims();
  double euclidean = 0.0;
  double separate = 0.0;
  for (std::size_t k = 0; k < nDims; ++k) {
    const double d = x[k * xStride] - y[k * yStride];
    const double w = model.dimWeights[k];
    if (model.dimKinds[k] != 0) {
      euclidean = euclidean + (w * w) * d * d;
    } else {
      separate = separate + std::pow(std::fabs(d), model.power) * w;
    }
  }
  return std::pow(std::sqrt(euclidean), model.power) + separate;
}

}  // namespace pointproto::distance
