#include "trains/proto.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "common/boundary.h"
#include "common/patterns.h"
#include "common/work_vector.h"
#include "trains/msu_dist.h"
#include "trains/proto_fast.h"
#include "trains/sort_this.h"
#include "trains/vp_alg.h"

namespace pointproto::trains {
namespace {

// How a builder prices a sorted prototype against a non-empty sorted train:
// `exact` is the distance itself, the fast-step bounds (FastPricing) relate
// it to the edit distance.
struct VpPricing : FastPricing {
  double exact(std::span<const double> prototype, std::span<const double> train) const {
    return vpDistance(prototype, train, shape);
  }
};

struct MsuPricing : FastPricing {  // shape: insertCost for both kinds of unmatched time
  double exact(std::span<const double> prototype, std::span<const double> train) const {
    return msuDist(prototype, train, shape.insertCost, shape.shiftCost);
  }
};

// msuDist equals the edit distance with both unmatched costs insertCost on
// sorted trains, up to how it settles near-ties on rounded values: which
// times may pair (single pair costs against 2 x insertCost) and which of
// several cheapest matchings it keeps. Each such choice moves its result by
// roundings of single terms, a few units of 2^-53 of a sum they are part
// of; 1e-11 (about 2^-36) leaves a wide berth. Results from the cap
// (kMsuCap) down to half of it are always priced exactly.
constexpr double kMsuSlack = 1e-11;

template <class Pricing>
class GreedySearch final : public ExactSum {
 public:
  GreedySearch(const LabelledCollection& c, const ProtoSettings& s, const Pricing& pricing)
      : c_(c), s_(s), pricing_(pricing), trains_(extractTrains(c)), candidates_(candidateList(c.points, s.candGap)) {}

  ProtoResult run(std::span<double> proto, ProgressObserver* observer) {
    double f = 0.0;
    for (std::size_t p = 0; p < c_.nPatterns; ++p)
      f += (static_cast<double>(trains_.train(p).size()) * s_.insertCost) * c_.patternWeights[p];

    std::optional<FastStep> fast;
    if (boundedInputs(c_, s_)) fast.emplace(c_, s_, trains_, candidates_, pricing_);
    ProtoResult result;
    const std::size_t most = std::min(static_cast<std::size_t>(std::max<std::int32_t>(s_.maxProto, 0)), proto.size());
    while (result.nProto < s_.maxProto && static_cast<std::size_t>(result.nProto) < proto.size()) {
      const auto m = static_cast<std::size_t>(result.nProto);
      const ProtoChoice choice = fast ? fast->choose(startValue(), *this) : chooseExact(proto.first(m));
      if (!(choice.found && choice.sum < f - s_.tolerance)) break;
      proto[m] = choice.candidate;
      if (fast) fast->add(choice.candidate);
      ++result.nProto;
      f = choice.sum;
      reportStep(observer, static_cast<std::size_t>(result.nProto), most);
    }
    result.objective = f;
    return result;
  }

  // The weighted sum of distances of one sorted candidate prototype of m + 1
  // times, in pattern order, as the plain step computes it.
  double operator()(std::span<const double> candidateProto) const override {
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

 private:
  double startValue() const { return static_cast<double>(c_.points.size()) * (s_.insertCost + s_.deleteCost); }

  // The plain step: every candidate priced by a complete distance against
  // every train; used where the inputs leave the rounding unbounded (NaN,
  // infinities, negative costs or weights).
  ProtoChoice chooseExact(std::span<const double> proto) {
    const std::size_t m = proto.size();
    ProtoChoice choice;
    double o = startValue();
    candidateProto_.resize(m + 1);
    for (double candidate : candidates_) {
      std::copy(proto.begin(), proto.end(), candidateProto_.begin());
      candidateProto_[m] = candidate;
      sortThis(candidateProto_);
      const double sum = (*this)(candidateProto_);
      if (sum < o - s_.tolerance) {
        choice = {true, candidate, sum};
        o = sum;
      }
    }
    return choice;
  }

  const LabelledCollection& c_;
  const ProtoSettings& s_;
  const Pricing& pricing_;
  const SortedTrains trains_;
  const WorkVector<double> candidates_;
  WorkVector<double> candidateProto_;  // the prototype plus one candidate
};

}  // namespace

SortedTrains extractTrains(const LabelledCollection& c) {
  PatternGroups groups = groupByPattern(c.labels.first(c.points.size()), c.nPatterns);
  SortedTrains t;
  t.times.resize(groups.member.size());
  for (std::size_t k = 0; k < groups.member.size(); ++k) t.times[k] = c.points[groups.member[k]];
  t.start = std::move(groups.first);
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

ProtoResult vpProtoWithProgress(const LabelledCollection& collection, const ProtoSettings& settings,
                                std::span<double> proto, ProgressObserver* observer) {
  const VpPricing pricing{{{settings.shiftCost, settings.insertCost, settings.deleteCost}}};
  return GreedySearch<VpPricing>(collection, settings, pricing).run(proto, observer);
}

ProtoResult msuProtoWithProgress(const LabelledCollection& collection, const ProtoSettings& settings,
                                 std::span<double> proto, ProgressObserver* observer) {
  const MsuPricing pricing{{{settings.shiftCost, settings.insertCost, settings.insertCost}, kMsuSlack, kMsuCap / 2}};
  return GreedySearch<MsuPricing>(collection, settings, pricing).run(proto, observer);
}

ProtoResult vpProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto) {
  return vpProtoWithProgress(collection, settings, proto, nullptr);
}

ProtoResult msuProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto) {
  return msuProtoWithProgress(collection, settings, proto, nullptr);
}

}  // namespace pointproto::trains
