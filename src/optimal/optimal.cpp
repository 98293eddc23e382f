#include "optimal/optimal.h"

#include <stdexcept>

#include "optimal/candidates.h"
#include "optimal/solver.h"

namespace pointproto::optimal {

double directSum(double pairCosts, std::size_t n1, std::size_t n2, std::size_t m, double insertCost,
                 double deleteCost) noexcept {
  double dist = pairCosts;
  if (n1 > m) dist = dist + static_cast<double>(n1 - m) * deleteCost;
  if (n2 > m) dist = dist + static_cast<double>(n2 - m) * insertCost;
  return dist;
}

OptimalMatching optimalMatching(std::span<const double> points1, std::size_t n1,
                                std::span<const double> points2, std::size_t n2,
                                const distance::CostModel& model, double insertCost, double deleteCost,
                                const Categories& categories) {
  if (categories.present() && (categories.first.size() != n1 || categories.second.size() != n2))
    throw std::invalid_argument("one category per point of each pattern");
  // The same sum stdist compares every pair against.
  const double threshold = insertCost + deleteCost;
  const Candidates candidates = candidatePairs(points1, n1, points2, n2, model, threshold, categories);
  Solution solution = solveMatching(candidates, n1, n2, threshold);

  OptimalMatching out;
  out.candidatePairs = candidates.pairs();
  double pairCosts = 0.0;
  std::size_t m = 0;
  for (std::size_t i = 0; i < n1; ++i)
    if (solution.match1[i] != -1) {
      pairCosts = pairCosts + candidates.cost[solution.pairOf[i]];
      ++m;
    }
  out.dist = directSum(pairCosts, n1, n2, m, insertCost, deleteCost);
  out.match1 = std::move(solution.match1);
  out.match2 = std::move(solution.match2);
  out.rowDual = std::move(solution.rowDual);
  out.colDual = std::move(solution.colDual);
  return out;
}

}  // namespace pointproto::optimal
