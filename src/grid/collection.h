// The labelled collection and the cost settings shared by the grid prototype
// routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/patterns.h"
#include "common/unmatched.h"
#include "distance/point_cost.h"

namespace pointproto::grid {

// The points of every pattern of a collection in one column-major pattern of
// nPoints rows, with the 1-based pattern number of each point.
struct Collection {
  std::span<const double> points;          // nPoints x nDims, column-major
  std::size_t nPoints = 0;
  std::span<const std::int32_t> labels;    // nPoints entries
  std::size_t nPatterns = 0;
  std::span<const double> patternWeights;  // nPatterns entries

  // The 0-based pattern of point i, or kNoPattern when its label lies outside
  // 1 ... nPatterns: such a point belongs to no pattern and takes no part.
  std::size_t patternOf(std::size_t i) const noexcept { return pointproto::patternOf(labels[i], nPatterns); }

  // Coordinate k of point i is point(i)[k * nPoints].
  const double* point(std::size_t i) const noexcept { return points.data() + i; }
};

// The point-pair cost and the two costs of unmatched points: insertCost for a
// collection point, deleteCost for a prototype point left unmatched in a
// pattern.
struct CostSettings {
  distance::CostModel model;
  double insertCost = 0.0;
  double deleteCost = 0.0;

  std::size_t nDims() const noexcept { return model.nDims(); }
};

}  // namespace pointproto::grid
