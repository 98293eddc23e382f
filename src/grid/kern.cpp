#include "grid/kern.h"

#include <algorithm>

#include "common/boundary.h"
#include "common/work_vector.h"

namespace pointproto::grid {
namespace {

// Per pattern p, best[p] becomes the smaller of deleteCost and the lowest
// pointCost(candidate, point) - insertCost over its unmatched points, and,
// when bestPoint is given, bestPoint[p] the first point reaching it (or
// kUnmatched when none is below deleteCost).
void patternBests(const LabelledCollection& c, std::span<const std::int32_t> protoMatch,
                  std::span<const double> candidate, const CostSettings& costs, std::span<double> best,
                  std::int32_t* bestPoint) noexcept {
  for (std::size_t p = 0; p < c.nPatterns; ++p) best[p] = costs.deleteCost;
  if (bestPoint) std::fill_n(bestPoint, c.nPatterns, kUnmatched);
  for (std::size_t i = 0; i < c.nPoints; ++i) {
    if (protoMatch[i] != kUnmatched) continue;
    const std::size_t p = c.patternOf(i);
    if (p == kNoPattern) continue;
    const double v = distance::pointCost(candidate.data(), 1, c.point(i), c.nPoints, costs.model) - costs.insertCost;
    if (best[p] > v) {
      best[p] = v;
      if (bestPoint) bestPoint[p] = static_cast<std::int32_t>(i);
    }
  }
}

}  // namespace

double kern(const LabelledCollection& c, std::span<const std::int32_t> protoMatch, std::span<const double> candidate,
            const CostSettings& costs, std::span<double> best) noexcept {
  patternBests(c, protoMatch, candidate, costs, best, nullptr);
  double delta = 0.0;
  for (std::size_t p = 0; p < c.nPatterns; ++p) delta += c.patternWeights[p] * best[p];
  return delta;
}

double kern(const LabelledCollection& c, std::span<const std::int32_t> protoMatch, std::span<const double> candidate,
            const CostSettings& costs) {
  WorkVector<double> best(c.nPatterns);
  return kern(c, protoMatch, candidate, costs, best);
}

bool kernAddPt(const LabelledCollection& c, std::span<std::int32_t> protoMatch, const CostSettings& costs,
               std::span<double> proto, std::size_t& nProto, std::span<const double> grid, std::size_t nCandidates) {
  const std::size_t nDims = costs.nDims();
  const std::size_t n = nProto;
  // Working storage first, so that a refusal leaves every output untouched.
  WorkVector<double> copy(checkedProduct(n, nDims));
  WorkVector<double> candidate(nDims);
  WorkVector<double> best(c.nPatterns);
  WorkVector<std::int32_t> bestPoint(c.nPatterns);

  // Choice: the first candidate with the lowest objective.
  double bestValue = static_cast<double>(c.nPoints) * costs.deleteCost;
  bool chosen = false;
  std::size_t choice = 0;
  for (std::size_t j = 0; j < nCandidates; ++j) {
    for (std::size_t d = 0; d < nDims; ++d) candidate[d] = grid[j + d * nCandidates];
    const double objective = kern(c, protoMatch, candidate, costs, best);
    if (bestValue > objective) {
      bestValue = objective;
      chosen = true;
      choice = j;
    }
  }
  if (!chosen || !(bestValue < 0.0)) return false;

  // Append: lay the stored prototype out anew for n + 1 rows, then write the
  // chosen candidate as the last row.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < nDims; ++d) copy[i * nDims + d] = proto[i + d * n];
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < nDims; ++d) proto[i + d * (n + 1)] = copy[i * nDims + d];
  for (std::size_t d = 0; d < nDims; ++d) {
    candidate[d] = grid[choice + d * nCandidates];
    proto[n + d * (n + 1)] = candidate[d];
  }
  nProto = n + 1;

  // Partners: in each pattern the first unmatched point with the lowest value
  // strictly below deleteCost.
  patternBests(c, protoMatch, candidate, costs, best, bestPoint.data());
  const auto index = static_cast<std::int32_t>(n);
  for (std::size_t p = 0; p < c.nPatterns; ++p)
    if (bestPoint[p] != kUnmatched) protoMatch[static_cast<std::size_t>(bestPoint[p])] = index;
  return true;
}

}  // namespace pointproto::grid
