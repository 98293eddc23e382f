// The point-pair cost: the price of matching two multi-dimensional points.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pointproto::distance {

// The cost model shared by every multi-dimensional routine. dimWeights and
// dimKinds have nDims entries each; a non-zero kind puts the coordinate into
// the Euclidean group, kind 0 gives it a power term of its own.
struct CostModel {
  std::span<const double> dimWeights;
  std::span<const std::int32_t> dimKinds;
  double power = 1.0;

  std::size_t nDims() const noexcept { return dimWeights.size(); }
};

namespace detail {

// Both forms of the cost in one loop. With power 1 the power function is
// skipped: raising a double to the power 1 gives the double itself (the
// result is representable and the standard power function is exact there),
// so the Euclidean root is used as it is and each separate term is |d| * w.
// The sums run in the same order either way, so the value is the same to the
// last bit.
template <bool kPowerOne>
double costOf(const double* x, std::size_t xStride, const double* y, std::size_t yStride,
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
      const double term = kPowerOne ? std::fabs(d) : std::pow(std::fabs(d), model.power);
      separate = separate + term * w;
    }
  }
  const double root = std::sqrt(euclidean);
  return (kPowerOne ? root : std::pow(root, model.power)) + separate;
}

}  // namespace detail

// Cost of matching x with y, where coordinate k of x is x[k * xStride] and
// coordinate k of y is y[k * yStride]:
//   (sum over Euclidean k of (w_k w_k) d_k d_k)^(1/2) raised to power
//   + sum over the other k of |d_k|^power * w_k,
// both sums taken over k ascending. The first term is always evaluated, so
// with no Euclidean coordinate it is 0^power (1 for power 0).
inline double pointCost(const double* x, std::size_t xStride, const double* y, std::size_t yStride,
                        const CostModel& model) noexcept {
  return model.power == 1.0 ? detail::costOf<true>(x, xStride, y, yStride, model)
                            : detail::costOf<false>(x, xStride, y, yStride, model);
}

// The same for two points whose coordinates are contiguous.
inline double pointCost(std::span<const double> x, std::span<const double> y, const CostModel& model) noexcept {
  return pointCost(x.data(), 1, y.data(), 1, model);
}

}  // namespace pointproto::distance
