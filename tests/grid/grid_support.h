// Small collections for the grid prototype tests: fixtures written by hand
// and seeded random ones full of ties.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grid/collection.h"

namespace pointproto::testing {

// A labelled point collection with all settings the grid code needs, owned in one place. The
// number of points is not stored but taken from labels, so points must hold labels.size() * nDims
// values, and the dim vectors need one entry per coordinate, which describe relies on.
struct GridInstance {
  std::size_t nDims = 1;
  std::vector<double> points;  // column-major, nPoints x nDims
  // Pattern of each point, counted from 1; 0 and values above nPatterns belong to no pattern.
  std::vector<std::int32_t> labels;
  std::size_t nPatterns = 0;
  std::vector<double> patternWeights;
  std::vector<double> dimWeights;
  std::vector<std::int32_t> dimKinds;
  double power = 1.0;
  double insertCost = 1.0;
  double deleteCost = 1.0;
  std::vector<double> dimTolerance;
  // Most values listed per coordinate; 0 or a negative number sets no limit.
  std::vector<std::int32_t> dimMaxValues;

  std::size_t nPoints() const { return labels.size(); }
  // With 4 points, coordinate 1 of point 2 is points[2 + 1 * 4], entry 6.
  double coord(std::size_t i, std::size_t d) const { return points[i + d * nPoints()]; }

  LabelledCollection collection() const {
    return {.points = points,
            .nPoints = nPoints(),
            .nDims = nDims,
            .labels = labels,
            .nPatterns = nPatterns,
            .patternWeights = patternWeights};
  }
  // insertCost comes before deleteCost; both are doubles, so a swapped order would still compile.
  grid::CostSettings costs() const { return {{dimWeights, dimKinds, power}, insertCost, deleteCost}; }

  std::string describe() const {
    std::ostringstream out;
    out << "nPoints " << nPoints() << " nDims " << nDims << " nPatterns " << nPatterns << " power " << power << " ins "
        << insertCost << " del " << deleteCost << "\n weights:";
    for (double w : patternWeights) out << ' ' << w;
    out << "\n dims (weight kind tolerance max):";
    for (std::size_t d = 0; d < nDims; ++d)
      out << " (" << dimWeights[d] << ' ' << dimKinds[d] << ' ' << dimTolerance[d] << ' ' << dimMaxValues[d] << ')';
    out << "\n points (label: coords):";
    for (std::size_t i = 0; i < nPoints(); ++i) {
      out << " [" << labels[i] << ':';
      for (std::size_t d = 0; d < nDims; ++d) out << ' ' << coord(i, d);
      out << ']';
    }
    return out.str();
  }
};

// One-coordinate collection: weight 1, Euclidean, power 1, costs 1.
inline GridInstance lineCollection(std::vector<double> xs, std::vector<std::int32_t> labels,
                                   std::vector<double> patternWeights, double tolerance = 0.5,
                                   std::int32_t maxValues = 10) {
  GridInstance g;
  g.points = std::move(xs);
  g.labels = std::move(labels);
  // Has to be read before the next line moves patternWeights away. nDims keeps its default of 1,
  // which fits the single entries below.
  g.nPatterns = patternWeights.size();
  g.patternWeights = std::move(patternWeights);
  g.dimWeights = {1.0};
  g.dimKinds = {1};
  g.dimTolerance = {tolerance};
  g.dimMaxValues = {maxValues};
  return g;
}

// The defaults give finite coordinates, positive costs and weights, and labels in range whenever
// there are patterns; each flag adds one kind of unusual input.
struct RandomOptions {
  bool signedCosts = false;  // zero and negative costs and pattern weights too
  bool strayLabels = false;  // labels outside 1 ... nPatterns now and then
  std::size_t maxPoints = 12;
  int coordRange = 3;  // coordinates 0 ... coordRange
  std::size_t maxPatterns = 4;
  bool nonFinite = false;       // NaN and infinite coordinates and costs now and then
  bool inexactWeights = false;  // pattern weights whose products and sums round
};

// Small integer coordinates and a few cost values, so that equal costs and
// equal objectives are common.
inline GridInstance randomGridInstance(std::mt19937& rng, const RandomOptions& o) {
  // Both ends are included. Every call advances the generator, so the order of the calls below
  // determines the instance for a given seed.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  GridInstance g;
  g.nDims = static_cast<std::size_t>(pick(1, 3));
  // One draw in ten gives a collection with no patterns at all.
  g.nPatterns = static_cast<std::size_t>(pick(0, 9) == 0 ? 0 : pick(1, static_cast<int>(o.maxPatterns)));
  const std::size_t n = static_cast<std::size_t>(pick(0, static_cast<int>(o.maxPoints)));
  g.points.resize(n * g.nDims);
  const double inf = std::numeric_limits<double>::infinity();
  const double oddValues[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf};
  // With nonFinite off the extra draw is skipped, so the flag does not shift the random sequence
  // of ordinary instances. With it on, about one coordinate in 31 is NaN or infinite.
  for (double& v : g.points) v = o.nonFinite && pick(0, 30) == 0 ? oddValues[pick(0, 2)] : pick(0, o.coordRange);
  for (std::size_t i = 0; i < n; ++i) {
    // Without patterns the points still get label 1, which is then out of range.
    std::int32_t label = g.nPatterns ? pick(1, static_cast<int>(g.nPatterns)) : 1;
    if (o.strayLabels && pick(0, 7) == 0) label = pick(0, 1) ? 0 : static_cast<std::int32_t>(g.nPatterns) + 1;
    g.labels.push_back(label);
  }
  const double weights[] = {1, 1, 2, 0.5, 0, -1};
  const double costs[] = {0.5, 1, 1.5, 2, 3, 0, -1};
  // The zero and negative entries stand at the end of both tables, so these last indices decide
  // whether they can be drawn: up to 0.5 or -1 for weights, up to 3 or -1 for costs.
  const int lastWeight = o.signedCosts ? 5 : 3;
  const int lastCost = o.signedCosts ? 6 : 4;
  const double inexact[] = {0.1, 0.3, 0.7, 1.1, 1.0 / 3};
  // inexactWeights takes precedence: pattern weights are then positive even with signedCosts,
  // which still affects the two costs.
  for (std::size_t p = 0; p < g.nPatterns; ++p)
    g.patternWeights.push_back(o.inexactWeights ? inexact[pick(0, 4)] : weights[pick(0, lastWeight)]);
  for (std::size_t d = 0; d < g.nDims; ++d) {
    g.dimWeights.push_back(pick(0, 3) == 0 ? 2.0 : 1.0);
    g.dimKinds.push_back(pick(0, 1));
    // 0 is entered twice to make lists with repeated values more frequent.
    const double tolerances[] = {0, 0, 0.5, 1, 1.5};
    g.dimTolerance.push_back(tolerances[pick(0, 4)]);
    // Two of the six entries, 0 and -1, mean no limit.
    const std::int32_t maxima[] = {1, 2, 3, 4, 0, -1};
    g.dimMaxValues.push_back(maxima[pick(0, 5)]);
  }
  g.power = pick(0, 3) == 0 ? 2.0 : 1.0;
  g.insertCost = costs[pick(0, lastCost)];
  g.deleteCost = costs[pick(0, lastCost)];
  // Replaces just one of the two costs, about once in 11 instances, by plus infinity twice as
  // often as by minus infinity.
  if (o.nonFinite && pick(0, 10) == 0) (pick(0, 1) ? g.insertCost : g.deleteCost) = pick(0, 2) ? inf : -inf;
  return g;
}

}  // namespace pointproto::testing
