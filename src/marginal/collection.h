// Views shared by the marginal prototype routines: the labelled collection and
// the candidate value table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "common/patterns.h"
#include "common/unmatched.h"

namespace pointproto::marginal {

// A labelled collection: every point of every pattern in one column-major
// point pattern (coordinate d of point j at points[j + d * nPoints]), with the
// 1-based pattern number of each point. A point whose label lies outside
// 1 ... nPatterns belongs to no pattern.
struct Collection {
  std::span<const double> points;          // nPoints x nDims, column-major
  std::size_t nPoints = 0;
  std::size_t nDims = 0;
  std::span<const std::int32_t> labels;    // nPoints entries
  std::size_t nPatterns = 0;
  std::span<const double> patternWeights;  // nPatterns entries (may be empty where unread)

  double value(std::size_t j, std::size_t d) const { return points[j + d * nPoints]; }

  // The 0-based pattern of point j, or kNoPattern for a label out of range.
  std::size_t patternOf(std::size_t j) const noexcept { return pointproto::patternOf(labels[j], nPatterns); }
};

// The candidate value table: the retained values of coordinate 0, then those
// of coordinate 1, and so on; start[d] is the position of coordinate d's first
// value. values.size() is the total number of retained values.
struct CandidateTable {
  std::span<const double> values;
  std::span<const std::int32_t> start;  // nDims entries

  std::size_t nDims() const { return start.size(); }

  // Positions [first, second) of coordinate d's values, kept inside the table.
  std::pair<std::size_t, std::size_t> range(std::size_t d) const {
    const std::size_t n = values.size();
    auto clampPosition = [n](std::int64_t p) {
      return static_cast<std::size_t>(std::clamp<std::int64_t>(p, 0, static_cast<std::int64_t>(n)));
    };
    const std::size_t first = clampPosition(start[d]);
    const std::size_t last = d + 1 < start.size() ? clampPosition(start[d + 1]) : n;
    return {first, std::max(first, last)};
  }
};

}  // namespace pointproto::marginal
