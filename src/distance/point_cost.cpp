#include "distance/point_cost.h"

#include <cmath>

namespace pointproto::distance {

namespace {

// The cost for power 1. Raising a double to the power 1 gives the double
// itself (the result is representable and the standard power function is
// exact there), so both power terms drop out: the Euclidean root is used as
// it is and each separate term is |d| * w. The sums run in the same order as
// in the general form, so the value is the same to the last bit.
double linearCost(const double* x, std::size_t xStride, const double* y, std::size_t yStride,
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
      separate = separate + std::fabs(d) * w;
    }
  }
  return std::sqrt(euclidean) + separate;
}

}  // namespace

double pointCost(const double* x, std::size_t xStride, const double* y, std::size_t yStride,
                 const CostModel& model) noexcept {
  if (model.power == 1.0) return linearCost(x, xStride, y, yStride, model);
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
