#include "trains/vp_band.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pointproto::trains {
namespace {

// Whether t is sorted and finite; `widest` receives its largest computed
// gap between consecutive times (0 for fewer than two).
bool sortedFinite(std::span<const double> t, double& widest) {
  widest = 0.0;
  bool ok = true;
  for (std::size_t i = 0; i < t.size(); ++i) ok &= std::isfinite(t[i]);
  for (std::size_t i = 1; i < t.size(); ++i) {
    const double d = t[i] - t[i - 1];
    ok &= d >= 0.0;
    widest = d > widest ? d : widest;
  }
  return ok;
}

// vpDistance of a segment: on small ones the row-by-row recurrence of
// vp_alg.cpp (what vpDistance runs there too, the same operations per
// cell) on the stack, without the setup of a call.
constexpr std::size_t kSmall = 32;

double segmentDistance(std::span<const double> a, std::span<const double> b, const VpCosts& k) {
  if (b.size() > kSmall || a.size() > kSmall) return vpDistance(a, b, k);
  double rows[2][kSmall + 1];
  double* prev = rows[0];
  double* cur = rows[1];
  prev[0] = 0.0;
  for (std::size_t j = 1; j <= b.size(); ++j) prev[j] = prev[j - 1] + k.insertCost;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const double x = a[i - 1];
    double left = prev[0] + k.deleteCost;
    cur[0] = left;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const double ai = left + k.insertCost;
      const double bd = prev[j] + k.deleteCost;
      const double c = std::fabs(x - b[j - 1]) * k.shiftCost + prev[j - 1];
      const double m = ai < bd ? ai : bd;
      left = m > c ? c : m;
      cur[j] = left;
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

}  // namespace

double vpBandedRelativeBound(std::size_t n1, std::size_t n2) noexcept {
  const double eps = std::ldexp(1.0, -53);
  const double k = 2.0 * static_cast<double>(n1 + n2) + 2.0;
  const double g = k * eps / (1.0 - k * eps);
  return 2.0 * g / (1.0 - g);
}

namespace {

bool usualCosts(const VpCosts& k) {
  return std::isfinite(k.shiftCost) && k.shiftCost > 0.0 && std::isfinite(k.insertCost) && k.insertCost >= 0.0 &&
         std::isfinite(k.deleteCost) && k.deleteCost >= 0.0;
}

}  // namespace

double vpDistanceBanded(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs) {
  const double q = costs.shiftCost, ins = costs.insertCost, del = costs.deleteCost;
  // A width of eight mean gaps of the merged trains or more leaves a cut
  // unlikely (a Poisson gap is that wide once in e^8): the full table
  // directly, without the scans below.
  if (usualCosts(costs) && !train1.empty() && !train2.empty()) {
    const double span = std::max(train1.back(), train2.back()) - std::min(train1.front(), train2.front());
    if ((ins + del) / q >= 8.0 * span / static_cast<double>(train1.size() + train2.size()))
      return vpDistance(train1, train2, costs);
  }
  double widest1 = 0.0, widest2 = 0.0;
  const bool usual = std::isfinite(q) && q > 0.0 && std::isfinite(ins) && ins >= 0.0 && std::isfinite(del) &&
                     del >= 0.0 && sortedFinite(train1, widest1) && sortedFinite(train2, widest2);
  const double gap = (ins + del) / q * (1.0 + 1e-12);
  if (!usual || !std::isfinite(gap) || train1.empty() || train2.empty()) return vpDistance(train1, train2, costs);
  // No cut when both trains' own gaps are narrower and they start and end
  // within a gap of each other: a gap between consecutive merged times u < v
  // lies inside a gap of a train holding times on both sides (computed
  // differences are monotone, so it is no wider), or between the first
  // (last) time of one train and a time of the other before (after) it,
  // no wider than the difference of the two first (last) times.
  if (widest1 < gap && widest2 < gap && std::fabs(train1.front() - train2.front()) < gap &&
      std::fabs(train1.back() - train2.back()) < gap)
    return vpDistance(train1, train2, costs);
  // The merged times in order; a segment ends before a time that is at
  // least `gap` after the time before it (of either train).
  // (Branch-free merge: the cut test is the only branch that varies.)
  const double inf = std::numeric_limits<double>::infinity();
  double total = 0.0, last = inf;
  std::size_t begin1 = 0, begin2 = 0, i = 0, j = 0;
  const std::size_t n1 = train1.size(), n2 = train2.size();
  while (i < n1 || j < n2) {
    const double x = i < n1 ? train1[i] : inf;
    const double y = j < n2 ? train2[j] : inf;
    const bool fromFirst = x <= y;
    const double t = fromFirst ? x : y;
    if (t - last >= gap) {
      total += segmentDistance(train1.subspan(begin1, i - begin1), train2.subspan(begin2, j - begin2), costs);
      begin1 = i;
      begin2 = j;
    }
    last = t;
    i += fromFirst;
    j += !fromFirst;
  }
  if (begin1 == 0 && begin2 == 0) return vpDistance(train1, train2, costs);  // one segment
  return total + segmentDistance(train1.subspan(begin1), train2.subspan(begin2), costs);
}

}  // namespace pointproto::trains
