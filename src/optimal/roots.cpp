// Runtime-dispatched form of squareRoots (roots.h).
#include "optimal/roots.h"

#include <cmath>

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so the kernels below are
// compiled once per target, each in its own HWY_NAMESPACE.
#define HWY_TARGET_INCLUDE "optimal/roots.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pointproto::optimal::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

void rootsKernel(double* values, std::size_t n) {
  const hn::ScalableTag<double> df;
  const std::size_t lanes = hn::Lanes(df);
  const auto zero = hn::Zero(df);
  std::size_t k = 0;
  // Adding zero turns the -0.0 that is the root of -0.0 into +0.0. With 4 lanes and n = 10, this
  // loop takes entries 0 to 7 and the scalar one 8 and 9.
  for (; k + lanes <= n; k += lanes) hn::StoreU(hn::Add(hn::Sqrt(hn::LoadU(df, values + k)), zero), df, values + k);
  for (; k < n; ++k) values[k] = std::sqrt(values[k]) + 0.0;
}

std::string targetKernel() { return hwy::TargetName(HWY_TARGET); }

}  // namespace
}  // namespace pointproto::optimal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointproto::optimal {

// The per-target function tables that the dispatch below picks from by CPU; under HWY_ONCE they
// are defined a single time.
HWY_EXPORT(rootsKernel);
HWY_EXPORT(targetKernel);

void squareRoots(double* values, std::size_t n) { HWY_DYNAMIC_DISPATCH(rootsKernel)(values, n); }

std::string rootsTarget() { return HWY_DYNAMIC_DISPATCH(targetKernel)(); }

}  // namespace pointproto::optimal
#endif  // HWY_ONCE
