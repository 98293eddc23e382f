#include "batch/pair_kernel.h"

#include <cmath>
#include <vector>

#include "common/work_vector.h"
#include "distance/stdist.h"
#include "optimal/optimal.h"
#include "trains/msu_dist.h"
#include "trains/vp_alg.h"
#include "trains/vp_many.h"

namespace pointproto::batch {
namespace {

// Pairs handed to the many-pairs edit distance at once: enough to fill the
// lanes of a vector kernel many times over, and for the kernel, which sorts
// a chunk's pairs by size before it shares vectors among them, to find
// pairs of like sizes (on trains of ~100 times, 64 pairs ran 10-20 % faster
// per cell than 16).
constexpr std::size_t kVpChunk = 64;

bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0.0; }

Outcome checkCost(double value, const char* field) {
  if (!finiteNonNegative(value)) return invalid("metric->", field, " is ", value, "; it must be finite and >= 0");
  return {};
}

// vpAlg's distance, through the many-pairs routine.
class VpKernel final : public PairKernel {
 public:
  explicit VpKernel(const trains::VpCosts& costs) : costs_(costs) {}
  ItemKind itemKind() const noexcept override { return ItemKind::kTrain; }
  std::size_t chunkPairs() const noexcept override { return kVpChunk; }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch*) const override {
    trains::vpDistanceMany(first, second, costs_, out);
  }

 private:
  trains::VpCosts costs_;
};

// msuDist, through its by-value core.
class MsuKernel final : public PairKernel {
 public:
  MsuKernel(double shiftCost, double unmatchedCost) : shiftCost_(shiftCost), unmatchedCost_(unmatchedCost) {}
  ItemKind itemKind() const noexcept override { return ItemKind::kTrain; }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch*) const override {
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = trains::ppdist093004(first[k], second[k], shiftCost_, unmatchedCost_);
  }

 private:
  double shiftCost_, unmatchedCost_;
};

// The matching vectors a pattern distance writes and the batch layer throws
// away.
class MatchScratch final : public Scratch {
 public:
  MatchScratch(std::size_t n1, std::size_t n2) : match1(n1), match2(n2) {}
  WorkVector<std::int32_t> match1, match2;
};

// The distance of two patterns (n1 and n2 points, column-major) under a cost
// model and the settings of `metric`, with matching vectors of n1 and n2
// entries to write into.
using PatternDistance = double (*)(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                                   std::size_t n2, const distance::CostModel& model, const pointproto_metric& metric,
                                   std::span<std::int32_t> match1, std::span<std::int32_t> match2);

double stdistDistance(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                      std::size_t n2, const distance::CostModel& model, const pointproto_metric& m,
                      std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  const distance::MatchSettings settings{m.insertCost, m.deleteCost, m.tolerance, m.searchDepth, m.greedyOnly};
  return distance::stdist(points1, n1, points2, n2, model, settings, match1, match2);
}

// The optimal matching distance, as pointproto_optimalDistance returns it
// (the optimum keeps its own matching vectors).
double optimalDistance(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                       std::size_t n2, const distance::CostModel& model, const pointproto_metric& m,
                       std::span<std::int32_t>, std::span<std::int32_t>) {
  return optimal::optimalMatching(points1, n1, points2, n2, model, m.insertCost, m.deleteCost).dist;
}

// A pattern metric: the cost model's arrays (owned, with the defaults filled
// in) and the distance routine.
class PatternKernel final : public PairKernel {
 public:
  PatternKernel(std::vector<double> weights, std::vector<std::int32_t> kinds, const pointproto_metric& metric,
                PatternDistance distance)
      : weights_(std::move(weights)), kinds_(std::move(kinds)), metric_(metric), distance_(distance) {
    metric_.dimWeights = nullptr;  // read from weights_ and kinds_ only
    metric_.dimKinds = nullptr;
  }
  ItemKind itemKind() const noexcept override { return ItemKind::kPattern; }
  std::unique_ptr<Scratch> makeScratch(std::size_t largest1, std::size_t largest2) const override {
    return std::make_unique<MatchScratch>(largest1, largest2);
  }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch* scratch) const override {
    auto& s = static_cast<MatchScratch&>(*scratch);
    const distance::CostModel model{weights_, kinds_, metric_.power};
    const std::size_t nDims = weights_.size();
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::size_t n1 = first[k].size() / nDims;
      const std::size_t n2 = second[k].size() / nDims;
      out[k] = distance_(first[k], n1, second[k], n2, model, metric_, std::span<std::int32_t>(s.match1.data(), n1),
                         std::span<std::int32_t>(s.match2.data(), n2));
    }
  }

 private:
  std::vector<double> weights_;
  std::vector<std::int32_t> kinds_;
  pointproto_metric metric_;
  PatternDistance distance_;
};

// Checks the cost model of a pattern metric (insertCost, deleteCost,
// dimWeights, power) and makes its kernel, with weight 1 and kind 1 where
// the caller passes NULL.
Outcome patternKernel(const pointproto_metric& m, std::size_t nDims, PatternDistance distance,
                      std::unique_ptr<PairKernel>& kernel) {
  Outcome o;
  if (!(o = checkCost(m.insertCost, "insertCost")).ok() || !(o = checkCost(m.deleteCost, "deleteCost")).ok())
    return o;
  for (std::size_t k = 0; m.dimWeights && k < nDims; ++k)
    if (!finiteNonNegative(m.dimWeights[k]))
      return invalid("metric->dimWeights[", k, "] is ", m.dimWeights[k], "; it must be finite and >= 0");
  if (!(std::isfinite(m.power) && m.power > 0.0))
    return invalid("metric->power is ", m.power, "; it must be finite and > 0");
  std::vector<double> weights(nDims, 1.0);
  std::vector<std::int32_t> kinds(nDims, 1);
  if (m.dimWeights) weights.assign(m.dimWeights, m.dimWeights + nDims);
  if (m.dimKinds) kinds.assign(m.dimKinds, m.dimKinds + nDims);
  kernel = std::make_unique<PatternKernel>(std::move(weights), std::move(kinds), m, distance);
  return o;
}

}  // namespace

ItemKind itemKindOf(const pointproto_metric& metric) noexcept {
  return metric.kind == POINTPROTO_METRIC_VP || metric.kind == POINTPROTO_METRIC_MSU ? ItemKind::kTrain
                                                                                      : ItemKind::kPattern;
}

Outcome makePairKernel(const pointproto_metric& m, std::size_t nDims, std::unique_ptr<PairKernel>& kernel) {
  Outcome o;
  switch (m.kind) {
    case POINTPROTO_METRIC_VP:
      if (!(o = checkCost(m.shiftCost, "shiftCost")).ok() || !(o = checkCost(m.insertCost, "insertCost")).ok() ||
          !(o = checkCost(m.deleteCost, "deleteCost")).ok())
        return o;
      kernel = std::make_unique<VpKernel>(trains::VpCosts{m.shiftCost, m.insertCost, m.deleteCost});
      return o;
    case POINTPROTO_METRIC_MSU:
      if (!(o = checkCost(m.shiftCost, "shiftCost")).ok() || !(o = checkCost(m.unmatchedCost, "unmatchedCost")).ok())
        return o;
      kernel = std::make_unique<MsuKernel>(m.shiftCost, m.unmatchedCost);
      return o;
    case POINTPROTO_METRIC_STDIST:
      if (m.searchDepth < 0) return invalid("metric->searchDepth is ", m.searchDepth, "; it must be >= 0");
      return patternKernel(m, nDims, stdistDistance, kernel);
    case POINTPROTO_METRIC_OPTIMAL:
      if (finiteNonNegative(m.insertCost) && finiteNonNegative(m.deleteCost) &&
          !std::isfinite(m.insertCost + m.deleteCost))
        return invalid("metric->insertCost + metric->deleteCost is ", m.insertCost + m.deleteCost,
                       "; it must be finite");
      return patternKernel(m, nDims, optimalDistance, kernel);
    default:
      return invalid("metric->kind is ", m.kind, "; it must be ", POINTPROTO_METRIC_VP, " (vp), ",
                     POINTPROTO_METRIC_MSU, " (msu), ", POINTPROTO_METRIC_STDIST, " (stdist) or ",
                     POINTPROTO_METRIC_OPTIMAL, " (optimal)");
  }
}

}  // namespace pointproto::batch
