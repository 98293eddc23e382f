// Plain reference versions of the grid routines, kept as the oracle for the library's faster paths.
#include "grid_reference.h"

#include <algorithm>
#include <vector>

#include "common/boundary.h"
#include "distance/point_cost.h"
#include "grid/candidate_grid.h"
#include "grid/kern_proto.h"

namespace pointproto::reference::grid {

using pointproto::kNoPattern;
using pointproto::kUnmatched;

double kern(const Collection& c, std::span<const std::int32_t> protoMatch,
            std::span<const double> candidate, const CostSettings& costs, std::span<double> best) {
  for (std::size_t p = 0; p < c.nPatterns; ++p) best[p] = costs.deleteCost;
  for (std::size_t i = 0; i < c.nPoints; ++i) {
    if (protoMatch[i] != kUnmatched) continue;
    const std::size_t p = c.patternOf(i);
    if (p == kNoPattern) continue;
    const double v =
        distance::pointCost(candidate.data(), 1, c.point(i), c.nPoints, costs.model) - costs.insertCost;
    if (best[p] > v) best[p] = v;
  }
  double delta = 0.0;
  for (std::size_t p = 0; p < c.nPatterns; ++p) delta += c.patternWeights[p] * best[p];
  return delta;
}

bool kernAddPt(const Collection& c, std::span<std::int32_t> protoMatch, const CostSettings& costs,
               std::span<double> proto, std::size_t& nProto, std::span<const double> grid,
               std::size_t nCandidates) {
  const std::size_t nDims = costs.nDims();
  const std::size_t n = nProto;
  std::vector<double> copy(n * nDims), candidate(nDims), best(c.nPatterns);
  std::vector<std::int32_t> bestPoint(c.nPatterns);

  double bestValue = static_cast<double>(c.nPoints) * costs.deleteCost;
  bool chosen = false;
  std::size_t choice = 0;
  for (std::size_t j = 0; j < nCandidates; ++j) {
    for (std::size_t d = 0; d < nDims; ++d) candidate[d] = grid[j + d * nCandidates];
    const double objective = reference::grid::kern(c, protoMatch, candidate, costs, best);
    if (bestValue > objective) {
      bestValue = objective;
      chosen = true;
      choice = j;
    }
  }
  if (!chosen || !(bestValue < 0.0)) return false;

  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < nDims; ++d) copy[i * nDims + d] = proto[i + d * n];
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < nDims; ++d) proto[i + d * (n + 1)] = copy[i * nDims + d];
  for (std::size_t d = 0; d < nDims; ++d) {
    candidate[d] = grid[choice + d * nCandidates];
    proto[n + d * (n + 1)] = candidate[d];
  }
  nProto = n + 1;

  for (std::size_t p = 0; p < c.nPatterns; ++p) {
    best[p] = costs.deleteCost;
    bestPoint[p] = kUnmatched;
  }
  for (std::size_t i = 0; i < c.nPoints; ++i) {
    if (protoMatch[i] != kUnmatched) continue;
    const std::size_t p = c.patternOf(i);
    if (p == kNoPattern) continue;
    const double v =
        distance::pointCost(candidate.data(), 1, c.point(i), c.nPoints, costs.model) - costs.insertCost;
    if (best[p] > v) {
      best[p] = v;
      bestPoint[p] = static_cast<std::int32_t>(i);
    }
  }
  for (std::size_t p = 0; p < c.nPatterns; ++p)
    if (bestPoint[p] != kUnmatched)
      protoMatch[static_cast<std::size_t>(bestPoint[p])] = static_cast<std::int32_t>(n);
  return true;
}

KernProtoResult kernProto(const Collection& c, const CostSettings& costs, const GridSettings& settings,
                          std::span<double> proto, std::span<std::int32_t> protoMatch) {
  const pointproto::grid::CandidateGrid grid =
      pointproto::grid::makeGrid(c.points, c.nPoints, settings.dimTolerance, settings.dimMaxValues);
  std::fill(protoMatch.begin(), protoMatch.end(), kUnmatched);
  KernProtoResult result;
  while (result.nProto < c.nPoints &&
         reference::grid::kernAddPt(c, protoMatch, costs, proto, result.nProto, grid.coords, grid.nCandidates)) {
  }
  // The final objective is no part of the faster growth: the library's own
  // computation serves both.
  result.objective = pointproto::grid::protoObjective(c, costs, proto, result.nProto, protoMatch);
  return result;
}

}  // namespace pointproto::reference::grid
