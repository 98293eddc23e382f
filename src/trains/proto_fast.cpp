#include "trains/proto_fast.h"

#include <algorithm>
#include <cmath>

#include "common/boundary.h"

namespace pointproto::trains {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Times, costs and weights up to this magnitude keep every quantity of the
// fast step finite: a pair cost is at most 2e50 x 1e50, a distance at most
// 2^33 such terms (< 1e111), a weighted sum at most 2^31 patterns x 1e50 x
// 1e111 (< 1e171), far below the largest double (1.8e308), so no sum
// overflows and the rounding bound below holds.
constexpr double kInputLimit = 1e50;

// Both sums are built from the same rounded pair costs |x - t| * shiftCost
// (the same operands in both), so they differ only in how they add: at most
// (m + 1) + longest additions along an alignment and nPatterns in the
// weighted sum, counted apart, plus per pattern the join F + G, the
// candidate's own pair cost and the product with the weight (3); 8 covers
// those with room.
constexpr std::size_t kExtraRoundings = 8;

// Each sum is its exact value (over those rounded terms, all non-negative)
// times (1 + t) with |t| <= g(k) = k u / (1 - k u), k the roundings above,
// u the unit roundoff; the two then differ by at most 2 g(k) / (1 - g(k))
// of the fast one, under 4 k u while k u <= 1/4. 16 is four times that. A
// product with a weight below the normal range loses up to half the
// smallest subnormal instead, once per pattern in each sum (additions of
// subnormals are exact): the same factor times (nPatterns + 1) of them.
constexpr double kRoundingFactor = 16.0;

}  // namespace

bool boundedInputs(const LabelledCollection& c, const ProtoSettings& s) {
  auto bounded = [](double v) { return std::fabs(v) <= kInputLimit; };  // false for NaN
  auto nonNegative = [&](double v) { return v >= 0 && v <= kInputLimit; };
  if (!nonNegative(s.shiftCost) || !nonNegative(s.insertCost) || !nonNegative(s.deleteCost)) return false;
  if (!std::isfinite(s.tolerance)) return false;
  if (!std::all_of(c.points.begin(), c.points.end(), bounded)) return false;
  return std::all_of(c.patternWeights.begin(), c.patternWeights.end(), nonNegative);
}

FastStep::FastStep(const LabelledCollection& collection, const ProtoSettings& settings, const SortedTrains& trains,
                   std::span<const double> candidates, const FastPricing& pricing)
    : c_(collection), s_(settings), trains_(trains), candidates_(candidates), pricing_(pricing) {
  for (std::size_t p = 0; p < c_.nPatterns; ++p) longest_ = std::max(longest_, trains_.train(p).size());
}

void FastStep::add(double time) { sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), time), time); }

// The current sorted prototype with candidate q inserted at its place.
double FastStep::exactSum(std::size_t q, const ExactSum& exact) {
  if (!known_[q]) {
    const std::size_t m = sorted_.size();
    const std::size_t s = slot_[q];
    candidateProto_.resize(m + 1);
    std::copy(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(s), candidateProto_.begin());
    candidateProto_[s] = candidates_[q];
    std::copy(sorted_.begin() + static_cast<std::ptrdiff_t>(s), sorted_.end(),
              candidateProto_.begin() + static_cast<std::ptrdiff_t>(s) + 1);
    exact_[q] = exact(candidateProto_);
    known_[q] = 1;
  }
  return exact_[q];
}

// Forward table F[i][j] (first i prototype times against the first j train
// times) and backward table G[i][j] (prototype times i.. against train
// times j..) of the current sorted prototype P against one train T. With
// the candidate c inserted before P[s], an optimal alignment either leaves
// c unmatched (deleteCost plus the distance of P) or pairs it with some
// T[j - 1]: F[s][j - 1] + |c - T[j - 1]| * shiftCost + G[s][j]. The sums
// H[s][j - 1] = F[s][j - 1] + G[s][j] are kept per slot s.
void FastStep::slotSums(std::span<const double> train) {
  const VpCosts& k = pricing_.shape;
  const std::size_t m = sorted_.size();
  const std::size_t n = train.size();
  const std::size_t width = n + 1;
  forward_.resize(checkedProduct(m + 1, width));
  backward_.resize(forward_.size());
  slotSums_.resize(checkedProduct(m + 1, n));
  double* F = forward_.data();
  double* G = backward_.data();
  F[0] = 0.0;
  for (std::size_t j = 1; j <= n; ++j) F[j] = F[j - 1] + k.insertCost;
  for (std::size_t i = 1; i <= m; ++i) {
    const double x = sorted_[i - 1];
    double* row = F + i * width;
    const double* up = row - width;
    row[0] = up[0] + k.deleteCost;
    for (std::size_t j = 1; j <= n; ++j) {
      const double a = row[j - 1] + k.insertCost;
      const double b = up[j] + k.deleteCost;
      const double c = std::fabs(x - train[j - 1]) * k.shiftCost + up[j - 1];
      const double best = a < b ? a : b;
      row[j] = best > c ? c : best;
    }
  }
  double* last = G + m * width;
  last[n] = 0.0;
  for (std::size_t j = n; j-- > 0;) last[j] = last[j + 1] + k.insertCost;
  for (std::size_t i = m; i-- > 0;) {
    const double x = sorted_[i];
    double* row = G + i * width;
    const double* down = row + width;
    row[n] = down[n] + k.deleteCost;
    for (std::size_t j = n; j-- > 0;) {
      const double a = row[j + 1] + k.insertCost;
      const double b = down[j] + k.deleteCost;
      const double c = std::fabs(x - train[j]) * k.shiftCost + down[j + 1];
      const double best = a < b ? a : b;
      row[j] = best > c ? c : best;
    }
  }
  for (std::size_t s = 0; s <= m; ++s)
    for (std::size_t j = 0; j < n; ++j) slotSums_[s * n + j] = F[s * width + j] + G[s * width + j + 1];
  unmatchedCandidate_ = k.deleteCost + F[m * width + n];
}

// Every candidate's weighted sum is first computed in time linear in the
// trains' lengths from the forward and backward tables; that sum differs
// from the plain one only by rounding, which is bounded. The scan then takes
// the same decisions as the plain step: a comparison the bound cannot settle
// is settled with the plain distance of the candidate prototype (and of the
// current best).
ProtoChoice FastStep::choose(double start, const ExactSum& exact) {
  const std::size_t m = sorted_.size();
  const std::size_t count = candidates_.size();
  approx_.assign(count, 0.0);
  exact_.assign(count, 0.0);
  known_.assign(count, 0);
  unsure_.assign(count, 0);
  slot_.resize(count);
  for (std::size_t q = 0; q < count; ++q)
    slot_[q] = static_cast<std::size_t>(std::upper_bound(sorted_.begin(), sorted_.end(), candidates_[q]) -
                                        sorted_.begin());

  const double shift = pricing_.shape.shiftCost;
  for (std::size_t p = 0; p < c_.nPatterns; ++p) {
    const std::span<const double> train = trains_.train(p);
    const double w = c_.patternWeights[p];
    if (train.empty()) {
      const double d = static_cast<double>(m + 1) * s_.deleteCost;
      for (double& a : approx_) a += d * w;
      continue;
    }
    slotSums(train);
    const std::size_t n = train.size();
    const double* t = train.data();
    for (std::size_t q = 0; q < count; ++q) {
      const double* h = slotSums_.data() + slot_[q] * n;
      const double x = candidates_[q];
      double d = unmatchedCandidate_;
      for (std::size_t j = 0; j < n; ++j) {
        const double v = h[j] + std::fabs(x - t[j]) * shift;
        d = v < d ? v : d;
      }
      if (!(d < pricing_.trusted)) unsure_[q] = 1;
      approx_[q] += d * w;
    }
  }

  // Bound on |approximate - plain| relative to the approximate sum (see
  // kRoundingFactor), plus the distance's own slack.
  const double unit = std::numeric_limits<double>::epsilon() / 2;
  const double steps = static_cast<double>(m + 1 + longest_ + c_.nPatterns + kExtraRoundings);
  const double relative = kRoundingFactor * steps * unit + pricing_.slack;
  const double absolute = kRoundingFactor * static_cast<double>(c_.nPatterns + 1) *
                          std::numeric_limits<double>::denorm_min();
  auto margin = [&](double a) { return a * relative + absolute; };

  const double tol = s_.tolerance;
  std::size_t best = kNone;
  double o = start;
  double oMargin = 0.0;  // o is exact when zero and best is settled
  bool oExact = true;
  auto settle = [&] {
    if (!oExact) {
      o = exactSum(best, exact);
      oMargin = 0.0;
      oExact = true;
    }
  };
  for (std::size_t q = 0; q < count; ++q) {
    bool take;
    if (known_[q] || unsure_[q]) {
      settle();
      take = exactSum(q, exact) < o - tol;
    } else {
      const double a = approx_[q];
      const double e = margin(a);
      if (a + e < (o - oMargin) - tol) {
        take = true;
      } else if (a - e >= (o + oMargin) - tol) {
        take = false;
      } else {
        settle();
        const double threshold = o - tol;
        if (a + e < threshold) take = true;
        else if (a - e >= threshold) take = false;
        else take = exactSum(q, exact) < threshold;
      }
    }
    if (!take) continue;
    best = q;
    if (known_[q]) {
      o = exact_[q];
      oMargin = 0.0;
      oExact = true;
    } else {
      o = approx_[q];
      oMargin = margin(o);
      oExact = false;
    }
  }
  if (best == kNone) return {};
  settle();
  return {true, candidates_[best], o};
}

}  // namespace pointproto::trains
