#include "marginal/candidates.h"

#include <algorithm>
#include <cmath>

#include "common/work_vector.h"

namespace pointproto::marginal {

std::size_t getPTC(std::span<const double> points, std::size_t nPoints, std::size_t nDims,
                   std::span<const double> dimTolerance, std::span<double> candValues,
                   std::span<std::int32_t> candStart) {
  std::size_t nCand = 0;
  for (std::size_t d = 0; d < nDims; ++d) {
    candStart[d] = static_cast<std::int32_t>(nCand);
    if (nPoints == 0) continue;
    const std::size_t first = nCand;
    const double* column = points.data() + d * nPoints;
    candValues[nCand++] = column[0];
    for (std::size_t j = 1; j < nPoints; ++j) {
      const double x = column[j];
      bool duplicate = false;
      for (std::size_t c = first; c < nCand && !duplicate; ++c)
        duplicate = dimTolerance[d] > std::fabs(candValues[c] - x);
      if (!duplicate) candValues[nCand++] = x;
    }
  }
  return nCand;
}

void margKernWMatch(const Collection& collection, std::span<const std::int32_t> protoMatch,
                    const CandidateTable& cand, std::span<const double> dimWeights, double insertCost,
                    double deleteCost, std::span<double> candScores) {
  const std::size_t nPatterns = collection.nPatterns;
  WorkVector<double> best(nPatterns);
  for (std::size_t d = 0; d < cand.nDims(); ++d) {
    const auto [first, last] = cand.range(d);
    for (std::size_t j = first; j < last; ++j) {
      const double c = cand.values[j];
      std::fill(best.begin(), best.end(), deleteCost);
      for (std::size_t k = 0; k < collection.nPoints; ++k) {
        const auto p = collection.patternOf(k);
        if (!p) continue;
        const double h = (std::fabs(c - collection.value(k, d)) * dimWeights[d]) - insertCost;
        if (best[*p] > h && protoMatch[k] == kUnmatched) best[*p] = h;
      }
      // The sum starts from the first pattern's term; with no pattern it is 0.
      double score = 0.0;
      if (nPatterns > 0) {
        score = collection.patternWeights[0] * best[0];
        for (std::size_t p = 1; p < nPatterns; ++p) score = score + collection.patternWeights[p] * best[p];
      }
      candScores[j] = score;
    }
  }
}

}  // namespace pointproto::marginal
