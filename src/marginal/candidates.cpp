#include "marginal/candidates.h"

#include <algorithm>
#include <cmath>

#include "common/distinct_values.h"
#include "common/work_vector.h"

namespace pointproto::marginal {

std::size_t getPTC(std::span<const double> points, std::size_t nPoints, std::size_t nDims,
                   std::span<const double> dimTolerance, std::span<double> candValues,
                   std::span<std::int32_t> candStart) {
  std::size_t nCand = 0;
  for (std::size_t d = 0; d < nDims; ++d) {
    candStart[d] = static_cast<std::int32_t>(nCand);
    nCand += distinctValues(points.data() + d * nPoints, nPoints, dimTolerance[d], 0, candValues.data() + nCand);
  }
  return nCand;
}

namespace {

// The score from the per-pattern best options, summed from the first
// pattern's term upward (0 with no pattern).
double weightedSum(const LabelledCollection& collection, std::span<const double> best) {
  if (collection.nPatterns == 0) return 0.0;
  double score = collection.patternWeights[0] * best[0];
  for (std::size_t p = 1; p < collection.nPatterns; ++p) score = score + collection.patternWeights[p] * best[p];
  return score;
}

}  // namespace

// Per pattern the best option starts at deleteCost and falls to every
// h = |c - x| w - insertCost below it, over the unmatched points x. With a
// positive finite weight, a finite insertCost and finite values, h never is
// NaN or -0 and does not rise as x nears c from either side (rounding is
// monotone), so the lowest h is that of the nearest value below c or the
// nearest at or above it: a search in the pattern's sorted unmatched values
// finds it. Otherwise every point is scanned.
void margKernWMatch(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
                    const CandidateTable& cand, std::span<const double> dimWeights, double insertCost,
                    double deleteCost, std::span<double> candScores) {
  const std::size_t nPatterns = collection.nPatterns;
  WorkVector<double> best(nPatterns);
  WorkVector<std::size_t> begin(nPatterns + 1);
  WorkVector<double> sorted;
  const PatternGroups groups = groupByPattern(collection.labels.first(collection.nPoints), nPatterns);
  for (std::size_t d = 0; d < cand.nDims(); ++d) {
    const auto [first, last] = cand.range(d);
    if (first == last) continue;
    const double w = dimWeights[d];

    bool sortable = w > 0.0 && std::isfinite(w) && std::isfinite(insertCost);
    if (sortable) {
      // The unmatched values of every pattern, pattern by pattern, sorted.
      sorted.clear();
      for (std::size_t p = 0; p < nPatterns && sortable; ++p) {
        begin[p] = sorted.size();
        for (std::size_t k : groups.members(p)) {
          if (protoMatch[k] != kUnmatched) continue;
          const double x = collection.value(k, d);
          sortable = std::isfinite(x);
          if (!sortable) break;
          sorted.push_back(x);
        }
      }
      begin[nPatterns] = sorted.size();
      for (std::size_t p = 0; p < nPatterns && sortable; ++p)
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(begin[p]),
                  sorted.begin() + static_cast<std::ptrdiff_t>(begin[p + 1]));
    }

    for (std::size_t j = first; j < last; ++j) {
      const double c = cand.values[j];
      std::fill(best.begin(), best.end(), deleteCost);
      if (sortable && std::isfinite(c)) {
        for (std::size_t p = 0; p < nPatterns; ++p) {
          const auto lo = sorted.begin() + static_cast<std::ptrdiff_t>(begin[p]);
          const auto hi = sorted.begin() + static_cast<std::ptrdiff_t>(begin[p + 1]);
          const auto at = std::lower_bound(lo, hi, c);
          if (at != lo) {
            const double h = (std::fabs(c - *(at - 1)) * w) - insertCost;
            if (best[p] > h) best[p] = h;
          }
          if (at != hi) {
            const double h = (std::fabs(c - *at) * w) - insertCost;
            if (best[p] > h) best[p] = h;
          }
        }
      } else {
        for (std::size_t k = 0; k < collection.nPoints; ++k) {
          const std::size_t p = collection.patternOf(k);
          if (p == kNoPattern) continue;
          const double h = (std::fabs(c - collection.value(k, d)) * w) - insertCost;
          if (best[p] > h && protoMatch[k] == kUnmatched) best[p] = h;
        }
      }
      candScores[j] = weightedSum(collection, best);
    }
  }
}

}  // namespace pointproto::marginal
