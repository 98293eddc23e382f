// Runtime-dispatched form of the dense solver's scan (dense_scan.h): one
// pass over a row of the table, tentative distances lowered lane by lane,
// and the least of them found in the same pass.
#include "optimal/dense_scan.h"

#include <limits>

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "optimal/dense_scan.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pointproto::optimal::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

ScanResult scanKernel(const double* row, const double* shadow, double* d, std::int64_t* pred, std::size_t n, double u1,
                      std::int64_t owner) {
  const hn::ScalableTag<double> df;
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto vu1 = hn::Set(df, u1);
  const auto vowner = hn::Set(di, owner);
  auto best = hn::Set(df, kInf);
  auto bestAt = hn::Set(di, static_cast<std::int64_t>(n));
  auto index = hn::Iota(di, 0);
  const auto step = hn::Set(di, static_cast<std::int64_t>(lanes));
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    const auto h = hn::Sub(hn::Sub(hn::LoadU(df, row + j), hn::LoadU(df, shadow + j)), vu1);
    const auto dj = hn::LoadU(df, d + j);
    const auto shorter = hn::Lt(h, dj);
    const auto nd = hn::IfThenElse(shorter, h, dj);
    hn::StoreU(nd, df, d + j);
    hn::StoreU(hn::IfThenElse(hn::RebindMask(di, shorter), vowner, hn::LoadU(di, pred + j)), di, pred + j);
    const auto lower = hn::Lt(nd, best);
    best = hn::IfThenElse(lower, nd, best);
    bestAt = hn::IfThenElse(hn::RebindMask(di, lower), index, bestAt);
    index = hn::Add(index, step);
  }
  // The lanes: the least value, the lowest column among equals.
  HWY_ALIGN double values[hn::MaxLanes(df)];
  HWY_ALIGN std::int64_t columns[hn::MaxLanes(di)];
  hn::Store(best, df, values);
  hn::Store(bestAt, di, columns);
  ScanResult out{kInf, n};
  for (std::size_t k = 0; k < lanes; ++k)
    if (values[k] < out.least || (values[k] == out.least && static_cast<std::size_t>(columns[k]) < out.at)) {
      out.least = values[k];
      out.at = static_cast<std::size_t>(columns[k]);
    }
  if (out.least == kInf) out.at = n;
  for (; j < n; ++j) {
    const double h = (row[j] - shadow[j]) - u1;
    if (h < d[j]) {
      d[j] = h;
      pred[j] = owner;
    }
    if (d[j] < out.least) {
      out.least = d[j];
      out.at = j;
    }
  }
  return out;
}

std::string targetKernel() { return hwy::TargetName(HWY_TARGET); }

}  // namespace
}  // namespace pointproto::optimal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointproto::optimal {

HWY_EXPORT(scanKernel);
HWY_EXPORT(targetKernel);

ScanResult scanRow(const double* row, const double* shadow, double* d, std::int64_t* pred, std::size_t n, double u1,
                   std::int64_t owner) {
  return HWY_DYNAMIC_DISPATCH(scanKernel)(row, shadow, d, pred, n, u1, owner);
}

std::string scanTarget() { return HWY_DYNAMIC_DISPATCH(targetKernel)(); }

}  // namespace pointproto::optimal
#endif  // HWY_ONCE
