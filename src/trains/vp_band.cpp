#include "trains/vp_band.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

#include "trains/vp_many.h"

namespace pointproto::trains {
namespace {

// A width of this many mean gaps of the merged trains or more leaves a cut
// unlikely (a Poisson gap is that wide once in e^8): the full table
// directly, without a scan.
constexpr double kWideBand = 8.0;

// A pair whose open segments (those of three times or more) hold more than
// this share of the pair's cells goes to the full table whole.
constexpr double kOpenShare = 0.5;

// Open segments of at most this many cells (and sides of at most kSmall)
// are computed where they are found; larger ones are handed to the
// caller's tables.
constexpr std::size_t kSmall = 32;
constexpr std::size_t kHereCells = 64;

// Whether t is sorted and finite; `widest` receives its largest computed
// gap between consecutive times (0 for fewer than two). Four running maxima
// (the maximum does not depend on the order), so that the loop is not held
// by the latency of one.
bool sortedFinite(std::span<const double> t, double& widest) {
  const std::size_t n = t.size();
  bool ok = true;
  for (std::size_t i = 0; i < n; ++i) ok &= std::isfinite(t[i]);
  double w[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 1;
  for (; i + 4 <= n; i += 4)
    for (std::size_t u = 0; u < 4; ++u) {
      const double d = t[i + u] - t[i + u - 1];
      ok &= d >= 0.0;
      w[u] = d > w[u] ? d : w[u];
    }
  for (; i < n; ++i) {
    const double d = t[i] - t[i - 1];
    ok &= d >= 0.0;
    w[0] = d > w[0] ? d : w[0];
  }
  widest = std::max(std::max(w[0], w[1]), std::max(w[2], w[3]));
  return ok;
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

// A segment of three times or more: times i0 .. i0 + n1 - 1 of the first
// train, j0 .. j0 + n2 - 1 of the second.
struct Segment {
  std::size_t i0, n1, j0, n2;
  double cells() const { return static_cast<double>(n1 + 1) * static_cast<double>(n2 + 1); }
  bool here() const { return n1 <= kSmall && n2 <= kSmall && n1 * n2 <= kHereCells; }
};

// The cut of one pair: false when the pair goes to the full table whole;
// else `closed` is C (the sum of the segments of at most two times) and the
// other segments were appended to `open`, in order.
bool cut(std::span<const double> a, std::span<const double> b, const VpCosts& k, double& closed,
         std::vector<Segment>& open) {
  const double q = k.shiftCost, ins = k.insertCost, del = k.deleteCost;
  const std::size_t n1 = a.size(), n2 = b.size();
  if (!usualCosts(k) || n1 == 0 || n2 == 0) return false;
  const double span = std::max(a.back(), b.back()) - std::min(a.front(), b.front());
  if ((ins + del) / q >= kWideBand * span / static_cast<double>(n1 + n2)) return false;
  double widest1 = 0.0, widest2 = 0.0;
  if (!sortedFinite(a, widest1) || !sortedFinite(b, widest2)) return false;
  const double gap = (ins + del) / q * (1.0 + 1e-12);
  if (!std::isfinite(gap)) return false;
  // No cut when both trains' own gaps are narrower and they start and end
  // within a gap of each other: a gap between consecutive merged times u < v
  // lies inside a gap of a train holding times on both sides (computed
  // differences are monotone, so it is no wider), or between the first
  // (last) time of one train and a time of the other before (after) it,
  // no wider than the difference of the two first (last) times.
  if (widest1 < gap && widest2 < gap && std::fabs(a.front() - b.front()) < gap &&
      std::fabs(a.back() - b.back()) < gap)
    return false;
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
  double sum = 0.0, last = inf, openCells = 0.0;
  std::size_t i0 = 0, j0 = 0, i = 0, j = 0, cuts = 0;
  const double* const pa = a.data();
  const double* const pb = b.data();
  // Time t comes next, the first train's times before it are i, the
  // second's j.
  auto take = [&](double t, std::size_t i, std::size_t j) {
    const bool ends = t - last >= gap;
    const std::size_t s1 = i - i0, s2 = j - j0;
    const bool small = s1 + s2 <= 2;
    if (ends && !small) [[unlikely]] {
      open.push_back({i0, s1, j0, s2});
      openCells += open.back().cells();
    }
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
  if (cuts == 0) return false;
  take(inf, n1, n2);
  if (openCells > kOpenShare * static_cast<double>(n1 + 1) * static_cast<double>(n2 + 1)) {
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
  for (const Segment& s : open)
    sum += s.n1 <= kSmall && s.n2 <= kSmall
               ? smallTable(train1.data() + s.i0, s.n1, train2.data() + s.j0, s.n2, costs)
               : vpDistance(train1.subspan(s.i0, s.n1), train2.subspan(s.j0, s.n2), costs);
  return closed + sum;
}

void VpBandedBatch::plan(std::span<const std::span<const double>> first,
                         std::span<const std::span<const double>> second, const VpCosts& costs) {
  pairs_.clear();
  open_.clear();
  tables1_.clear();
  tables2_.clear();
  std::vector<Segment> segments;
  for (std::size_t p = 0; p < first.size(); ++p) {
    const std::span<const double> a = first[p], b = second[p];
    segments.clear();
    double closed = 0.0;
    if (!cut(a, b, costs, closed, segments)) {
      pairs_.push_back({-1.0, tables1_.size(), tables1_.size()});
      tables1_.push_back(a);
      tables2_.push_back(b);
      continue;
    }
    pairs_.push_back({closed, open_.size(), open_.size() + segments.size()});
    for (const Segment& s : segments) {
      if (s.here()) {
        open_.push_back({smallTable(a.data() + s.i0, s.n1, b.data() + s.j0, s.n2, costs), kHere});
      } else {
        open_.push_back({0.0, tables1_.size()});
        tables1_.push_back(a.subspan(s.i0, s.n1));
        tables2_.push_back(b.subspan(s.j0, s.n2));
      }
    }
  }
  tableValues_.assign(tables1_.size(), 0.0);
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
