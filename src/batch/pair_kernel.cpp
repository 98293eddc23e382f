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
// lanes of a vector kernel several times over.
constexpr std::size_t kVpChunk = 16;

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

// The matching vectors stdist writes and the batch layer throws away.
class MatchScratch final : public Scratch {
 public:
  MatchScratch(std::size_t n1, std::size_t n2) : match1(n1), match2(n2) {}
  WorkVector<std::int32_t> match1, match2;
};

// stdist with every one of its settings.
class StdistKernel final : public PairKernel {
 public:
  StdistKernel(std::vector<double> weights, std::vector<std::int32_t> kinds, double power,
               const distance::MatchSettings& settings)
      : weights_(std::move(weights)), kinds_(std::move(kinds)), power_(power), settings_(settings) {}
  ItemKind itemKind() const noexcept override { return ItemKind::kPattern; }
  std::unique_ptr<Scratch> makeScratch(std::size_t largest1, std::size_t largest2) const override {
    return std::make_unique<MatchScratch>(largest1, largest2);
  }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch* scratch) const override {
    auto& s = static_cast<MatchScratch&>(*scratch);
    const distance::CostModel model{weights_, kinds_, power_};
    const std::size_t nDims = weights_.size();
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::size_t n1 = first[k].size() / nDims;
      const std::size_t n2 = second[k].size() / nDims;
      out[k] = distance::stdist(first[k], n1, second[k], n2, model, settings_,
                                std::span<std::int32_t>(s.match1.data(), n1),
                                std::span<std::int32_t>(s.match2.data(), n2));
    }
  }

 private:
  std::vector<double> weights_;
  std::vector<std::int32_t> kinds_;
  double power_;
  distance::MatchSettings settings_;
};

// The optimal matching distance, as pointproto_optimalDistance returns it.
class OptimalKernel final : public PairKernel {
 public:
  OptimalKernel(std::vector<double> weights, std::vector<std::int32_t> kinds, double power, double insertCost,
                double deleteCost)
      : weights_(std::move(weights)), kinds_(std::move(kinds)), power_(power), insertCost_(insertCost),
        deleteCost_(deleteCost) {}
  ItemKind itemKind() const noexcept override { return ItemKind::kPattern; }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch*) const override {
    const distance::CostModel model{weights_, kinds_, power_};
    const std::size_t nDims = weights_.size();
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = optimal::optimalMatching(first[k], first[k].size() / nDims, second[k], second[k].size() / nDims,
                                        model, insertCost_, deleteCost_)
                   .dist;
  }

 private:
  std::vector<double> weights_;
  std::vector<std::int32_t> kinds_;
  double power_, insertCost_, deleteCost_;
};

// The cost model's arrays, with weight 1 and kind 1 where the caller passes
// NULL.
Outcome costModelArrays(const pointproto_metric& m, std::size_t nDims, std::vector<double>& weights,
                        std::vector<std::int32_t>& kinds) {
  weights.assign(nDims, 1.0);
  kinds.assign(nDims, 1);
  for (std::size_t k = 0; m.dimWeights && k < nDims; ++k) {
    if (!finiteNonNegative(m.dimWeights[k]))
      return invalid("metric->dimWeights[", k, "] is ", m.dimWeights[k], "; it must be finite and >= 0");
    weights[k] = m.dimWeights[k];
  }
  for (std::size_t k = 0; m.dimKinds && k < nDims; ++k) kinds[k] = m.dimKinds[k];
  if (!(std::isfinite(m.power) && m.power > 0.0))
    return invalid("metric->power is ", m.power, "; it must be finite and > 0");
  return {};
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
    case POINTPROTO_METRIC_STDIST: {
      if (!(o = checkCost(m.insertCost, "insertCost")).ok() || !(o = checkCost(m.deleteCost, "deleteCost")).ok())
        return o;
      std::vector<double> weights;
      std::vector<std::int32_t> kinds;
      if (!(o = costModelArrays(m, nDims, weights, kinds)).ok()) return o;
      if (m.searchDepth < 0) return invalid("metric->searchDepth is ", m.searchDepth, "; it must be >= 0");
      const distance::MatchSettings settings{m.insertCost, m.deleteCost, m.tolerance, m.searchDepth, m.greedyOnly};
      kernel = std::make_unique<StdistKernel>(std::move(weights), std::move(kinds), m.power, settings);
      return o;
    }
    case POINTPROTO_METRIC_OPTIMAL: {
      if (!(o = checkCost(m.insertCost, "insertCost")).ok() || !(o = checkCost(m.deleteCost, "deleteCost")).ok())
        return o;
      if (!std::isfinite(m.insertCost + m.deleteCost))
        return invalid("metric->insertCost + metric->deleteCost is ", m.insertCost + m.deleteCost,
                       "; it must be finite");
      std::vector<double> weights;
      std::vector<std::int32_t> kinds;
      if (!(o = costModelArrays(m, nDims, weights, kinds)).ok()) return o;
      kernel = std::make_unique<OptimalKernel>(std::move(weights), std::move(kinds), m.power, m.insertCost,
                                               m.deleteCost);
      return o;
    }
    default:
      return invalid("metric->kind is ", m.kind, "; it must be ", POINTPROTO_METRIC_VP, " (vp), ",
                     POINTPROTO_METRIC_MSU, " (msu), ", POINTPROTO_METRIC_STDIST, " (stdist) or ",
                     POINTPROTO_METRIC_OPTIMAL, " (optimal)");
  }
}

}  // namespace pointproto::batch
