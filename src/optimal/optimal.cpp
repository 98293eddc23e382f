#include "optimal/optimal.h"

#include "optimal/candidates.h"
#include "optimal/solver.h"

namespace pointproto::optimal {

OptimalMatching optimalMatching(std::span<const double> points1, std::size_t n1,
                                std::span<const double> points2, std::size_t n2,
                                const distance::CostModel& model, double insertCost, double deleteCost) {
  // The same sum stdist compares every pair against.
  const double threshold = insertCost + deleteCost;
  const Candidates candidates = candidatePairs(points1, n1, points2, n2, model, threshold);
  Solution solution = solveMatching(candidates, n1, n2, threshold);

  OptimalMatching out;
  out.candidatePairs = candidates.pairs();
  const double unmatched =
      static_cast<double>(n1) * deleteCost + static_cast<double>(n2) * insertCost;
  out.dist = unmatched;
  if (n1 == 1 && n2 >= 1) {
    if (solution.match1[0] != -1)
      out.dist = static_cast<double>(n2 - 1) * insertCost + candidates.cost[solution.pairOf[0]];
  } else if (n1 >= 2 && n2 == 1) {
    if (solution.match2[0] != -1) {
      const auto i = static_cast<std::size_t>(solution.match2[0]);
      out.dist = static_cast<double>(n1 - 1) * deleteCost + candidates.cost[solution.pairOf[i]];
    }
  } else {
    for (std::size_t i = 0; i < n1; ++i)
      if (solution.match1[i] != -1)
        out.dist = ((candidates.cost[solution.pairOf[i]] - insertCost) - deleteCost) + out.dist;
  }
  out.match1 = std::move(solution.match1);
  out.match2 = std::move(solution.match2);
  out.rowDual = std::move(solution.rowDual);
  out.colDual = std::move(solution.colDual);
  return out;
}

}  // namespace pointproto::optimal
