/*
 * Builds a prototype greedily, one point at a time, and keeps a point unless it raises the
 * objective. Each attempt scores the candidate values against the current matching, prices a
 * lattice of points inside a box, shrinks the box around the cheapest one and repeats on a finer
 * scale. A kept point goes to the caller's array and to the pricing, which also renews the
 * matching that the next attempt is scored against. The working prototype, the pricing's fixed
 * points and the matching must therefore advance together.
 */
#include "marginal/search.h"

#include <algorithm>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "marginal/candidates.h"
#include "marginal/evaluation.h"
#include "marginal/lattice_evaluator.h"

namespace pointproto::marginal {

// With bounds 0 and 10, a best value of 4 and lattice values 1, 4 and 8 on a coordinate, the lower
// bound becomes (4 + 1) / 2 = 2.5 and the upper one (4 + 8) / 2 = 6. The bounds are updated in
// place, each coordinate on its own.
void shrinkBox(std::span<const double> lattice, std::size_t nLattice, std::span<const double> best,
               std::span<double> boxLower, std::span<double> boxUpper) {
  const std::size_t nDims = best.size();
  for (std::size_t d = 0; d < nDims; ++d) {
    const double b = best[d];
    double lower = boxLower[d];
    double upper = boxUpper[d];
    for (std::size_t i = 0; i < nLattice; ++i) {
      const double v = lattice[i * nDims + d];
      const double m = (b + v) * 0.5;
      // The test v < b is needed as well: a value above the best also gives a midpoint above the
      // lower bound, and taking it would push the best value out of its own box.
      if (m > lower && v < b) lower = m;
    }
    for (std::size_t i = 0; i < nLattice; ++i) {
      const double v = lattice[i * nDims + d];
      const double m = (b + v) * 0.5;
      if (m < upper && v > b) upper = m;
    }
    boxLower[d] = lower;
    boxUpper[d] = upper;
  }
}

namespace {

// The library's pricing: the lattice evaluator keeps the fixed points with
// their cost rows from one attempt to the next, and gives the re-matching
// after a kept point.
class LatticePricing final : public Pricing {
 public:
  // The collection, model and settings are held by reference, so they must outlive this object.
  LatticePricing(const LabelledCollection& collection, std::span<const double> workProto, std::size_t nWorkProto,
                 const distance::CostModel& model, const distance::MatchSettings& settings)
      : collection_(collection),
        model_(model),
        settings_(settings),
        evaluator_(collection, workProto, nWorkProto, model, settings) {}

  void scoreCandidates(std::span<const std::int32_t> protoMatch, const CandidateTable& cand,
                       std::span<double> scores) override {
    margKernWMatch(collection_, protoMatch, cand, model_.dimWeights, settings_.insertCost, settings_.deleteCost,
                   scores);
  }
  void evaluate(std::span<const double> lattice, std::size_t nLattice, std::span<double> objectives) override {
    evaluator_.evaluate(lattice, nLattice, objectives);
  }
  void keep(const double* point, std::span<std::int32_t> protoMatch) override {
    // The matching is asked for while the point is still separate from the fixed points; only then
    // does it join them, ready for the next evaluate.
    evaluator_.matchWith(point, protoMatch);
    evaluator_.addFixedPoint(point);
  }

 private:
  const LabelledCollection& collection_;
  const distance::CostModel& model_;
  const distance::MatchSettings& settings_;
  LatticeEvaluator evaluator_;
};

}  // namespace

std::optional<double> searchPoint(Pricing& pricing, std::size_t nDims, std::span<const std::int32_t> protoMatch,
                                  const CandidateTable& cand, const LatticeSettings& latticeSettings,
                                  std::span<double> workProto, std::size_t nWorkProto, std::span<double> boxLower,
                                  std::span<double> boxUpper) {
  WorkVector<double> scores(cand.values.size());
  // One scoring serves every pass, because protoMatch does not change during the search; only the
  // box does.
  pricing.scoreCandidates(protoMatch, cand, scores);

  const std::size_t capacity = latticeCapacity(latticeSettings.latticeSizes);
  // The buffers are sized once for the largest lattice; each pass fills and reads just the first
  // nLattice points.
  WorkVector<double> lattice(checkedProduct(capacity, nDims));
  WorkVector<double> objectives(capacity);
  WorkVector<double> best(nDims);

  std::size_t nLattice = findLattice(boxLower, boxUpper, cand, scores, latticeSettings, lattice);
  if (nLattice == 0) return std::nullopt;
  double bestObjective = 0.0;
  for (int pass = 0;;) {
    pricing.evaluate(lattice, nLattice, objectives);
    std::size_t bestPoint = 0;
    // Reading entry 0 is valid because an empty lattice has already returned, here and at the end
    // of each pass. The strict comparison below keeps the earliest point among equal objectives.
    bestObjective = objectives[0];
    for (std::size_t i = 1; i < nLattice; ++i)
      if (objectives[i] < bestObjective) {
        bestPoint = i;
        bestObjective = objectives[i];
      }
    std::copy_n(lattice.begin() + static_cast<std::ptrdiff_t>(bestPoint * nDims), nDims, best.begin());
    shrinkBox(lattice, nLattice, best, boxLower, boxUpper);
    // This overwrites the lattice, so the best point has to be copied out and the box shrunk
    // before it.
    nLattice = findLattice(boxLower, boxUpper, cand, scores, latticeSettings, lattice);
    if (nLattice == 0) return std::nullopt;
    ++pass;
    // The counter is raised after each evaluation, so with a limit of 20 the loop ends at the
    // latest when pass reaches 21, after the 21st lattice.
    if (pass > kPassLimit || nLattice == 1) break;
  }
  std::copy_n(lattice.begin(), nDims, workProto.begin() + static_cast<std::ptrdiff_t>(nWorkProto * nDims));
  return bestObjective;
}

std::optional<double> addPTPt(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
                              const CandidateTable& cand, const distance::CostModel& model,
                              const distance::MatchSettings& settings, const LatticeSettings& latticeSettings,
                              std::span<double> workProto, std::size_t nWorkProto, std::span<double> boxLower,
                              std::span<double> boxUpper) {
  // This pricing lives for one search only, so its fixed points are given up front rather than
  // gathered through keep.
  LatticePricing pricing(collection, workProto, nWorkProto, model, settings);
  return searchPoint(pricing, collection.nDims, protoMatch, cand, latticeSettings, workProto, nWorkProto, boxLower,
                     boxUpper);
}

PrototypeResult margPT(const LabelledCollection& collection, const distance::CostModel& model,
                       const distance::MatchSettings& settings, const LatticeSettings& latticeSettings,
                       std::span<const double> dimTolerance, std::size_t maxPatternSize, std::span<double> proto,
                       std::span<std::int32_t> protoMatch) {
  return margPTWithProgress(collection, model, settings, latticeSettings, dimTolerance, maxPatternSize, proto,
                            protoMatch, nullptr);
}

PrototypeResult margPTWithProgress(const LabelledCollection& collection, const distance::CostModel& model,
                                   const distance::MatchSettings& settings, const LatticeSettings& latticeSettings,
                                   std::span<const double> dimTolerance, std::size_t maxPatternSize,
                                   std::span<double> proto, std::span<std::int32_t> protoMatch,
                                   ProgressObserver* observer) {
  // Filling comes before the early return, so that protoMatch is defined for an empty collection
  // too, and no evaluator is built for one.
  std::fill_n(protoMatch.begin(), collection.nPoints, kUnmatched);
  if (collection.nPoints == 0 || collection.nPatterns == 0 || collection.nDims == 0) return {};
  LatticePricing pricing(collection, {}, 0, model, settings);
  return growPrototype(pricing, collection, settings.insertCost, latticeSettings, dimTolerance, maxPatternSize, proto,
                       protoMatch, observer);
}

PrototypeResult growPrototype(Pricing& pricing, const LabelledCollection& collection, double insertCost,
                              const LatticeSettings& latticeSettings, std::span<const double> dimTolerance,
                              std::size_t maxPatternSize, std::span<double> proto, std::span<std::int32_t> protoMatch,
                              ProgressObserver* observer) {
  const std::size_t nPoints = collection.nPoints;
  const std::size_t nDims = collection.nDims;
  // Repeated from margPTWithProgress because this function can also be called directly with
  // another pricing. The early return below also guarantees the point 0 that the range loop starts
  // from.
  std::fill_n(protoMatch.begin(), nPoints, kUnmatched);
  if (nPoints == 0 || collection.nPatterns == 0 || nDims == 0) return {};

  // The range of every coordinate, widened by a hundredth of its span on each side.
  WorkVector<double> rangeLower(nDims), rangeUpper(nDims);
  for (std::size_t d = 0; d < nDims; ++d) {
    double lo = collection.value(0, d), hi = lo;
    for (std::size_t j = 1; j < nPoints; ++j) {
      const double x = collection.value(j, d);
      if (x < lo) lo = x;
      if (x > hi) hi = x;
    }
    // Values running from 2 to 12 give a range of 1.9 to 12.1. When all values are equal the span
    // is 0 and both bounds fall on that value.
    rangeLower[d] = lo - (hi - lo) / 100.0;
    rangeUpper[d] = hi + (hi - lo) / 100.0;
  }

  WorkVector<double> candValues(checkedProduct(nPoints, nDims));
  WorkVector<std::int32_t> candStart(nDims);
  // The value buffer has room for every coordinate of every point; the returned count says how
  // much of it is used. The table only views the two buffers, so they must stay in place while it
  // is in use.
  const std::size_t nCand = getPTC(collection.points, nPoints, nDims, dimTolerance, candValues, candStart);
  const CandidateTable cand{std::span<const double>(candValues).first(nCand), candStart};

  // The empty prototype leaves every point of every pattern unmatched.
  PrototypeResult result;
  // With an insert cost of 2, three points in a pattern of weight 1 and four in one of weight 0.5
  // start the objective at 6 + 4 = 10. Points that belong to no pattern add nothing.
  for (std::size_t j = 0; j < nPoints; ++j)
    if (const std::size_t p = collection.patternOf(j); p != kNoPattern)
      result.objective = result.objective + insertCost * collection.patternWeights[p];

  // A refused point leaves the prototype, and so its matching in protoMatch,
  // as they were.
  WorkVector<double> workProto;
  WorkVector<double> boxLower(nDims), boxUpper(nDims);
  while (result.nProto < maxPatternSize) {
    // The search shrinks the box in place, so each attempt starts again from the full range;
    // otherwise the next point would be confined to the surroundings of the last one.
    std::copy(rangeLower.begin(), rangeLower.end(), boxLower.begin());
    std::copy(rangeUpper.begin(), rangeUpper.end(), boxUpper.begin());
    // Room for one more point after those already kept, which stay at the front and match the
    // pricing's fixed points.
    workProto.resize(checkedProduct(result.nProto + 1, nDims));
    const std::optional<double> found = searchPoint(pricing, nDims, protoMatch, cand, latticeSettings, workProto,
                                                    result.nProto, boxLower, boxUpper);
    // An equal objective still counts as success: at 10, a find of 10 is kept and one of 10.5 is
    // refused. The first refusal or empty lattice ends the growth altogether.
    if (!found || *found > result.objective) break;
    const double* point = workProto.data() + result.nProto * nDims;
    std::copy_n(point, nDims, proto.begin() + static_cast<std::ptrdiff_t>(result.nProto * nDims));
    ++result.nProto;
    result.objective = *found;
    // The next attempt scores its candidates against the protoMatch written here. The pointer
    // leads into workProto, so it must be used before the next resize.
    pricing.keep(point, protoMatch);
    // Reported only once the point is stored and matched, so a refused attempt is not reported.
    reportStep(observer, result.nProto, maxPatternSize);
  }
  return result;
}

}  // namespace pointproto::marginal
