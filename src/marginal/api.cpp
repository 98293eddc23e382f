// C entry points of the marginal prototype family: read the host's pointers,
// call the core, write the outputs. No exception leaves these functions.
#include <algorithm>

#include "common/boundary.h"
#include "distance/host_settings.h"
#include "marginal/candidates.h"
#include "marginal/evaluation.h"
#include "marginal/lattice.h"
#include "marginal/search.h"
#include "pointproto.h"

using namespace pointproto;

namespace {

// Builds a non-owning view of the host's arrays, so the pointers must stay valid while the core
// runs. The callers invoke it inside the guarded body because the size product is checked and may
// fail. Mind the argument order: labels come before nDims, and nDims before nPatterns.
LabelledCollection collectionOf(const double* points, const int32_t* nPoints, const int32_t* labels,
                                const int32_t* nDims, const int32_t* nPatterns, const double* patternWeights) {
  const std::size_t n = countOf(*nPoints);
  const std::size_t dims = countOf(*nDims);
  const std::size_t patterns = countOf(*nPatterns);
  // Points are column-major: with 4 points and 2 coordinates, coordinate 1 of point 2 sits at
  // index 2 + 1 * 4 = 6. Labels hold one entry per point and weights one per pattern.
  return {.points = hostArray(points, checkedProduct(n, dims)),
          .nPoints = n,
          .nDims = dims,
          .labels = hostArray(labels, n),
          .nPatterns = patterns,
          .patternWeights = hostArray(patternWeights, patterns)};
}

}  // namespace

extern "C" {

// The host must give candValues the full nPoints x nDims room, since with widely spaced values
// none is dropped. For values 1.0, 1.2, 2.0 in coordinate 0 and 5, 5, 7 in coordinate 1, both with
// tolerance 0.5, the kept values are 1.0, 2.0, 5, 7, candStart becomes 0, 2 and *nCandValues
// becomes 4.
void getPTC(const double* points, const int32_t* nPoints, const int32_t* nDims, double* candValues,
            int32_t* nCandValues, int32_t* candStart, const double* dimTolerance) noexcept {
  // The first callable does the work and the second sets what the host sees when it fails. An
  // exception that got past this point would end the process, because the function is noexcept.
  guarded(
      [&] {
        const std::size_t n = countOf(*nPoints);
        const std::size_t dims = countOf(*nDims);
        const std::size_t room = checkedProduct(n, dims);
        *nCandValues = hostCount(marginal::getPTC(hostArray(points, room), n, dims, hostArray(dimTolerance, dims),
                                                  hostArray(candValues, room), hostArray(candStart, dims)));
      },
      [&] { *nCandValues = 0; });
}

// Scores are negative where pairing pays off. With one pattern of weight 2, deleteCost 1,
// insertCost 3 and coordinate weight 1, a candidate at 5 whose nearest unmatched point is at 6 has
// best option |5 - 6| * 1 - 3 = -2, which is below 1, so its score is 2 * -2 = -4.
void margKernWMatch(const double* points, const int32_t* nPoints, const int32_t* labels, const int32_t* protoMatch,
                    const int32_t* nPatterns, const int32_t* nDims, const double* candValues,
                    const int32_t* nCandValues, const int32_t* candStart, const double* dimWeights,
                    const double* insertCost, const double* deleteCost, double* candScores,
                    const double* patternWeights) noexcept {
  // Made outside the guarded body because the failure handler fills the same view, and locals of
  // the body are out of its reach.
  const auto scores = hostArray(candScores, countOf(*nCandValues));
  guarded(
      [&] {
        const auto c = collectionOf(points, nPoints, labels, nDims, nPatterns, patternWeights);
        // The values take their length from the scores, so both arrays share one index. That
        // length also closes the last coordinate's range, as candStart has nDims entries and no
        // end marker.
        const marginal::CandidateTable cand{hostArray(candValues, scores.size()), hostArray(candStart, c.nDims)};
        marginal::margKernWMatch(c, hostArray(protoMatch, c.nPoints), cand, hostArray(dimWeights, c.nDims), *insertCost,
                                 *deleteCost, scores);
      },
      [&] { std::fill(scores.begin(), scores.end(), kFailure); });
}

// *nChosen is read as well as written: on entry it tells how many entries of chosen are already
// filled, on return it holds the count the core reports. The failure handler is empty, so after a
// failure the host still finds its entry count there.
void sample(const double* values, const int32_t* nValues, const double* lower, const double* upper, int32_t* chosen,
            int32_t* nChosen, const int32_t* nToChoose) noexcept {
  guarded(
      [&] {
        const std::size_t had = countOf(*nChosen);
        // The view must cover both the entries already present and those asked for, and is never
        // shorter than one. With 2 present and 5 requested it spans 5; with 0 and 0 it spans 1, so
        // the host's buffer needs at least one slot.
        const std::size_t room = std::max({countOf(*nToChoose), had, std::size_t{1}});
        *nChosen = hostCount(marginal::sample(hostArray(values, countOf(*nValues)), *lower, *upper,
                                              hostArray(chosen, room), had, *nToChoose));
      },
      [] {});
}

// A failure is reported through a count of 0, and the contents of lattice then mean nothing.
void findLattice(const double* boxLower, const double* boxUpper, const int32_t* nDims, const double* candValues,
                 const int32_t* nCandValues, const int32_t* candStart, const double* candScores,
                 const int32_t* latticeSizes, const int32_t* /*maxPerDim*/, const double* spacingFrac, double* lattice,
                 int32_t* nLattice) noexcept {
  guarded(
      [&] {
        const std::size_t dims = countOf(*nDims);
        const std::size_t nCand = countOf(*nCandValues);
        const marginal::CandidateTable cand{hostArray(candValues, nCand), hostArray(candStart, dims)};
        const marginal::LatticeSettings settings{hostArray(latticeSizes, dims), hostArray(spacingFrac, dims)};
        // The host's lattice buffer must hold the full capacity that latticeSizes implies, times
        // nDims, even if the search returns fewer points.
        const std::size_t room = checkedProduct(marginal::latticeCapacity(settings.latticeSizes), dims);
        *nLattice = hostCount(marginal::findLattice(hostArray(boxLower, dims), hostArray(boxUpper, dims), cand,
                                                    hostArray(candScores, nCand), settings, hostArray(lattice, room)));
      },
      [&] { *nLattice = 0; });
}

// Writes one objective per lattice point. After a failure the whole array holds kFailure,
// including entries the core had already filled, so the host cannot mistake a partial result for a
// finished one.
void checkLattice(const double* points, const int32_t* nPoints, const int32_t* labels, const int32_t* nPatterns,
                  const int32_t* /*maxPatternSize*/, const int32_t* nDims, const double* lattice,
                  const int32_t* nLattice, double* latticeObjectives, const double* dimWeights,
                  const double* insertCost, const double* deleteCost, const double* patternWeights,
                  const int32_t* searchDepth, const double* workProto, const int32_t* nWorkProto,
                  const double* tolerance, const int32_t* dimKinds, const double* power, const void* /*reserved*/,
                  const int32_t* greedyOnly) noexcept {
  const std::size_t count = countOf(*nLattice);
  const auto objectives = hostArray(latticeObjectives, count);
  guarded(
      [&] {
        const auto c = collectionOf(points, nPoints, labels, nDims, nPatterns, patternWeights);
        // The collection has to be built first, as its nDims sizes the per-coordinate weights and
        // kinds read here.
        const distance::CostModel model = distance::hostCostModel(dimWeights, dimKinds, power, c.nDims);
        const distance::MatchSettings settings = distance::hostMatchSettings(insertCost, deleteCost, tolerance,
                                                                             searchDepth, greedyOnly);
        const std::size_t nWork = countOf(*nWorkProto);
        marginal::checkLattice(c, hostArray(lattice, checkedProduct(count, c.nDims)), count,
                               hostArray(workProto, checkedProduct(nWork, c.nDims)), nWork, model, settings,
                               objectives);
      },
      [&] { std::fill(objectives.begin(), objectives.end(), kFailure); });
}

// protoMatch is overwritten even on failure: each entry becomes kUnmatched and the match the host
// passed in is lost, so a host that needs it must keep a copy.
void adjustMatch(const double* points, const int32_t* nPoints, const int32_t* labels, int32_t* protoMatch,
                 const int32_t* nDims, const int32_t* nPatterns, const int32_t* /*maxPatternSize*/, const double* proto,
                 const int32_t* nProto, const double* dimWeights, const double* insertCost, const double* deleteCost,
                 const int32_t* searchDepth, const double* /*patternWeights*/, const double* tolerance,
                 const int32_t* dimKinds, const double* power, const int32_t* greedyOnly) noexcept {
  const auto match = hostArray(protoMatch, countOf(*nPoints));
  guarded(
      [&] {
        // The weights pointer is null here, so code reached from this call must not read the
        // collection's pattern weights.
        const auto c = collectionOf(points, nPoints, labels, nDims, nPatterns, nullptr);
        const distance::CostModel model = distance::hostCostModel(dimWeights, dimKinds, power, c.nDims);
        const distance::MatchSettings settings = distance::hostMatchSettings(insertCost, deleteCost, tolerance,
                                                                             searchDepth, greedyOnly);
        const std::size_t n = countOf(*nProto);
        marginal::adjustMatch(c, hostArray(proto, checkedProduct(n, c.nDims)), n, model, settings, match);
      },
      [&] { std::fill(match.begin(), match.end(), kUnmatched); });
}

// kFailure in *newObjective covers two outcomes the host cannot tell apart: the core found no
// point to add, or the call failed. nWorkProto is read-only, so the host has to raise its own
// count after a success.
void addPTPt(const double* points, const int32_t* nPoints, const int32_t* labels, const int32_t* protoMatch,
             const int32_t* nPatterns, const int32_t* nDims, const int32_t* /*maxPatternSize*/,
             const double* candValues, const int32_t* nCandValues, const int32_t* candStart, const double* dimWeights,
             const double* insertCost, const double* deleteCost, const double* patternWeights,
             const int32_t* searchDepth, double* workProto, const int32_t* nWorkProto, const double* tolerance,
             const int32_t* latticeSizes, const int32_t* /*latticeCapacity*/, const double* spacingFrac,
             double* boxLower, double* boxUpper, double* newObjective, const int32_t* dimKinds, const double* power,
             const void* /*reserved*/, const int32_t* greedyOnly) noexcept {
  guarded(
      [&] {
        const auto c = collectionOf(points, nPoints, labels, nDims, nPatterns, patternWeights);
        const distance::CostModel model = distance::hostCostModel(dimWeights, dimKinds, power, c.nDims);
        const distance::MatchSettings settings = distance::hostMatchSettings(insertCost, deleteCost, tolerance,
                                                                             searchDepth, greedyOnly);
        const marginal::CandidateTable cand{hostArray(candValues, countOf(*nCandValues)),
                                            hostArray(candStart, c.nDims)};
        const marginal::LatticeSettings lattice{hostArray(latticeSizes, c.nDims), hostArray(spacingFrac, c.nDims)};
        const std::size_t nWork = countOf(*nWorkProto);
        // workProto needs room for one point more than it holds: with 3 points and 2 coordinates
        // the host must supply (3 + 1) * 2 = 8 doubles. The result is tested for presence rather
        // than for its value, so an objective of 0 still reaches the host as 0.
        const auto found = marginal::addPTPt(c, hostArray(protoMatch, c.nPoints), cand, model, settings, lattice,
                                             hostArray(workProto, checkedProduct(nWork + 1, c.nDims)), nWork,
                                             hostArray(boxLower, c.nDims), hostArray(boxUpper, c.nDims));
        *newObjective = found ? *found : kFailure;
      },
      [&] { *newObjective = kFailure; });
}

// Runs the whole search and returns the prototype, its size, its objective and the match. *nProto
// is cleared before anything else.
void margPT(const double* points, const int32_t* nPoints, const int32_t* labels, const int32_t* nDims,
            const int32_t* nPatterns, const int32_t* maxPatternSize, const double* dimWeights, const double* insertCost,
            const double* deleteCost, const double* patternWeights, const int32_t* searchDepth,
            const int32_t* latticeSizes, const double* spacingFrac, double* proto, int32_t* nProto, double* objective,
            const double* tolerance, const double* dimTolerance, int32_t* protoMatch, const int32_t* dimKinds,
            const double* power, const void* /*reserved*/, const int32_t* greedyOnly) noexcept {
  *nProto = 0;
  const auto match = hostArray(protoMatch, countOf(*nPoints));
  guarded(
      [&] {
        const auto c = collectionOf(points, nPoints, labels, nDims, nPatterns, patternWeights);
        const distance::CostModel model = distance::hostCostModel(dimWeights, dimKinds, power, c.nDims);
        const distance::MatchSettings settings = distance::hostMatchSettings(insertCost, deleteCost, tolerance,
                                                                             searchDepth, greedyOnly);
        const marginal::LatticeSettings lattice{hostArray(latticeSizes, c.nDims), hostArray(spacingFrac, c.nDims)};
        const std::size_t maxSize = countOf(*maxPatternSize);
        // maxPatternSize bounds the output: a limit of 10 points in 3 coordinates gives proto 30
        // doubles, and the core must not build a larger prototype.
        const auto result = marginal::margPT(c, model, settings, lattice, hostArray(dimTolerance, c.nDims), maxSize,
                                             hostArray(proto, checkedProduct(maxSize, c.nDims)), match);
        *nProto = hostCount(result.nProto);
        *objective = result.objective;
      },
      [&] {
        *nProto = 0;
        *objective = kFailure;
        // With the size reset to 0, a leftover match index would point at a prototype row that
        // does not exist, so the match is cleared along with it.
        std::fill(match.begin(), match.end(), kUnmatched);
      });
}

}  // extern "C"
