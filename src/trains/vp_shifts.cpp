// The edit distance at many shift costs: vector kernels whose lanes are the
// shift costs of one pair, compiled once per instruction set by Highway and
// chosen on the first call for the CPU at hand.
//
// Lane k of every vector holds the table of the same pair at shift cost
// q[k]. The recurrence of one cell (i, j), per lane, is that of the
// row-by-row form in vp_alg.cpp, in the same order:
//   a = D[i][j-1] + insertCost;  b = D[i-1][j] + deleteCost
//   c = |t1[i-1] - t2[j-1]| * q + D[i-1][j-1]
//   D[i][j] = c < m ? c : m,  m = a < b ? a : b
// |t1[i-1] - t2[j-1]| (one subtraction, rounded once, and an exact absolute
// value) does not depend on q: it is computed once per cell, before the
// sweep, and broadcast to the lanes, which leaves five or six vector
// operations per cell for all the lanes (five when insertCost and
// deleteCost are the same number: D + insertCost is then both the `a` of
// the cell on the right and the `b` of the cell below, the same addition of
// the same operands, made once).
//
// Rows are swept kRows at a time with a skew of one column per row (row r
// of the strip computes column s - r at step s), so that the kRows cells of
// a step are independent; the values of the last two steps stay in
// registers and `row` carries the row above the strip, as in the
// many-pairs kernel of vp_wavefront.cpp. The cells left of column 0 hold
// +inf, which makes column 0 come out as D[i-1][0] + deleteCost (the
// running sum of the border): their pair cost is a finite or +inf value, or
// NaN, plus +inf, never finite, and +inf + a finite cost is +inf. Rows
// below the last and columns right of the last compute values that nothing
// reads; the distance is taken from the register of row n1 at the step that
// computes column n2.
//
// Lanes of q = +inf use the pair cost of the limit (vp_shifts.h): 0 for a
// difference of 0, the difference times +inf otherwise, chosen by a blend.
// Both selections are "the first operand if it is strictly less, else the
// second" (x86 minimum instructions, or written out), NaN included.
#include "trains/vp_shifts.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "trains/vp_many.h"
#include "trains/vp_wavefront.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "trains/vp_shifts.cpp"
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pointproto::trains::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
constexpr std::size_t kLanes = hn::MaxLanes(D());
constexpr double kInf = std::numeric_limits<double>::infinity();

#undef POINTPROTO_VPQ_X86
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
#define POINTPROTO_VPQ_X86 1
#else
#define POINTPROTO_VPQ_X86 0
#endif

// x < y ? x : y, lane by lane (NaN in either: y).
HWY_INLINE V least(V x, V y) {
#if POINTPROTO_VPQ_X86
  return hn::Min(x, y);  // minpd: the first operand only if strictly less
#else
  return hn::IfThenElse(hn::Lt(x, y), x, y);
#endif
}

// Rows per strip: enough independent cells per step to cover the latency
// of the three dependent operations of a cell (add, minimum, minimum).
// Every loop over the rows of a strip is unrolled by a pragma, so that the
// strip's vectors stay in registers at -O2 too (R builds the package's
// sources at -O2, where GCC leaves such loops rolled and the vectors in
// memory: 2.3x the time of the sweep).
constexpr std::size_t kRows = 8;

// A constant the compiler must not see through, so that fma(x, 1, y) stays
// a multiply-add instead of being folded back into an addition.
HWY_INLINE V opaque(V v) {
#if POINTPROTO_VPQ_X86
  __asm__("" : "+v"(v.raw));
#endif
  return v;
}

// The working arrays of one run, sized for the longest second train.
struct Work {
  double* diff = nullptr;      // steps * kRows: diff[s * kRows + r] = |t1 - t2| of row r at step s
  double* limit = nullptr;     // the same layout: the pair cost of q = +inf, or null
  double* reversed = nullptr;  // the second train backwards, kPad zeros on either side
  double* rows = nullptr;      // chunks * rowDoubles: the row above the strip, per chunk
  std::size_t rowDoubles = 0;
};

constexpr std::size_t kPad = kRows + 2;

// One strip of one chunk of lanes. `row` points at column 0 of the row
// above the strip (kLanes doubles per column, kRows columns of slack
// before). In the last strip (kLast) the values of the step `capture` are
// stored to `captured`. Some additions are issued as multiply-adds by 1
// (x + y as x * 1 + y, rounded once, the same bits) to spread the work over
// the adder and the multiplier units: the shared D + insertCost always, the
// pair sum on every other row (measured best of the mixes tried on AVX-512).
template <bool kSame, bool kInfinite, bool kLast>
HWY_NOINLINE void sweepStrip(const double* diff, const double* limit, double* row, std::size_t steps, V qv,
                             double insertCost, double deleteCost, std::size_t capture, double* captured) {
  constexpr std::size_t R = kRows;
  const D d;
  const V iv = hn::Set(d, insertCost), dv = hn::Set(d, deleteCost);
  const V inf = hn::Set(d, kInf);
  const V one = opaque(hn::Set(d, 1.0));
  const auto infinite = hn::Eq(qv, inf);
  V x[R], y[R];
#pragma GCC unroll 16
  for (std::size_t r = 0; r < R; ++r) {
    x[r] = inf;
    y[r] = inf;
  }
  V previousUp = inf;
  auto step = [&](std::size_t s, V(&from)[R], V(&into)[R]) HWY_ATTR {
    const V up0 = hn::LoadU(d, row + s * kLanes);
    const double* p = diff + s * R;
    V e[R];
    if constexpr (kSame)
#pragma GCC unroll 16
      for (std::size_t r = 0; r < R; ++r) e[r] = hn::MulAdd(from[r], one, iv);
#pragma GCC unroll 16
    for (std::size_t k = 0; k < R; ++k) {
      const std::size_t r = R - 1 - k;
      V shift = hn::Mul(hn::Set(d, p[r]), qv);
      if constexpr (kInfinite) shift = hn::IfThenElse(infinite, hn::Set(d, limit[s * R + r]), shift);
      const V up = r ? from[r ? r - 1 : 0] : up0;
      const V diagonal = r ? into[r ? r - 1 : 0] : previousUp;
      const V c = r % 2 ? hn::Add(shift, diagonal) : hn::MulAdd(shift, one, diagonal);
      V a, b;
      if constexpr (kSame) {
        a = e[r];
        b = r ? e[r ? r - 1 : 0] : hn::Add(up0, dv);
      } else {
        a = hn::Add(from[r], iv);
        b = hn::MulAdd(up, one, dv);  // up + deleteCost, rounded once
      }
      into[r] = least(c, least(a, b));
    }
    previousUp = up0;
    // The bottom row's column s - (R - 1) replaces the row above, which row
    // 0 has read by now; s < R - 1 lands in the slack before column 0.
    hn::StoreU(into[R - 1], d, row + (s + 1) * kLanes - R * kLanes);
    if constexpr (kLast)
      if (s == capture)
#pragma GCC unroll 16
        for (std::size_t r = 0; r < R; ++r) hn::Store(into[r], d, captured + r * kLanes);
  };
  for (std::size_t s = 0; s < steps; s += 2) {
    step(s, x, y);
    step(s + 1, y, x);
  }
}

template <bool kSame, bool kInfinite>
void sweep(const Work& w, double* row, std::size_t steps, V qv, double insertCost, double deleteCost,
           std::size_t capture, double* captured, bool last) {
  if (last)
    sweepStrip<kSame, kInfinite, true>(w.diff, w.limit, row, steps, qv, insertCost, deleteCost, capture, captured);
  else sweepStrip<kSame, kInfinite, false>(w.diff, w.limit, row, steps, qv, insertCost, deleteCost, capture, captured);
}

// The time differences of one strip, rows i0 ... i0 + kRows - 1 of the
// first train, in the order the sweep reads them: at step s row r pairs
// with time s - r - 1 of the second train, which is reversed[kPad + n2 - s
// + r]. Times outside either train read 0 and give values that only cells
// nobody reads, or cells left of column 0 (whose diagonal is +inf), see.
void fillDiff(const Work& w, const double* t1, std::size_t n1, std::size_t i0, std::size_t n2, std::size_t steps) {
  constexpr std::size_t R = kRows;
  static_assert(R % kLanes == 0);
  const D d;
  const V inf = hn::Set(d, kInf);
  const V zero = hn::Zero(d);
  V ar[R / kLanes];
  for (std::size_t v = 0; v < R / kLanes; ++v) {
    HWY_ALIGN double lanes[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) {
      const std::size_t i = i0 + v * kLanes + k;
      lanes[k] = i < n1 ? t1[i] : 0.0;
    }
    ar[v] = hn::Load(d, lanes);
  }
  const double* back = w.reversed + kPad + n2;
  for (std::size_t s = 0; s < steps; ++s)
    for (std::size_t v = 0; v < R / kLanes; ++v) {
      const V a = hn::Abs(hn::Sub(ar[v], hn::LoadU(d, back - s + v * kLanes)));
      hn::StoreU(a, d, w.diff + s * R + v * kLanes);
      if (w.limit) hn::StoreU(hn::IfThenElse(hn::Eq(a, zero), zero, hn::Mul(a, inf)), d, w.limit + s * R + v * kLanes);
    }
}

// The distances of one pair (both trains non-empty) at the shift costs
// q[0 .. chunks * kLanes - 1], into out[0 .. chunks * kLanes - 1].
void pairShifts(const Work& w, const double* t1, std::size_t n1, const double* t2, std::size_t n2, const double* q,
                std::size_t chunks, double insertCost, double deleteCost, double* out) {
  constexpr std::size_t R = kRows;
  const D d;
  const std::size_t steps = (n2 + R + 1) & ~std::size_t{1};
  const bool same = std::bit_cast<std::uint64_t>(insertCost) == std::bit_cast<std::uint64_t>(deleteCost);
  // The top border of every chunk: +inf in the slack, then the running sum.
  for (std::size_t c = 0; c < chunks; ++c) {
    double* row = w.rows + c * w.rowDoubles + R * kLanes;
    for (std::size_t k = 0; k < kLanes; ++k) {
      for (std::size_t j = 1; j <= R; ++j) row[-static_cast<std::ptrdiff_t>(j * kLanes) + k] = kInf;
      row[k] = 0.0;
      for (std::size_t j = 1; j <= n2; ++j) row[j * kLanes + k] = row[(j - 1) * kLanes + k] + insertCost;
      for (std::size_t j = n2 + 1; j <= steps; ++j) row[j * kLanes + k] = 0.0;
    }
  }
  // The second train backwards between zeros.
  std::fill(w.reversed, w.reversed + kPad, 0.0);
  for (std::size_t m = 0; m < n2; ++m) w.reversed[kPad + m] = t2[n2 - 1 - m];
  std::fill(w.reversed + kPad + n2, w.reversed + kPad + n2 + kPad, 0.0);
  const std::size_t strips = (n1 + R - 1) / R;
  HWY_ALIGN double captured[R * kLanes];
  for (std::size_t strip = 0; strip < strips; ++strip) {
    const std::size_t i0 = strip * R;
    const bool last = strip + 1 == strips;
    const std::size_t rho = n1 - 1 - i0;
    const std::size_t capture = n2 + rho;
    const std::size_t stripSteps = last ? std::min(steps, (capture + 2) & ~std::size_t{1}) : steps;
    fillDiff(w, t1, n1, i0, n2, stripSteps);
    for (std::size_t c = 0; c < chunks; ++c) {
      double* row = w.rows + c * w.rowDoubles + R * kLanes;
      const V qv = hn::LoadU(d, q + c * kLanes);
      const bool infinite = !hn::AllFalse(d, hn::Eq(qv, hn::Set(d, kInf)));
      if (same && infinite) sweep<true, true>(w, row, stripSteps, qv, insertCost, deleteCost, capture, captured, last);
      else if (same) sweep<true, false>(w, row, stripSteps, qv, insertCost, deleteCost, capture, captured, last);
      else if (infinite) sweep<false, true>(w, row, stripSteps, qv, insertCost, deleteCost, capture, captured, last);
      else sweep<false, false>(w, row, stripSteps, qv, insertCost, deleteCost, capture, captured, last);
      if (last) std::memcpy(out + c * kLanes, captured + rho * kLanes, kLanes * sizeof(double));
    }
  }
}

// Pairs p = 0 .. count - 1 at the shift costs q[0 .. chunks * kLanes - 1]
// (the lanes of `used` first of them are written):
// out[k * stride + p] for k < used.
void manyShiftsKernel(const std::span<const double>* first, const std::span<const double>* second, std::size_t count,
                      const double* q, std::size_t chunks, std::size_t used, double insertCost, double deleteCost,
                      double* out, std::size_t stride) {
  constexpr std::size_t R = kRows;
  std::size_t most2 = 0;
  bool anyInfinite = false;
  for (std::size_t p = 0; p < count; ++p) most2 = std::max(most2, second[p].size());
  for (std::size_t k = 0; k < chunks * kLanes; ++k) anyInfinite |= q[k] == kInf;
  const std::size_t maxSteps = (most2 + R + 1) & ~std::size_t{1};
  Work w;
  w.rowDoubles = checkedProduct(maxSteps + R + 1, kLanes);
  WorkVector<double> diff(checkedProduct(R, maxSteps));
  WorkVector<double> limit(anyInfinite ? checkedProduct(R, maxSteps) : 0);
  WorkVector<double> reversed(most2 + 2 * kPad);
  WorkVector<double> rows(checkedProduct(chunks, w.rowDoubles));
  w.diff = diff.data();
  w.limit = anyInfinite ? limit.data() : nullptr;
  w.reversed = reversed.data();
  w.rows = rows.data();
  WorkVector<double> result(chunks * kLanes);
  for (std::size_t p = 0; p < count; ++p) {
    const std::size_t n1 = first[p].size(), n2 = second[p].size();
    if (n1 == 0 || n2 == 0) {
      // The border alone: the same running sum at every q.
      const double border = vpDistanceByRows(first[p], second[p], VpCosts{0.0, insertCost, deleteCost});
      for (std::size_t k = 0; k < used; ++k) out[k * stride + p] = border;
      continue;
    }
    pairShifts(w, first[p].data(), n1, second[p].data(), n2, q, chunks, insertCost, deleteCost, result.data());
    for (std::size_t k = 0; k < used; ++k) out[k * stride + p] = result[k];
  }
}

std::size_t lanesKernel() { return kLanes; }
const char* targetKernel() { return hwy::TargetName(HWY_TARGET); }

}  // namespace
// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace pointproto::trains::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointproto::trains {

HWY_EXPORT(manyShiftsKernel);
HWY_EXPORT(lanesKernel);
HWY_EXPORT(targetKernel);

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The pair cost of the limit q -> +inf for a difference |x - y|.
inline double limitShift(double difference) { return difference == 0.0 ? 0.0 : difference * kInfinity; }

}  // namespace

double vpDistanceAtInfiniteShift(std::span<const double> train1, std::span<const double> train2, double insertCost,
                                 double deleteCost) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  WorkVector<double> rows(checkedProduct(2, n2 + 1));
  double* prev = rows.data();
  double* cur = prev + (n2 + 1);
  prev[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) prev[j] = prev[j - 1] + insertCost;
  for (std::size_t i = 1; i <= n1; ++i) {
    const double x = train1[i - 1];
    double left = prev[0] + deleteCost;
    cur[0] = left;
    for (std::size_t j = 1; j <= n2; ++j) {
      const double a = left + insertCost;
      const double b = prev[j] + deleteCost;
      const double c = limitShift(std::fabs(x - train2[j - 1])) + prev[j - 1];
      const double m = a < b ? a : b;
      left = m > c ? c : m;
      cur[j] = left;
    }
    std::swap(prev, cur);
  }
  return prev[n2];
}

void vpDistanceManyShifts(std::span<const std::span<const double>> first,
                          std::span<const std::span<const double>> second, const VpShiftCosts& costs,
                          std::span<double> out) {
  const std::size_t pairs = first.size();
  const std::size_t nq = costs.shiftCosts.size();
  if (pairs == 0 || nq == 0) return;
  const double ins = costs.insertCost, del = costs.deleteCost;
  // The shift costs the vector kernel takes, +inf first (the row-by-row
  // form of the limit is the slowest of all), then in the order given.
  WorkVector<std::size_t> order;
  order.reserve(nq);
  for (std::size_t k = 0; k < nq; ++k)
    if (costs.shiftCosts[k] == kInfinity) order.push_back(k);
  const std::size_t infinite = order.size();
  for (std::size_t k = 0; k < nq; ++k)
    if (costs.shiftCosts[k] != kInfinity) order.push_back(k);

  // Every distance goes here first, so that out is written only once all
  // the working memory has been had.
  WorkVector<double> all(checkedProduct(nq, pairs));
  std::size_t vectorised = 0;
  if (std::isfinite(ins) && std::isfinite(del)) {
    // Whole vectors of shift costs; a last, partial one only when it is
    // mostly full or holds +inf (a lane of its own costs about 0.7 of a
    // one-q pass of the many-pairs kernel).
    const std::size_t lanes = HWY_DYNAMIC_DISPATCH(lanesKernel)();
    const std::size_t rest = nq % lanes;
    vectorised = nq - rest;
    if (rest != 0 && (4 * rest >= 3 * lanes || infinite > vectorised)) vectorised = nq;
    if (vectorised != 0) {
      const std::size_t chunks = (vectorised + lanes - 1) / lanes;
      WorkVector<double> q(chunks * lanes);
      for (std::size_t k = 0; k < q.size(); ++k) q[k] = costs.shiftCosts[order[std::min(k, vectorised - 1)]];
      // At most 16 vectors of shift costs per sweep, and no more than 16 MiB
      // of the rows kept per vector (kLanes doubles per time of the longest
      // second train), so that the working memory stays bounded however
      // long the list is: one vector's rows are those of the many-pairs
      // kernel.
      std::size_t longest = 0;
      for (const auto& t : second) longest = std::max(longest, t.size());
      const double rowBytes = 8.0 * static_cast<double>(lanes) * (static_cast<double>(longest) + 16.0);
      const std::size_t byMemory = static_cast<std::size_t>(std::max(1.0, 16777216.0 / rowBytes));
      const std::size_t kGroup = std::min<std::size_t>(16, byMemory);
      for (std::size_t c0 = 0; c0 < chunks; c0 += kGroup) {
        const std::size_t group = std::min(kGroup, chunks - c0);
        const std::size_t used = std::min(vectorised - c0 * lanes, group * lanes);
        HWY_DYNAMIC_DISPATCH(manyShiftsKernel)
        (first.data(), second.data(), pairs, q.data() + c0 * lanes, group, used, ins, del,
         all.data() + c0 * lanes * pairs, pairs);
      }
    }
  }
  // The others one q at a time: the many-pairs kernel, or the plain forms
  // under non-finite insertion or deletion costs.
  for (std::size_t k = vectorised; k < nq; ++k) {
    const double q = costs.shiftCosts[order[k]];
    const std::span<double> block(all.data() + k * pairs, pairs);
    if (q == kInfinity)
      for (std::size_t p = 0; p < pairs; ++p) block[p] = vpDistanceAtInfiniteShift(first[p], second[p], ins, del);
    else vpDistanceMany(first, second, VpCosts{q, ins, del}, block);
  }
  for (std::size_t k = 0; k < nq; ++k) std::copy_n(all.data() + k * pairs, pairs, out.data() + order[k] * pairs);
}

void vpDistanceShifts(std::span<const double> train1, std::span<const double> train2, const VpShiftCosts& costs,
                      std::span<double> out) {
  const std::span<const double> first[1] = {train1}, second[1] = {train2};
  vpDistanceManyShifts(first, second, costs, out);
}

namespace shifts {
std::string targetName() { return HWY_DYNAMIC_DISPATCH(targetKernel)(); }
}  // namespace shifts

}  // namespace pointproto::trains
#endif  // HWY_ONCE
