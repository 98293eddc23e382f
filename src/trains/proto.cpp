#include "trains/proto.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "trains/msu_dist.h"
#include "trains/sort_min.h"
#include "trains/vp_alg.h"

namespace pointproto::trains {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// How a builder prices a sorted prototype against a non-empty sorted train:
// `exact` is the distance itself; `shape` the edit-distance costs whose
// optimum the distance equals in exact arithmetic (on sorted trains);
// `slack` a relative error the exact distance may carry beyond the rounding
// of that optimum; `trusted` the largest value the edit-distance form may
// stand in for (msuDist caps its results).
struct VpPricing {
  VpCosts shape;
  double slack = 0.0;
  double trusted = std::numeric_limits<double>::infinity();
  double exact(std::span<const double> prototype, std::span<const double> train) const {
    return vpDistance(prototype, train, shape);
  }
};

struct MsuPricing {
  VpCosts shape;  // insertCost for both kinds of unmatched time
  double slack = 1e-11;
  double trusted = kMsuCap / 2;
  double exact(std::span<const double> prototype, std::span<const double> train) const {
    return msuDist(prototype, train, shape.insertCost, shape.shiftCost);
  }
};

// Inputs for which every distance and weighted sum is a sum of finite
// non-negative terms that cannot overflow: there the rounding of any
// summation order is bounded, and the fast path below applies.
bool boundedInputs(const TrainCollection& c, const ProtoSettings& s) {
  constexpr double kLimit = 1e50;
  auto bounded = [](double v) { return std::fabs(v) <= kLimit; };  // false for NaN
  auto nonNegative = [&](double v) { return v >= 0 && v <= kLimit; };
  if (!nonNegative(s.shiftCost) || !nonNegative(s.insertCost) || !nonNegative(s.deleteCost)) return false;
  if (!std::isfinite(s.tolerance)) return false;
  if (!std::all_of(c.points.begin(), c.points.end(), bounded)) return false;
  return std::all_of(c.patternWeights.begin(), c.patternWeights.end(), nonNegative);
}

struct Choice {
  bool found = false;
  double candidate = 0.0;
  double sum = 0.0;
};

template <class Pricing>
class GreedySearch {
 public:
  GreedySearch(const TrainCollection& c, const ProtoSettings& s, const Pricing& pricing)
      : c_(c), s_(s), pricing_(pricing), trains_(extractTrains(c)), candidates_(candidateList(c.points, s.candGap)) {
    for (std::size_t p = 0; p < c.nPatterns; ++p) longest_ = std::max(longest_, trains_.train(p).size());
  }

  ProtoResult run(std::span<double> proto, ProgressObserver* observer) {
    double f = 0.0;
    for (std::size_t p = 0; p < c_.nPatterns; ++p)
      f += (static_cast<double>(trains_.train(p).size()) * s_.insertCost) * c_.patternWeights[p];

    const bool fast = boundedInputs(c_, s_);
    ProtoResult result;
    const std::size_t most =
        std::min(static_cast<std::size_t>(std::max<std::int32_t>(s_.maxProto, 0)), proto.size());
    while (result.nProto < s_.maxProto && static_cast<std::size_t>(result.nProto) < proto.size()) {
      const auto m = static_cast<std::size_t>(result.nProto);
      const Choice choice = fast ? chooseFast(m) : chooseExact(proto.first(m));
      if (!(choice.found && choice.sum < f - s_.tolerance)) break;
      proto[m] = choice.candidate;
      if (fast)
        sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), choice.candidate), choice.candidate);
      ++result.nProto;
      f = choice.sum;
      reportStep(observer, static_cast<std::size_t>(result.nProto), most);
    }
    result.objective = f;
    return result;
  }

 private:
  double startValue() const { return static_cast<double>(c_.points.size()) * (s_.insertCost + s_.deleteCost); }

  // The weighted sum of distances of one sorted candidate prototype of m + 1
  // times, in pattern order, as the plain search computes it.
  double priceExactly(std::span<const double> candidateProto) const {
    const std::size_t size = candidateProto.size();
    double sum = 0.0;
    for (std::size_t p = 0; p < c_.nPatterns; ++p) {
      const std::span<const double> train = trains_.train(p);
      const double d = train.empty() ? static_cast<double>(size) * s_.deleteCost
                                     : pricing_.exact(candidateProto, train);
      sum += d * c_.patternWeights[p];
    }
    return sum;
  }

  // Every candidate priced by a complete distance against every train; used
  // where the inputs leave the rounding unbounded (NaN, infinities, negative
  // costs or weights).
  Choice chooseExact(std::span<const double> proto) {
    const std::size_t m = proto.size();
    Choice choice;
    double o = startValue();
    candidateProto_.resize(m + 1);
    for (double candidate : candidates_) {
      std::copy(proto.begin(), proto.end(), candidateProto_.begin());
      candidateProto_[m] = candidate;
      sortThis(candidateProto_);
      const double sum = priceExactly(candidateProto_);
      if (sum < o - s_.tolerance) {
        choice = {true, candidate, sum};
        o = sum;
      }
    }
    return choice;
  }

  // The current sorted prototype with candidate q inserted at its place.
  double exactSum(std::size_t q) {
    if (!known_[q]) {
      const std::size_t m = sorted_.size();
      const std::size_t s = slot_[q];
      candidateProto_.resize(m + 1);
      std::copy(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(s), candidateProto_.begin());
      candidateProto_[s] = candidates_[q];
      std::copy(sorted_.begin() + static_cast<std::ptrdiff_t>(s), sorted_.end(),
                candidateProto_.begin() + static_cast<std::ptrdiff_t>(s) + 1);
      exact_[q] = priceExactly(candidateProto_);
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
  void slotSums(std::span<const double> train) {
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

  // One step on bounded inputs. Every candidate's weighted sum is first
  // computed in time linear in the trains' lengths from the forward and
  // backward tables; that sum differs from the plain one only by rounding,
  // which is bounded. The scan then takes the same decisions as the plain
  // search: a comparison the bound cannot settle is settled with the plain
  // distance of the candidate prototype (and of the current best).
  Choice chooseFast(std::size_t m) {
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

    // Bound on |approximate - plain| relative to the approximate sum: both
    // are within (steps + 2) roundings of the same exact sum.
    const double unit = std::numeric_limits<double>::epsilon() / 2;
    const double steps = static_cast<double>(m + 1 + longest_ + c_.nPatterns + 8);
    const double relative = 16.0 * steps * unit + pricing_.slack;
    const double absolute = 16.0 * static_cast<double>(c_.nPatterns + 1) * std::numeric_limits<double>::denorm_min();
    auto margin = [&](double a) { return a * relative + absolute; };

    const double tol = s_.tolerance;
    std::size_t best = kNone;
    double o = startValue();
    double oMargin = 0.0;  // o is exact when zero and best is settled
    bool oExact = true;
    auto settle = [&] {
      if (!oExact) {
        o = exactSum(best);
        oMargin = 0.0;
        oExact = true;
      }
    };
    for (std::size_t q = 0; q < count; ++q) {
      bool take;
      if (known_[q] || unsure_[q]) {
        settle();
        take = exactSum(q) < o - tol;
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
          if (a + e < threshold)
            take = true;
          else if (a - e >= threshold)
            take = false;
          else
            take = exactSum(q) < threshold;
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

  const TrainCollection& c_;
  const ProtoSettings& s_;
  const Pricing& pricing_;
  const SortedTrains trains_;
  const WorkVector<double> candidates_;
  std::size_t longest_ = 0;

  WorkVector<double> sorted_;          // the current prototype, ascending (fast path)
  WorkVector<double> candidateProto_;  // sorted prototype plus one candidate
  WorkVector<double> forward_, backward_, slotSums_;
  double unmatchedCandidate_ = 0.0;
  WorkVector<double> approx_, exact_;
  WorkVector<std::uint8_t> known_, unsure_;
  WorkVector<std::size_t> slot_;
};

}  // namespace

SortedTrains extractTrains(const TrainCollection& c) {
  SortedTrains t;
  WorkVector<std::size_t> count(c.nPatterns, 0);
  for (std::int32_t label : c.labels)
    if (label >= 1 && static_cast<std::size_t>(label) <= c.nPatterns) ++count[static_cast<std::size_t>(label - 1)];
  t.start.assign(c.nPatterns + 1, 0);
  for (std::size_t p = 0; p < c.nPatterns; ++p) t.start[p + 1] = t.start[p] + count[p];
  t.times.resize(t.start[c.nPatterns]);
  WorkVector<std::size_t> fill(t.start.begin(), t.start.end() - 1);
  for (std::size_t k = 0; k < c.points.size(); ++k) {
    const std::int32_t label = c.labels[k];
    if (label >= 1 && static_cast<std::size_t>(label) <= c.nPatterns)
      t.times[fill[static_cast<std::size_t>(label - 1)]++] = c.points[k];
  }
  for (std::size_t p = 0; p < c.nPatterns; ++p)
    sortThis(std::span<double>(t.times).subspan(t.start[p], t.start[p + 1] - t.start[p]));
  return t;
}

WorkVector<double> candidateList(std::span<const double> points, double candGap) {
  WorkVector<double> list;
  if (points.empty()) return list;
  list.push_back(points[0]);
  for (double x : points) {
    bool farFromAll = true;
    for (double c : list)
      if (!(std::fabs(x - c) > candGap)) {
        farFromAll = false;
        break;
      }
    if (farFromAll) list.push_back(x);
  }
  return list;
}

ProtoResult vpProtoWithProgress(const TrainCollection& collection, const ProtoSettings& settings,
                                std::span<double> proto, ProgressObserver* observer) {
  const VpPricing pricing{{settings.shiftCost, settings.insertCost, settings.deleteCost}};
  return GreedySearch<VpPricing>(collection, settings, pricing).run(proto, observer);
}

ProtoResult msuProtoWithProgress(const TrainCollection& collection, const ProtoSettings& settings,
                                 std::span<double> proto, ProgressObserver* observer) {
  const MsuPricing pricing{{settings.shiftCost, settings.insertCost, settings.insertCost}};
  return GreedySearch<MsuPricing>(collection, settings, pricing).run(proto, observer);
}

ProtoResult vpProto(const TrainCollection& collection, const ProtoSettings& settings,
                    std::span<double> proto) {
  return vpProtoWithProgress(collection, settings, proto, nullptr);
}

ProtoResult msuProto(const TrainCollection& collection, const ProtoSettings& settings,
                     std::span<double> proto) {
  return msuProtoWithProgress(collection, settings, proto, nullptr);
}

}  // namespace pointproto::trains
