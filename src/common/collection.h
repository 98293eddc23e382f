// The labelled collection every prototype family reads: the spike trains, the
// grid and the marginal prototypes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/patterns.h"

namespace pointproto {

// Every point of every pattern in one column-major point pattern (coordinate
// d of point j at points[j + d * nPoints]), with the 1-based pattern number
// of each point and one weight per pattern. A point whose label lies outside
// 1 ... nPatterns belongs to no pattern and takes no part. Spike trains are
// the one-dimensional case: nDims = 1 and nPoints = points.size().
struct LabelledCollection {
  std::span<const double> points;  // nPoints x nDims, column-major
  std::size_t nPoints = 0;
  std::size_t nDims = 0;
  std::span<const std::int32_t> labels;  // nPoints entries
  std::size_t nPatterns = 0;
  std::span<const double> patternWeights;  // nPatterns entries (may be empty where unread)

  // Coordinate d of point j.
  double value(std::size_t j, std::size_t d) const { return points[j + d * nPoints]; }

  // Coordinate k of point i is point(i)[k * nPoints].
  const double* point(std::size_t i) const noexcept { return points.data() + i; }

  // The 0-based pattern of point j, or kNoPattern for a label out of range.
  std::size_t patternOf(std::size_t j) const noexcept { return pointproto::patternOf(labels[j], nPatterns); }
};

}  // namespace pointproto
