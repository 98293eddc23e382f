// Plain reference versions of the marginal routines, kept as the oracle for the library's faster paths.
#include "marginal_reference.h"

#include <algorithm>
#include <cmath>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "distance_reference.h"
#include "marginal/candidates.h"
#include "marginal/evaluation.h"

namespace pointproto::reference::marginal {

namespace lib = pointproto::marginal;

namespace {

// The whole pipeline prices with the plain distance, so that it stays an
// oracle independent of the library's faster distance.
constexpr auto plainStdist = &pointproto::reference::distance::stdist;

// Copies the points of pattern p (0-based) in ascending collection order into
// `pattern` (column-major, resized to the pattern's size) and, when `index` is
// given, their collection indexes into it. Returns the number of points.
std::size_t gatherPattern(const Collection& collection, std::size_t p, WorkVector<double>& pattern,
                          WorkVector<std::size_t>* index = nullptr) {
  std::size_t count = 0;
  for (std::size_t j = 0; j < collection.nPoints; ++j)
    if (collection.labels[j] == static_cast<std::int32_t>(p + 1)) ++count;
  pattern.resize(checkedProduct(count, collection.nDims));
  if (index) index->resize(count);
  std::size_t row = 0;
  for (std::size_t j = 0; j < collection.nPoints; ++j) {
    if (collection.labels[j] != static_cast<std::int32_t>(p + 1)) continue;
    for (std::size_t d = 0; d < collection.nDims; ++d) pattern[row + d * count] = collection.value(j, d);
    if (index) (*index)[row] = j;
    ++row;
  }
  return count;
}

// Collection-wide matching against the prototype, one plain distance per
// pattern.
void plainAdjustMatch(const Collection& collection, std::span<const double> proto, std::size_t nProto,
                 const distance::CostModel& model, const distance::MatchSettings& settings,
                 std::span<std::int32_t> protoMatch) {
  std::fill_n(protoMatch.begin(), collection.nPoints, pointproto::kUnmatched);
  const std::size_t nDims = collection.nDims;
  WorkVector<double> columns(checkedProduct(nProto, nDims));
  for (std::size_t i = 0; i < nProto; ++i)
    for (std::size_t k = 0; k < nDims; ++k) columns[i + k * nProto] = proto[i * nDims + k];
  WorkVector<double> pattern;
  WorkVector<std::size_t> index;
  WorkVector<std::int32_t> match1(nProto), match2;
  for (std::size_t p = 0; p < collection.nPatterns; ++p) {
    const std::size_t count = gatherPattern(collection, p, pattern, &index);
    if (count == 0) continue;
    match2.resize(count);
    plainStdist(columns, nProto, pattern, count, model, settings, match1, match2);
    for (std::size_t l = 0; l < count; ++l) protoMatch[index[l]] = match2[l];
  }
}

}  // namespace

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
        const std::size_t p = collection.patternOf(k);
        if (p == pointproto::kNoPattern) continue;
        const double h = (std::fabs(c - collection.value(k, d)) * dimWeights[d]) - insertCost;
        if (best[p] > h && protoMatch[k] == pointproto::kUnmatched) best[p] = h;
      }
      double score = 0.0;
      if (nPatterns > 0) {
        score = collection.patternWeights[0] * best[0];
        for (std::size_t p = 1; p < nPatterns; ++p) score = score + collection.patternWeights[p] * best[p];
      }
      candScores[j] = score;
    }
  }
}

void checkLattice(const Collection& collection, std::span<const double> lattice, std::size_t nLattice,
                  std::span<const double> workProto, std::size_t nWorkProto,
                  const distance::CostModel& model, const distance::MatchSettings& settings,
                  std::span<double> latticeObjectives) {
  const std::size_t nDims = collection.nDims;
  const std::size_t nRows = nWorkProto + 1;
  WorkVector<double> trial(checkedProduct(nRows, nDims));
  for (std::size_t i = 0; i < nWorkProto; ++i)
    for (std::size_t k = 0; k < nDims; ++k) trial[i + k * nRows] = workProto[i * nDims + k];
  if (nLattice == 0) return;

  WorkVector<double> pattern;
  WorkVector<std::int32_t> match1(nRows), match2;
  for (std::size_t t = 0; t < nLattice; ++t) {
    for (std::size_t k = 0; k < nDims; ++k) trial[nWorkProto + k * nRows] = lattice[t * nDims + k];
    double total = 0.0;
    for (std::size_t p = 0; p < collection.nPatterns; ++p) {
      const std::size_t count = gatherPattern(collection, p, pattern);
      double d;
      if (count == 0) {
        d = static_cast<double>(nRows) * settings.deleteCost + 0.0 * settings.insertCost;
      } else {
        match2.resize(count);
        d = plainStdist(trial, nRows, pattern, count, model, settings, match1, match2);
      }
      total = total + d * collection.patternWeights[p];
    }
    latticeObjectives[t] = total;
  }
}

std::optional<double> addPTPt(const Collection& collection, std::span<const std::int32_t> protoMatch,
                              const CandidateTable& cand, const distance::CostModel& model,
                              const distance::MatchSettings& settings, const LatticeSettings& latticeSettings,
                              std::span<double> workProto, std::size_t nWorkProto,
                              std::span<double> boxLower, std::span<double> boxUpper) {
  const std::size_t nDims = collection.nDims;
  WorkVector<double> scores(cand.values.size());
  reference::marginal::margKernWMatch(collection, protoMatch, cand, model.dimWeights, settings.insertCost,
                                      settings.deleteCost, scores);

  const std::size_t capacity = lib::latticeCapacity(latticeSettings.latticeSizes);
  WorkVector<double> lattice(checkedProduct(capacity, nDims));
  WorkVector<double> objectives(capacity);
  WorkVector<double> best(nDims);

  std::size_t nLattice = lib::findLattice(boxLower, boxUpper, cand, scores, latticeSettings, lattice);
  if (nLattice == 0) return std::nullopt;
  double bestObjective = 0.0;
  for (int pass = 0;;) {
    reference::marginal::checkLattice(collection, lattice, nLattice, workProto, nWorkProto, model, settings, objectives);
    std::size_t bestPoint = 0;
    bestObjective = objectives[0];
    for (std::size_t i = 1; i < nLattice; ++i)
      if (objectives[i] < bestObjective) {
        bestPoint = i;
        bestObjective = objectives[i];
      }
    std::copy_n(lattice.begin() + static_cast<std::ptrdiff_t>(bestPoint * nDims), nDims, best.begin());
    lib::shrinkBox(lattice, nLattice, best, boxLower, boxUpper);
    nLattice = lib::findLattice(boxLower, boxUpper, cand, scores, latticeSettings, lattice);
    if (nLattice == 0) return std::nullopt;
    ++pass;
    if (pass > lib::kPassLimit || nLattice == 1) break;
  }
  std::copy_n(lattice.begin(), nDims, workProto.begin() + static_cast<std::ptrdiff_t>(nWorkProto * nDims));
  return bestObjective;
}

PrototypeResult margPT(const Collection& collection, const distance::CostModel& model,
                       const distance::MatchSettings& settings, const LatticeSettings& latticeSettings,
                       std::span<const double> dimTolerance, std::size_t maxPatternSize,
                       std::span<double> proto, std::span<std::int32_t> protoMatch) {
  const std::size_t nPoints = collection.nPoints;
  const std::size_t nDims = collection.nDims;
  std::fill_n(protoMatch.begin(), nPoints, pointproto::kUnmatched);
  if (nPoints == 0 || collection.nPatterns == 0 || nDims == 0) return {};

  WorkVector<double> rangeLower(nDims), rangeUpper(nDims);
  for (std::size_t d = 0; d < nDims; ++d) {
    double lo = collection.value(0, d), hi = lo;
    for (std::size_t j = 1; j < nPoints; ++j) {
      const double x = collection.value(j, d);
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
    rangeLower[d] = lo - (hi - lo) / 100.0;
    rangeUpper[d] = hi + (hi - lo) / 100.0;
  }

  WorkVector<double> candValues(checkedProduct(nPoints, nDims));
  WorkVector<std::int32_t> candStart(nDims);
  const std::size_t nCand = lib::getPTC(collection.points, nPoints, nDims, dimTolerance, candValues, candStart);
  const CandidateTable cand{std::span<const double>(candValues).first(nCand), candStart};

  PrototypeResult result;
  for (std::size_t j = 0; j < nPoints; ++j)
    if (const std::size_t p = collection.patternOf(j); p != pointproto::kNoPattern)
      result.objective = result.objective + settings.insertCost * collection.patternWeights[p];

  WorkVector<double> workProto;
  WorkVector<double> boxLower(nDims), boxUpper(nDims);
  while (result.nProto < maxPatternSize) {
    std::copy(rangeLower.begin(), rangeLower.end(), boxLower.begin());
    std::copy(rangeUpper.begin(), rangeUpper.end(), boxUpper.begin());
    workProto.resize(checkedProduct(result.nProto + 1, nDims));
    const std::optional<double> found = reference::marginal::addPTPt(collection, protoMatch, cand, model, settings, latticeSettings,
                                                                     workProto, result.nProto, boxLower, boxUpper);
    if (!found || *found > result.objective) {
      plainAdjustMatch(collection, proto, result.nProto, model, settings, protoMatch);
      break;
    }
    std::copy_n(workProto.begin() + static_cast<std::ptrdiff_t>(result.nProto * nDims), nDims,
                proto.begin() + static_cast<std::ptrdiff_t>(result.nProto * nDims));
    ++result.nProto;
    result.objective = *found;
    plainAdjustMatch(collection, proto, result.nProto, model, settings, protoMatch);
  }
  return result;
}

}  // namespace pointproto::reference::marginal
