// Helpers for calling the marginal core on vectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "distance/stdist.h"
#include "marginal/collection.h"

namespace pointproto::testing {

// An owned labelled collection; rows are listed point by point, stored
// column-major as the core wants them.
struct TestCollection {
  // Coordinate d of point j is points[j + d * nPoints()].
  std::size_t nDims = 1;
  std::size_t nPatterns = 0;
  std::vector<double> points;  // column-major
  // Pattern numbers start at 1; a label outside 1 to nPatterns puts the point in no pattern.
  std::vector<std::int32_t> labels;
  std::vector<double> weights;

  // Counted from the labels rather than the coordinates, so it stays right when nDims is 0 and
  // points is empty.
  std::size_t nPoints() const { return labels.size(); }

  LabelledCollection view() const {
    return {.points = points,
            .nPoints = nPoints(),
            .nDims = nDims,
            .labels = labels,
            .nPatterns = nPatterns,
            .patternWeights = weights};
  }

  // Prints the collection for failure messages, with each point's coordinates brought back
  // together from the columns.
  std::string describe() const {
    std::ostringstream out;
    out << "nDims " << nDims << " nPatterns " << nPatterns << " weights";
    for (double w : weights) out << ' ' << w;
    out << "\n points (label: coords):";
    for (std::size_t j = 0; j < nPoints(); ++j) {
      out << " [" << labels[j] << ':';
      for (std::size_t d = 0; d < nDims; ++d) out << ' ' << points[j + d * nPoints()];
      out << ']';
    }
    return out.str();
  }
};

struct Row {
  std::int32_t label;
  // Must hold at least nDims values, since collection reads that many.
  std::vector<double> coords;
};

inline TestCollection collection(std::size_t nDims, std::vector<double> weights, const std::vector<Row>& rows) {
  TestCollection c;
  c.nDims = nDims;
  // The weights alone set the number of patterns: a weight without rows makes an empty pattern,
  // and rows without a weight become stray points.
  c.nPatterns = weights.size();
  c.weights = std::move(weights);
  c.points.assign(rows.size() * nDims, 0.0);
  for (std::size_t j = 0; j < rows.size(); ++j) {
    c.labels.push_back(rows[j].label);
    for (std::size_t d = 0; d < nDims; ++d) c.points[j + d * rows.size()] = rows[j].coords[d];
  }
  return c;
}

// weights and kinds hold one entry per coordinate.
struct TestModel {
  std::vector<double> weights;
  std::vector<std::int32_t> kinds;
  double power = 1.0;
  distance::CostModel view() const { return {weights, kinds, power}; }
};

// Euclidean coordinates of weight 1, power 1.
inline TestModel euclidean(std::size_t nDims) {
  return {std::vector<double>(nDims, 1.0), std::vector<std::int32_t>(nDims, 1), 1.0};
}

inline distance::MatchSettings greedy(double insertCost, double deleteCost) {
  // Costs come in the order insert, delete: the first is charged for an unmatched pattern point,
  // the second for an unmatched prototype point.
  return {insertCost, deleteCost, 0.0, 0, 1};
}

// A random collection of small integer coordinates (ties everywhere), with
// now and then an empty pattern, a zero weight or a label out of range.
inline TestCollection randomCollection(std::mt19937& rng, std::size_t maxPatterns, std::size_t maxPerPattern,
                                       std::size_t nDims, int range) {
  std::uniform_int_distribution<std::size_t> patterns(1, maxPatterns), size(0, maxPerPattern);
  std::uniform_int_distribution<int> coord(0, range), pick(0, 9);
  TestCollection c;
  c.nDims = nDims;
  c.nPatterns = patterns(rng);
  std::vector<Row> rows;
  for (std::size_t p = 0; p < c.nPatterns; ++p) {
    // The second draw happens only if the first is not 0, so about 10% of the weights are 0, 27%
    // are 2 and 63% are 1.
    c.weights.push_back(pick(rng) == 0 ? 0.0 : (pick(rng) < 3 ? 2.0 : 1.0));
    const std::size_t n = size(rng);
    for (std::size_t i = 0; i < n; ++i) {
      Row r{static_cast<std::int32_t>(p + 1), {}};
      for (std::size_t d = 0; d < nDims; ++d) r.coords.push_back(coord(rng));
      rows.push_back(r);
    }
  }
  // About one collection in ten gets a stray point, labelled just below or just above the valid
  // range with equal chance.
  if (pick(rng) == 0) {
    Row stray{pick(rng) < 5 ? 0 : static_cast<std::int32_t>(c.nPatterns + 1), {}};
    for (std::size_t d = 0; d < nDims; ++d) stray.coords.push_back(coord(rng));
    rows.push_back(stray);
  }
  // Shuffling mixes the patterns, so code that expects points grouped by label would fail.
  std::shuffle(rows.begin(), rows.end(), rng);
  return collection(nDims, c.weights, rows);
}

}  // namespace pointproto::testing
