// The candidate value table of the marginal prototype routines, beside the
// labelled collection they read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "common/collection.h"
#include "common/patterns.h"
#include "common/unmatched.h"

namespace pointproto::marginal {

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
