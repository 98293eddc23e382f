// The banded edit distance (see vp_band.h). The cut of a pair (the scan of
// its merged times for gaps of at least the width) is written twice: once
// for one pair (the single distance), once for a group of pairs, one per
// vector lane, compiled per instruction set by Highway (the matrices). Both
// perform, for each time of a pair, the same IEEE operations in the same
// order, so they find the same segments and the same sums to the bit.
#include "trains/vp_band.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>

#include "trains/vp_many.h"

#ifndef POINTPROTO_TRAINS_VP_BAND_ONCE
#define POINTPROTO_TRAINS_VP_BAND_ONCE
namespace pointproto::trains::band {

// Small tables, one per lane: lane u's first train is first[r * lanes + u]
// for r < n1[u], its second second[c * lanes + u] for c < n2[u] (other
// entries finite padding); rows and columns are the largest n1 and n2.
// out[u] receives the distance of lane u's pair.
constexpr std::size_t kTinySide = 32;

struct TinyGroup {
  const double* first;
  const double* second;
  const std::int64_t* n1;
  const std::int64_t* n2;
  std::int64_t rows, columns;
  double shiftCost, insertCost, deleteCost;
  double* out;
};

// The vectors of lanes a scan runs side by side.
constexpr std::size_t kHalves = 2;

// A group of pairs for the lane scan, kHalves vectors of lanes: pair u
// (u < kHalves * lanes) has its first train at values[first[u]], its second
// at values[second[u]], each followed by +inf; steps[u] = n1 + n2 (0 for a
// lane without a pair). The scan writes, per lane, the sum C of its
// segments of at most two times (closed[u]) and the number of gaps found
// (cuts[u]); the other segments of half h's lanes are in entries
// 0 .. logged[h] - 1 of log h, in order, their first times as offsets in
// values.
struct LaneGroup {
  const double* values;
  const std::int64_t* first;
  const std::int64_t* second;
  const std::int64_t* steps;
  std::int64_t maxSteps;
  double shiftCost, insertCost, deleteCost, gap;
  double* closed;
  std::int64_t* cuts;
  LogEntry* log;  // kHalves logs of logStride >= maxSteps + 2 entries each
  std::int64_t logStride;
  std::size_t* logged;
};

}  // namespace pointproto::trains::band
#endif

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "trains/vp_band.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pointproto::trains::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

std::size_t laneCountKernel() { return hn::Lanes(hn::ScalableTag<double>()); }

const char* laneTargetKernel() { return hwy::TargetName(HWY_TARGET); }

// The scan of `cut` in vp_band.cpp below, lane by lane: every lane takes
// the next time of its pair (the first train's on ties; a train's +inf
// after its last time is never taken before the other's times), tests the
// gap to the time before and, where a segment ends, adds its closed form or
// records it. A lane whose pair has no time left changes nothing.
// Whether t[0 .. n-1] is sorted and finite; *widest receives the largest
// computed gap between consecutive times (0 for fewer than two). The
// maximum is exact, so it does not depend on the order it is taken in.
bool sortedFiniteKernel(const double* t, std::size_t n, double* widest) {
  const hn::ScalableTag<double> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto inf = hn::Set(d, std::numeric_limits<double>::infinity());
  auto bad = hn::Zero(d);  // lanes that saw a time not finite or a step down
  auto most = hn::Zero(d);
  std::size_t i = 1;
  for (; i + lanes <= n; i += lanes) {
    const auto now = hn::LoadU(d, t + i), before = hn::LoadU(d, t + i - 1);
    const auto step = hn::Sub(now, before);
    bad = hn::Or(bad, hn::VecFromMask(d, hn::Not(hn::And(hn::Ge(step, hn::Zero(d)), hn::Lt(hn::Abs(now), inf)))));
    most = hn::Max(most, step);
  }
  bool ok = hn::AllTrue(d, hn::Eq(bad, hn::Zero(d))) && (n == 0 || std::isfinite(t[0]));
  double w = hn::GetLane(hn::MaxOfLanes(d, most));
  for (; i < n; ++i) {
    const double step = t[i] - t[i - 1];
    ok &= step >= 0.0 && std::isfinite(t[i]);
    w = step > w ? step : w;
  }
  *widest = w;
  return ok;
}

// The tables of a group of small segments, one per lane, row by row with
// the operations of smallTable below (the row-by-row recurrence of
// vp_alg.cpp) in every lane; a lane keeps the cell (n1[u], n2[u]) of its own
// table, whatever the cells beyond it (padding, never read by that cell).
void tinyTablesKernel(const band::TinyGroup* g) {
  const hn::ScalableTag<double> d;
  const hn::RebindToSigned<decltype(d)> di;
  const std::size_t lanes = hn::Lanes(d);
  const auto n1 = hn::LoadU(di, g->n1), n2 = hn::LoadU(di, g->n2);
  const auto ins = hn::Set(d, g->insertCost), del = hn::Set(d, g->deleteCost), q = hn::Set(d, g->shiftCost);
  HWY_ALIGN double rowsBuf[2][(band::kTinySide + 1) * band::kMaxLanes];
  double* prev = rowsBuf[0];
  double* cur = rowsBuf[1];
  auto res = hn::Zero(d);
  auto keep = [&](std::int64_t i, std::int64_t j, hn::Vec<decltype(d)> v) {
    const auto at = hn::And(hn::Eq(n1, hn::Set(di, i)), hn::Eq(n2, hn::Set(di, j)));
    res = hn::IfThenElse(hn::RebindMask(d, at), v, res);
  };
  auto left = hn::Zero(d);
  hn::Store(left, d, prev);
  keep(0, 0, left);
  for (std::int64_t j = 1; j <= g->columns; ++j) {
    left = hn::Add(left, ins);
    hn::Store(left, d, prev + j * lanes);
    keep(0, j, left);
  }
  for (std::int64_t i = 1; i <= g->rows; ++i) {
    const auto x = hn::LoadU(d, g->first + (i - 1) * lanes);
    left = hn::Add(hn::Load(d, prev), del);
    hn::Store(left, d, cur);
    keep(i, 0, left);
    for (std::int64_t j = 1; j <= g->columns; ++j) {
      const auto y = hn::LoadU(d, g->second + (j - 1) * lanes);
      const auto ai = hn::Add(left, ins);
      const auto bd = hn::Add(hn::Load(d, prev + j * lanes), del);
      const auto c = hn::Add(hn::Mul(hn::Abs(hn::Sub(x, y)), q), hn::Load(d, prev + (j - 1) * lanes));
      const auto m = hn::IfThenElse(hn::Lt(ai, bd), ai, bd);
      left = hn::IfThenElse(hn::Gt(m, c), c, m);
      hn::Store(left, d, cur + j * lanes);
      keep(i, j, left);
    }
    std::swap(prev, cur);
  }
  hn::StoreU(res, d, g->out);
}

// The state of one vector of lanes of the scan.
template <class D>
struct ScanState {
  hn::Vec<hn::RebindToSigned<D>> ia, ib, i0, j0, cuts, steps;
  hn::Vec<D> xa, yb, last, sum;
  band::LogEntry* log;
  std::size_t logged;
};

// Two vectors of lanes (band::kHalves) side by side, so that the latency of
// one's gathers is spent on the other's work.
void scanLanesKernel(const band::LaneGroup* g) {
  const hn::ScalableTag<double> d;
  const hn::RebindToSigned<decltype(d)> di;
  using VI = hn::Vec<decltype(di)>;
  using VD = hn::Vec<decltype(d)>;
  const std::size_t lanes = hn::Lanes(d);
  const double* const values = g->values;
  const VD gap = hn::Set(d, g->gap), q = hn::Set(d, g->shiftCost);
  const VD ins = hn::Set(d, g->insertCost), del = hn::Set(d, g->deleteCost);
  const VD pairBoth = hn::Set(d, g->insertCost + g->deleteCost);
  const VD ins2 = hn::Set(d, g->insertCost + g->insertCost), del2 = hn::Set(d, g->deleteCost + g->deleteCost);
  const VI zero = hn::Zero(di), one = hn::Set(di, 1), three = hn::Set(di, 3);

  auto start = [&](std::size_t half) {
    ScanState<decltype(d)> st;
    st.ia = hn::LoadU(di, g->first + half * lanes);
    st.ib = hn::LoadU(di, g->second + half * lanes);
    st.steps = hn::LoadU(di, g->steps + half * lanes);
    st.i0 = st.ia;
    st.j0 = st.ib;
    st.cuts = zero;
    st.xa = hn::GatherIndex(d, values, st.ia);
    st.yb = hn::GatherIndex(d, values, st.ib);
    st.last = hn::Set(d, std::numeric_limits<double>::infinity());
    st.sum = hn::Zero(d);
    st.log = g->log + half * static_cast<std::size_t>(g->logStride);
    st.logged = 0;
    return st;
  };

  // Where `ends`, the segment (i0, j0) .. (ia, ib) is closed.
  auto close = [&](ScanState<decltype(d)>& st, hn::Mask<decltype(d)> ends) {
    const VI s1 = hn::Sub(st.ia, st.i0), s2 = hn::Sub(st.ib, st.j0);
    const auto small = hn::RebindMask(d, hn::Lt(hn::Add(s1, s2), three));
    const VD c = hn::Mul(hn::Abs(hn::Sub(st.xa, st.yb)), q);
    const VD pair = hn::IfThenElse(hn::Lt(c, pairBoth), c, pairBoth);
    const auto s1Zero = hn::RebindMask(d, hn::Eq(s1, zero)), s2Zero = hn::RebindMask(d, hn::Eq(s2, zero));
    const auto s1One = hn::RebindMask(d, hn::Eq(s1, one)), s2One = hn::RebindMask(d, hn::Eq(s2, one));
    const VD v = hn::IfThenElse(s1Zero, hn::IfThenElse(s2One, ins, ins2),
                                hn::IfThenElse(s2Zero, hn::IfThenElse(s1One, del, del2), pair));
    st.sum = hn::Add(st.sum, hn::IfThenElseZero(hn::And(ends, small), v));
    // The lanes' segments go to log entry `logged` whether they end open
    // or not; the entry is kept (the count advanced) when one does, so that
    // no branch depends on the data.
    const auto open = hn::AndNot(small, ends);
    band::LogEntry& e = st.log[st.logged];
    hn::StoreU(st.i0, di, e.i0);
    hn::StoreU(s1, di, e.n1);
    hn::StoreU(st.j0, di, e.j0);
    hn::StoreU(s2, di, e.n2);
    hn::StoreMaskBits(d, open, e.open);
    st.logged += hn::AllFalse(d, open) ? 0 : 1;
  };

  auto step = [&](ScanState<decltype(d)>& st, std::int64_t s) {
    const auto activeI = hn::Lt(hn::Set(di, s), st.steps);
    const auto active = hn::RebindMask(d, activeI);
    const VD x = hn::GatherIndex(d, values, st.ia), y = hn::GatherIndex(d, values, st.ib);
    const auto fromFirst = hn::Le(x, y);
    const VD t = hn::IfThenElse(fromFirst, x, y);
    const auto ends = hn::And(hn::Ge(hn::Sub(t, st.last), gap), active);
    close(st, ends);
    const auto endsI = hn::RebindMask(di, ends);
    st.i0 = hn::IfThenElse(endsI, st.ia, st.i0);
    st.j0 = hn::IfThenElse(endsI, st.ib, st.j0);
    st.xa = hn::IfThenElse(ends, x, st.xa);
    st.yb = hn::IfThenElse(ends, y, st.yb);
    st.cuts = hn::Add(st.cuts, hn::IfThenElseZero(endsI, one));
    st.last = hn::IfThenElse(active, t, st.last);
    const auto firstI = hn::RebindMask(di, fromFirst);
    st.ia = hn::Add(st.ia, hn::IfThenElseZero(hn::And(firstI, activeI), one));
    st.ib = hn::Add(st.ib, hn::IfThenElseZero(hn::AndNot(firstI, activeI), one));
  };

  auto finish = [&](ScanState<decltype(d)>& st, std::size_t half) {
    hn::StoreU(st.cuts, di, g->cuts + half * lanes);
    // The last segment of every pair ends after its last time.
    close(st, hn::RebindMask(d, hn::Lt(zero, st.steps)));
    hn::StoreU(st.sum, d, g->closed + half * lanes);
    g->logged[half] = st.logged;
  };

  static_assert(band::kHalves == 2);
  ScanState<decltype(d)> first = start(0), second = start(1);
  for (std::int64_t s = 0; s < g->maxSteps; ++s) {
    step(first, s);
    step(second, s);
  }
  finish(first, 0);
  finish(second, 1);
}

}  // namespace
// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace pointproto::trains::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointproto::trains {

HWY_EXPORT(laneCountKernel);
HWY_EXPORT(laneTargetKernel);
HWY_EXPORT(scanLanesKernel);
HWY_EXPORT(sortedFiniteKernel);
HWY_EXPORT(tinyTablesKernel);

namespace {

// A width of this many mean gaps of the merged trains or more leaves a cut
// unlikely (a Poisson gap is that wide once in e^8): the full table
// directly, without a scan.
constexpr double kWideBand = 8.0;

// Below kWideBand, a width of r mean gaps still leaves a scan that costs
// more than it saves on short trains: between Poisson times a gap is a cut
// with probability e^-r, so segments hold about e^r times, and the scan
// (a few ns per time) and the tables of long segments (a few times the
// cost per cell of whole tables in the many-pairs lane kernel, about 0.1 ns)
// beat the full table only on trains of many more times than that.
// Measured on matrices of 20 times per second, costs 1, every pair
// scanned: 100 + 100 times run at 0.65-0.8x the full table's speed at
// r = 4 (q = 20), 0.7-1.1x at r = 1.6 (q = 50), 1.5-1.9x at r = 0.4
// (q = 200); 1000 + 1000 times at 4.9x at r = 4. A pair of N times is
// scanned when N > kScanTimes * e^(kScanGrowth * r), a fit to these: r up
// to 3.1 at N = 200, 4.6 at N = 2000, 1.8 at N = 30.
constexpr double kScanTimes = 2.0;
constexpr double kScanGrowth = 1.5;

// The lane scan keeps a log of a few hundred bytes per step: pairs of more
// times are scanned one by one.
constexpr std::size_t kLaneSteps = 8192;

// A pair whose open segments (those of three times or more) hold more than
// this share of the pair's cells goes to the full table whole.
constexpr double kOpenShare = 0.5;

// Open segments of at most this many cells (and sides of at most kSmall)
// are computed where they are found; larger ones are handed to the
// caller's tables.
constexpr std::size_t kSmall = 32;
static_assert(kSmall <= band::kTinySide);
constexpr std::size_t kHereCells = 64;

// Whether t is sorted and finite; `widest` receives its largest computed
// gap between consecutive times (0 for fewer than two).
bool sortedFinite(std::span<const double> t, double& widest) {
  return HWY_DYNAMIC_DISPATCH(sortedFiniteKernel)(t.data(), t.size(), &widest);
}

bool usualCosts(const VpCosts& k) {
  return std::isfinite(k.shiftCost) && k.shiftCost > 0.0 && std::isfinite(k.insertCost) && k.insertCost >= 0.0 &&
         std::isfinite(k.deleteCost) && k.deleteCost >= 0.0;
}

// vpDistance of a segment of at most kSmall times a side: the row-by-row
// recurrence of vp_alg.cpp (what vpDistance runs there too, the same
// operations per cell) on the stack, without the setup of a call.
double smallTable(const double* a, std::size_t n1, const double* b, std::size_t n2, const VpCosts& k) {
  double rows[2][kSmall + 1];
  double* prev = rows[0];
  double* cur = rows[1];
  prev[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) prev[j] = prev[j - 1] + k.insertCost;
  for (std::size_t i = 1; i <= n1; ++i) {
    const double x = a[i - 1];
    double left = prev[0] + k.deleteCost;
    cur[0] = left;
    for (std::size_t j = 1; j <= n2; ++j) {
      const double ai = left + k.insertCost;
      const double bd = prev[j] + k.deleteCost;
      const double c = std::fabs(x - b[j - 1]) * k.shiftCost + prev[j - 1];
      const double m = ai < bd ? ai : bd;
      left = m > c ? c : m;
      cur[j] = left;
    }
    std::swap(prev, cur);
  }
  return prev[n2];
}

using band::Segment;

double cells(const Segment& s) { return static_cast<double>(s.n1 + 1) * static_cast<double>(s.n2 + 1); }

// Whether an open segment is computed where it is found.
bool here(const Segment& s) {
  return s.n1 <= std::int64_t{kSmall} && s.n2 <= std::int64_t{kSmall} && s.n1 * s.n2 <= std::int64_t{kHereCells};
}

// The tests before a scan: false when the pair goes to the full table
// whole without one; else `gap` is the width with its margin.
bool mayCut(std::span<const double> a, std::span<const double> b, const VpCosts& k, double& gap) {
  const double q = k.shiftCost, ins = k.insertCost, del = k.deleteCost;
  const std::size_t n1 = a.size(), n2 = b.size();
  if (!usualCosts(k) || n1 == 0 || n2 == 0) return false;
  const double span = std::max(a.back(), b.back()) - std::min(a.front(), b.front());
  const double times = static_cast<double>(n1 + n2), width = (ins + del) / q;
  if (width >= kWideBand * span / times) return false;
  // (At N >= kScanTimes * e^(kScanGrowth * kWideBand) the test above is
  // the stricter.)
  if (times < kScanTimes * std::exp(kScanGrowth * kWideBand) &&
      width >= std::log(times / kScanTimes) / kScanGrowth * span / times)
    return false;
  double widest1 = 0.0, widest2 = 0.0;
  if (!sortedFinite(a, widest1) || !sortedFinite(b, widest2)) return false;
  gap = (ins + del) / q * (1.0 + 1e-12);
  if (!std::isfinite(gap)) return false;
  // No cut when both trains' own gaps are narrower and they start and end
  // within a gap of each other: a gap between consecutive merged times u < v
  // lies inside a gap of a train holding times on both sides (computed
  // differences are monotone, so it is no wider), or between the first
  // (last) time of one train and a time of the other before (after) it,
  // no wider than the difference of the two first (last) times.
  return !(widest1 < gap && widest2 < gap && std::fabs(a.front() - b.front()) < gap &&
           std::fabs(a.back() - b.back()) < gap);
}

// Whether segments found by a scan stand: some gap was found, and the
// open segments leave at most kOpenShare of the pair's cells.
bool keepsCut(std::size_t cuts, std::span<const Segment> open, std::size_t n1, std::size_t n2) {
  if (cuts == 0) return false;
  double openCells = 0.0;
  for (const Segment& s : open) openCells += cells(s);
  return openCells <= kOpenShare * static_cast<double>(n1 + 1) * static_cast<double>(n2 + 1);
}

// The cut of one pair: false when the pair goes to the full table whole;
// else `closed` is C (the sum of the segments of at most two times) and the
// other segments were appended to `open`, in order.
bool cut(std::span<const double> a, std::span<const double> b, const VpCosts& k, double& closed,
         std::vector<Segment>& open) {
  double gap = 0.0;
  if (!mayCut(a, b, k, gap)) return false;
  const double q = k.shiftCost, ins = k.insertCost, del = k.deleteCost;
  const std::size_t n1 = a.size(), n2 = b.size();
  // The merged times in order (the first train's first on ties); a segment
  // ends before a time that is at least `gap` after the time before it.
  // Without branches but for the segments of three times or more: the
  // value of a segment of at most two times is read from `shape` by its
  // counts of times (n1, n2), or is the closed form of one time of each
  // train, and added (0 where no segment ends).
  const double inf = std::numeric_limits<double>::infinity();
  const double pairBoth = ins + del;
  double shape[9] = {0.0, ins, ins + ins, del, 0.0, 0.0, del + del, 0.0, 0.0};
  const std::size_t openBefore = open.size();
  double sum = 0.0, last = inf;
  std::size_t i0 = 0, j0 = 0, i = 0, j = 0, cuts = 0;
  const double* const pa = a.data();
  const double* const pb = b.data();
  // Time t comes next, the first train's times before it are i, the
  // second's j.
  auto take = [&](double t, std::size_t i, std::size_t j) {
    const bool ends = t - last >= gap;
    const std::size_t s1 = i - i0, s2 = j - j0;
    const bool small = s1 + s2 <= 2;
    if (ends && !small) [[unlikely]]
      open.push_back({std::int64_t(i0), std::int64_t(s1), std::int64_t(j0), std::int64_t(s2)});
    const double c = std::fabs(pa[std::min(i0, n1 - 1)] - pb[std::min(j0, n2 - 1)]) * q;
    shape[4] = c < pairBoth ? c : pairBoth;
    const double v = shape[std::min<std::size_t>(s1, 2) * 3 + std::min<std::size_t>(s2, 2)];
    const std::uint64_t keep = std::uint64_t{0} - static_cast<std::uint64_t>(ends && small);
    sum += std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & keep);
    // Masks rather than selects, which compilers may turn into branches.
    const std::size_t moved = std::size_t{0} - static_cast<std::size_t>(ends);
    i0 ^= (i0 ^ i) & moved;
    j0 ^= (j0 ^ j) & moved;
    cuts += ends;
    last = t;
  };
  while (i < n1 && j < n2) {
    const double x = pa[i], y = pb[j];
    const bool fromFirst = x <= y;
    take(x < y ? x : y, i, j);
    i += fromFirst;
    j += !fromFirst;
  }
  for (; i < n1; ++i) take(pa[i], i, j);
  for (; j < n2; ++j) take(pb[j], i, j);
  const std::size_t found = cuts;
  take(inf, n1, n2);
  if (!keepsCut(found, std::span(open).subspan(openBefore), n1, n2)) {
    open.resize(openBefore);
    return false;
  }
  closed = sum;
  return true;
}

}  // namespace

double vpBandedRelativeBound(std::size_t n1, std::size_t n2) noexcept {
  const double eps = std::ldexp(1.0, -53);
  const double k = 2.0 * static_cast<double>(n1 + n2) + 2.0;
  const double g = k * eps / (1.0 - k * eps);
  return 2.0 * g / (1.0 - g);
}

double vpDistanceBanded(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs) {
  std::vector<Segment> open;
  double closed = 0.0;
  if (!cut(train1, train2, costs, closed, open)) return vpDistance(train1, train2, costs);
  double sum = 0.0;
  for (const Segment& s : open) {
    const auto i0 = static_cast<std::size_t>(s.i0), n1 = static_cast<std::size_t>(s.n1);
    const auto j0 = static_cast<std::size_t>(s.j0), n2 = static_cast<std::size_t>(s.n2);
    sum += n1 <= kSmall && n2 <= kSmall ? smallTable(train1.data() + i0, n1, train2.data() + j0, n2, costs)
                                        : vpDistance(train1.subspan(i0, n1), train2.subspan(j0, n2), costs);
  }
  return closed + sum;
}

std::string vpBandedTargetName() { return HWY_DYNAMIC_DISPATCH(laneTargetKernel)(); }

void VpBandedBatch::plan(std::span<const std::span<const double>> first,
                         std::span<const std::span<const double>> second, const VpCosts& costs) {
  const std::size_t count = first.size();
  pairs_.assign(count, Pair{-1.0, 0, 0});
  open_.clear();
  tiny_.clear();
  tables1_.clear();
  tables2_.clear();
  auto toTable = [&](std::size_t p) {
    pairs_[p] = {-1.0, tables1_.size(), tables1_.size()};
    tables1_.push_back(first[p]);
    tables2_.push_back(second[p]);
  };
  // Pair p's scan found `cuts` gaps and the open segments `found`.
  auto keep = [&](std::size_t p, double closed, std::span<const Segment> found, std::size_t cuts) {
    const std::span<const double> a = first[p], b = second[p];
    if (!keepsCut(cuts, found, a.size(), b.size())) {
      toTable(p);
      return;
    }
    pairs_[p] = {closed, open_.size(), open_.size() + found.size()};
    for (const Segment& s : found) {
      const auto i0 = static_cast<std::size_t>(s.i0), n1 = static_cast<std::size_t>(s.n1);
      const auto j0 = static_cast<std::size_t>(s.j0), n2 = static_cast<std::size_t>(s.n2);
      if (here(s)) {
        tiny_.push_back({open_.size(), a.subspan(i0, n1), b.subspan(j0, n2)});
        open_.push_back({0.0, kHere});
      } else {
        open_.push_back({0.0, tables1_.size()});
        tables1_.push_back(a.subspan(i0, n1));
        tables2_.push_back(b.subspan(j0, n2));
      }
    }
  };
  // The pairs that pass the tests before a scan, longest first, so that
  // the pairs of a group of lanes take about as many steps.
  double gap = 0.0;
  scanned_.clear();
  for (std::size_t p = 0; p < count; ++p) {
    if (mayCut(first[p], second[p], costs, gap)) scanned_.push_back(p);
    else toTable(p);
  }
  auto steps = [&](std::size_t p) { return first[p].size() + second[p].size(); };
  // Pair by pair (the same segments and sums): every pair on a target of
  // more lanes than the logs hold, and pairs of more than kLaneSteps times,
  // whose logs would take more memory than their times.
  const std::size_t lanes = HWY_DYNAMIC_DISPATCH(laneCountKernel)();
  std::size_t kept = 0;
  for (const std::size_t p : scanned_) {
    if (lanes <= band::kMaxLanes && steps(p) <= kLaneSteps) {
      scanned_[kept++] = p;
      continue;
    }
    laneOpen_[0].clear();
    double closed = 0.0;
    if (cut(first[p], second[p], costs, closed, laneOpen_[0])) keep(p, closed, laneOpen_[0], 1);
    else toTable(p);
  }
  scanned_.resize(kept);
  std::stable_sort(scanned_.begin(), scanned_.end(), [&](std::size_t x, std::size_t y) { return steps(x) > steps(y); });
  const std::size_t width = band::kHalves * lanes;
  std::int64_t firstAt[band::kHalves * band::kMaxLanes], secondAt[band::kHalves * band::kMaxLanes],
      stepsOf[band::kHalves * band::kMaxLanes], cuts[band::kHalves * band::kMaxLanes];
  double closed[band::kHalves * band::kMaxLanes];
  std::size_t logged[band::kHalves];
  for (std::size_t g = 0; g < scanned_.size(); g += width) {
    const std::size_t used = std::min(width, scanned_.size() - g);
    // The group's trains one after the other, each followed by +inf; a lane
    // without a pair reads the first +inf and takes no step.
    values_.clear();
    std::size_t most = 0;
    for (std::size_t u = 0; u < width; ++u) {
      if (u < used) {
        const std::size_t p = scanned_[g + u];
        firstAt[u] = static_cast<std::int64_t>(values_.size());
        values_.insert(values_.end(), first[p].begin(), first[p].end());
        values_.push_back(std::numeric_limits<double>::infinity());
        secondAt[u] = static_cast<std::int64_t>(values_.size());
        values_.insert(values_.end(), second[p].begin(), second[p].end());
        values_.push_back(std::numeric_limits<double>::infinity());
        stepsOf[u] = static_cast<std::int64_t>(steps(p));
        most = std::max(most, steps(p));
      } else {
        stepsOf[u] = 0;
        firstAt[u] = secondAt[u] = firstAt[0] + static_cast<std::int64_t>(first[scanned_[g]].size());
      }
    }
    const std::size_t stride = most + 2;
    log_.resize(band::kHalves * stride);
    const band::LaneGroup group{values_.data(),
                                firstAt,
                                secondAt,
                                stepsOf,
                                static_cast<std::int64_t>(most),
                                costs.shiftCost,
                                costs.insertCost,
                                costs.deleteCost,
                                gap,
                                closed,
                                cuts,
                                log_.data(),
                                static_cast<std::int64_t>(stride),
                                logged};
    HWY_DYNAMIC_DISPATCH(scanLanesKernel)(&group);
    // The lanes' open segments, their offsets in values_ back to times of
    // the pair.
    for (std::size_t u = 0; u < used; ++u) laneOpen_[u].clear();
    for (std::size_t h = 0; h < band::kHalves; ++h)
      for (std::size_t e = 0; e < logged[h]; ++e) {
        const band::LogEntry& entry = log_[h * stride + e];
        std::uint32_t bits = 0;
        for (std::size_t byte = 0; byte < sizeof entry.open; ++byte) bits |= std::uint32_t{entry.open[byte]} << (8 * byte);
        for (; bits != 0; bits &= bits - 1) {
          const auto v = static_cast<std::size_t>(std::countr_zero(bits));
          const std::size_t u = h * lanes + v;
          if (u < used)
            laneOpen_[u].push_back({entry.i0[v] - firstAt[u], entry.n1[v], entry.j0[v] - secondAt[u], entry.n2[v]});
        }
      }
    for (std::size_t u = 0; u < used; ++u)
      keep(scanned_[g + u], closed[u], laneOpen_[u], static_cast<std::size_t>(cuts[u]));
  }
  tinyTables(costs);
  tableValues_.assign(tables1_.size(), 0.0);
}

void VpBandedBatch::tinyTables(const VpCosts& costs) {
  if (tiny_.empty()) return;
  const std::size_t lanes = HWY_DYNAMIC_DISPATCH(laneCountKernel)();
  if (lanes > band::kMaxLanes) {
    for (const Tiny& t : tiny_)
      open_[t.open].value = smallTable(t.first.data(), t.first.size(), t.second.data(), t.second.size(), costs);
    return;
  }
  // Ordered by shape (a counting sort on (n1, n2)), so that the tables of
  // a group of lanes are alike.
  constexpr std::size_t kShapes = (kSmall + 1) * (kSmall + 1);
  auto shapeOf = [](const Tiny& t) { return t.first.size() * (kSmall + 1) + t.second.size(); };
  shapeStart_.assign(kShapes + 1, 0);
  for (const Tiny& t : tiny_) ++shapeStart_[shapeOf(t) + 1];
  std::partial_sum(shapeStart_.begin(), shapeStart_.end(), shapeStart_.begin());
  sortedTiny_.resize(tiny_.size());
  for (const Tiny& t : tiny_) sortedTiny_[shapeStart_[shapeOf(t)]++] = t;
  tiny_.swap(sortedTiny_);
  std::int64_t n1[band::kMaxLanes], n2[band::kMaxLanes];
  double out[band::kMaxLanes];
  for (std::size_t g = 0; g < tiny_.size(); g += lanes) {
    const std::size_t used = std::min(lanes, tiny_.size() - g);
    std::size_t rows = 0, columns = 0;
    for (std::size_t u = 0; u < used; ++u) {
      rows = std::max(rows, tiny_[g + u].first.size());
      columns = std::max(columns, tiny_[g + u].second.size());
    }
    values_.assign((rows + columns) * lanes, 0.0);
    double* const a = values_.data();
    double* const b = a + rows * lanes;
    for (std::size_t u = 0; u < lanes; ++u) {
      if (u >= used) {
        n1[u] = n2[u] = 0;
        continue;
      }
      const Tiny& t = tiny_[g + u];
      n1[u] = static_cast<std::int64_t>(t.first.size());
      n2[u] = static_cast<std::int64_t>(t.second.size());
      for (std::size_t r = 0; r < t.first.size(); ++r) a[r * lanes + u] = t.first[r];
      for (std::size_t c = 0; c < t.second.size(); ++c) b[c * lanes + u] = t.second[c];
    }
    const band::TinyGroup group{a, b, n1, n2, static_cast<std::int64_t>(rows), static_cast<std::int64_t>(columns),
                                costs.shiftCost, costs.insertCost, costs.deleteCost, out};
    HWY_DYNAMIC_DISPATCH(tinyTablesKernel)(&group);
    for (std::size_t u = 0; u < used; ++u) open_[tiny_[g + u].open].value = out[u];
  }
}

void VpBandedBatch::finish(std::span<double> out) const {
  for (std::size_t p = 0; p < pairs_.size(); ++p) {
    const Pair& pair = pairs_[p];
    if (pair.closed < 0.0) {
      out[p] = tableValues_[pair.firstOpen];
      continue;
    }
    double sum = 0.0;
    for (std::size_t s = pair.firstOpen; s < pair.endOpen; ++s)
      sum += open_[s].table == kHere ? open_[s].value : tableValues_[open_[s].table];
    out[p] = pair.closed + sum;
  }
}

void vpDistanceBandedMany(std::span<const std::span<const double>> first,
                          std::span<const std::span<const double>> second, const VpCosts& costs,
                          std::span<double> out) {
  VpBandedBatch batch;
  batch.plan(first.first(out.size()), second.first(out.size()), costs);
  vpDistanceMany(batch.tables1(), batch.tables2(), costs, batch.tableValues());
  batch.finish(out);
}

}  // namespace pointproto::trains
#endif  // HWY_ONCE
