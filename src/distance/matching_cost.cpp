/*
 * Prices a given matching from its cost table, and solves directly the case where one pattern has
 * a single point. Both start from the cost of leaving everything unmatched, which a pair lowers
 * when it costs less than one insertion plus one deletion.
 */
#include "distance/matching_cost.h"

#include "common/unmatched.h"

namespace pointproto::distance {

double matchingDistance(std::span<const double> cost, std::size_t n1, std::size_t n2,
                        std::span<const std::int32_t> match1, const MatchSettings& s) noexcept {
  double dist = unmatchedDistance(n1, n2, s);
  // With both penalties 1, a pair of cost 0.5 changes the distance by -1.5.
  for (std::size_t i = 0; i < n1; ++i)
    if (match1[i] != kUnmatched)
      dist = ((cost[i * n2 + static_cast<std::size_t>(match1[i])] - s.insertCost) - s.deleteCost) + dist;
  return dist;
}

double smallPatternDistance(std::span<const double> cost, std::size_t n1, std::size_t n2, const MatchSettings& s,
                            std::span<std::int32_t> match1, std::span<std::int32_t> match2) noexcept {
  if (n1 == 1 && n2 >= 1) {
    std::size_t best = 0;
    for (std::size_t j = 1; j < n2; ++j)
      if (cost[best] > cost[j]) best = j;
    // A tie leaves the points unmatched. The vectors are written only for a match, so they must
    // arrive filled with kUnmatched.
    if (s.insertCost + s.deleteCost > cost[best]) {
      match1[0] = static_cast<std::int32_t>(best);
      match2[best] = 0;
      return static_cast<double>(n2 - 1) * s.insertCost + cost[best];
    }
  } else if (n1 >= 2 && n2 == 1) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < n1; ++i)
      if (cost[best] > cost[i]) best = i;
    if (s.deleteCost + s.insertCost > cost[best]) {
      match1[best] = 0;
      match2[0] = static_cast<std::int32_t>(best);
      return static_cast<double>(n1 - 1) * s.deleteCost + cost[best];
    }
  }
  return unmatchedDistance(n1, n2, s);
}

}  // namespace pointproto::distance
