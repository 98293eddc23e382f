// The distance a matching gives, summed in one order, and the matching of a
// pattern of one point; shared by stdist and by the faster pricing of the
// marginal prototype, which must give stdist's values to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "distance/stdist.h"

namespace pointproto::distance {

// The distance with every point unmatched: n1 deleteCost + n2 insertCost,
// NaN when a zero count meets an infinite cost (0 x inf), as stdist gives it.
inline double unmatchedDistance(std::size_t n1, std::size_t n2, const MatchSettings& s) noexcept {
  return static_cast<double>(n1) * s.deleteCost + static_cast<double>(n2) * s.insertCost;
}

// The distance of the matching match1 (n1 entries, a column or kUnmatched)
// on a row-major n1 x n2 cost table, summed from the unmatched distance row
// by row: each pair adds (cost - insertCost) - deleteCost.
double matchingDistance(std::span<const double> cost, std::size_t n1, std::size_t n2,
                        std::span<const std::int32_t> match1, const MatchSettings& s) noexcept;

// stdist on patterns of which one has at most one point (n1 <= 1 or
// n2 <= 1): the cheapest cell (the first of equal minima) is paired when it
// is cheaper than leaving both points unmatched. Writes only that pair's
// entries of match1 and match2 (the caller fills them with kUnmatched where
// it reads them) and returns the distance.
double smallPatternDistance(std::span<const double> cost, std::size_t n1, std::size_t n2, const MatchSettings& s,
                            std::span<std::int32_t> match1, std::span<std::int32_t> match2) noexcept;

}  // namespace pointproto::distance
