#include "grid/kern_proto.h"

#include <algorithm>

#include "common/work_vector.h"
#include "grid/candidate_grid.h"
#include "grid/kern.h"

namespace pointproto::grid {

KernProtoResult kernProto(const Collection& c, const CostSettings& costs, const GridSettings& settings,
                          std::span<double> proto, std::span<std::int32_t> protoMatch) {
  const CandidateGrid grid = makeGrid(c.points, c.nPoints, settings.dimTolerance, settings.dimMaxValues);
  std::fill(protoMatch.begin(), protoMatch.end(), kUnmatched);

  KernProtoResult result;
  while (result.nProto < c.nPoints &&
         kernAddPt(c, protoMatch, costs, proto, result.nProto, grid.coords, grid.nCandidates)) {
  }
  result.objective = protoObjective(c, costs, proto, result.nProto, protoMatch);
  return result;
}

double protoObjective(const Collection& c, const CostSettings& costs, std::span<const double> proto,
                      std::size_t nProto, std::span<const std::int32_t> protoMatch) {
  WorkVector<std::size_t> matched(c.nPatterns, 0);
  double objective = 0.0;
  for (std::size_t i = 0; i < c.nPoints; ++i) {
    const std::size_t p = c.patternOf(i);
    if (p == kNoPattern) continue;
    if (protoMatch[i] < 0) {
      objective += c.patternWeights[p] * costs.insertCost;
    } else {
      const auto k = static_cast<std::size_t>(protoMatch[i]);
      objective += distance::pointCost(proto.data() + k, nProto, c.point(i), c.nPoints, costs.model);
      ++matched[p];
    }
  }
  for (std::size_t p = 0; p < c.nPatterns; ++p)
    if (matched[p] < nProto)
      objective += c.patternWeights[p] * costs.deleteCost * static_cast<double>(nProto - matched[p]);
  return objective;
}

}  // namespace pointproto::grid
