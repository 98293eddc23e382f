// Plain reference versions of the marginal routines, kept as the oracle for
// the library's faster paths: the plain pricing (scores, lattice objectives,
// re-matching) written out in full, run by the library's own point search and
// driver (searchPoint, growPrototype) through the Pricing interface.
//
// Library pieces still called, and so not judged here: the point search and
// the driver (marginal/search.cpp, with shrinkBox and kPassLimit), the
// lattice (findLattice, latticeCapacity), the candidate values (getPTC), and
// the plain distance's own library pieces (see distance_reference.h).
#include "marginal_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "distance_reference.h"
#include "marginal/candidates.h"

namespace pointproto::reference::marginal {

namespace lib = pointproto::marginal;

namespace {

// The whole pipeline prices with the plain distance, so that it stays an
// oracle independent of the library's faster distance.
constexpr auto plainStdist = &pointproto::reference::distance::stdist;

// Copies the points of pattern p (0-based) in ascending collection order into
// `pattern` (column-major, resized to the pattern's size) and, when `index` is
// given, their collection indexes into it. Returns the number of points.
std::size_t gatherPattern(const LabelledCollection& collection, std::size_t p, WorkVector<double>& pattern,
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
void plainAdjustMatch(const LabelledCollection& collection, std::span<const double> proto, std::size_t nProto,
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

void margKernWMatch(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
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

void checkLattice(const LabelledCollection& collection, std::span<const double> lattice, std::size_t nLattice,
                  std::span<const double> workProto, std::size_t nWorkProto, const distance::CostModel& model,
                  const distance::MatchSettings& settings, std::span<double> latticeObjectives) {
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

namespace {

// The plain pricing: every lattice point priced by the plain distance against
// every pattern gathered anew, the scores by a scan of every point, and the
// collection re-matched by a plain distance per pattern after a kept point.
class PlainPricing final : public lib::Pricing {
 public:
  PlainPricing(const LabelledCollection& collection, std::span<const double> workProto, std::size_t nWorkProto,
               const distance::CostModel& model, const distance::MatchSettings& settings)
      : collection_(collection),
        model_(model),
        settings_(settings),
        fixed_(workProto.begin(), workProto.begin() + static_cast<std::ptrdiff_t>(nWorkProto * collection.nDims)),
        nFixed_(nWorkProto) {}

  void scoreCandidates(std::span<const std::int32_t> protoMatch, const CandidateTable& cand,
                       std::span<double> scores) override {
    reference::marginal::margKernWMatch(collection_, protoMatch, cand, model_.dimWeights, settings_.insertCost,
                                        settings_.deleteCost, scores);
  }
  void evaluate(std::span<const double> lattice, std::size_t nLattice, std::span<double> objectives) override {
    reference::marginal::checkLattice(collection_, lattice, nLattice, fixed_, nFixed_, model_, settings_, objectives);
  }
  void keep(const double* point, std::span<std::int32_t> protoMatch) override {
    fixed_.insert(fixed_.end(), point, point + collection_.nDims);
    ++nFixed_;
    plainAdjustMatch(collection_, fixed_, nFixed_, model_, settings_, protoMatch);
  }

 private:
  const LabelledCollection& collection_;
  const distance::CostModel& model_;
  const distance::MatchSettings& settings_;
  std::vector<double> fixed_;  // point-major
  std::size_t nFixed_;
};

}  // namespace

std::optional<double> addPTPt(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
                              const CandidateTable& cand, const distance::CostModel& model,
                              const distance::MatchSettings& settings, const LatticeSettings& latticeSettings,
                              std::span<double> workProto, std::size_t nWorkProto, std::span<double> boxLower,
                              std::span<double> boxUpper) {
  PlainPricing pricing(collection, workProto, nWorkProto, model, settings);
  return lib::searchPoint(pricing, collection.nDims, protoMatch, cand, latticeSettings, workProto, nWorkProto, boxLower,
                          boxUpper);
}

PrototypeResult margPT(const LabelledCollection& collection, const distance::CostModel& model,
                       const distance::MatchSettings& settings, const LatticeSettings& latticeSettings,
                       std::span<const double> dimTolerance, std::size_t maxPatternSize, std::span<double> proto,
                       std::span<std::int32_t> protoMatch) {
  PlainPricing pricing(collection, {}, 0, model, settings);
  return lib::growPrototype(pricing, collection, settings.insertCost, latticeSettings, dimTolerance, maxPatternSize,
                            proto, protoMatch, nullptr);
}

}  // namespace pointproto::reference::marginal
