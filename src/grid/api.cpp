// C entry points of the grid prototype: read the host's pointers, call the
// core, write the outputs. No exception leaves these functions.
#include <algorithm>

#include "common/boundary.h"
#include "common/unmatched.h"
#include "distance/host_settings.h"
#include "grid/candidate_grid.h"
#include "grid/kern.h"
#include "grid/kern_proto.h"
#include "pointproto.h"

using namespace pointproto;

namespace {

// Views the host's arrays as one collection without checking their lengths, so points must hold
// nPoints * nDims values, labels nPoints and patternWeights *nPatterns. Call it inside guarded,
// because checkedProduct throws when the product does not fit a size.
LabelledCollection collectionOf(const double* points, std::size_t nPoints, std::size_t nDims, const int32_t* labels,
                                const int32_t* nPatterns, const double* patternWeights) {
  const std::size_t patterns = countOf(*nPatterns);
  return {.points = hostArray(points, checkedProduct(nPoints, nDims)),
          .nPoints = nPoints,
          .nDims = nDims,
          .labels = hostArray(labels, nPoints),
          .nPatterns = patterns,
          .patternWeights = hostArray(patternWeights, patterns)};
}

// The last two members are filled by position and are both doubles, so swapping insertCost and
// deleteCost here would still compile and silently exchange the two penalties.
grid::CostSettings costsOf(std::size_t nDims, const double* dimWeights, const int32_t* dimKinds, const double* power,
                           const double* insertCost, const double* deleteCost) {
  return {distance::hostCostModel(dimWeights, dimKinds, power, nDims), *insertCost, *deleteCost};
}

}  // namespace

extern "C" {

// The grid's size is known only after the values have been selected, so the host must supply room
// for the full product of the list lengths: 3 values in one coordinate and 2 in another need 6
// rows.
void makePTC(const double* points, const int32_t* nPoints, const int32_t* nDims, const double* dimTolerance,
             double* grid, int32_t* nCandidates, const int32_t* dimMaxValues,
             const int32_t* /*totalMaxValues*/) noexcept {
  const std::size_t rows = countOf(*nPoints);
  const std::size_t dims = countOf(*nDims);
  guarded(
      [&] {
        const grid::CandidateValues values = grid::candidateValues(hostArray(points, checkedProduct(rows, dims)), rows,
                                                                   hostArray(dimTolerance, dims),
                                                                   hostArray(dimMaxValues, dims));
        const std::size_t n = grid::gridSize(values);
        // Converting the count before writeGrid means a refused size leaves the host's grid
        // unwritten. The row stride of the output is n itself, so the host has to read the columns
        // with *nCandidates as their length.
        const int32_t count = hostCount(n);  // a grid of more than 2^31 - 1 points is refused
        grid::writeGrid(values, hostArray(grid, checkedProduct(n, dims)), n);
        *nCandidates = count;
      },
      [&] { *nCandidates = 0; });
}

// Scores a single candidate against the current matching and changes neither. A negative delta
// means that appending the candidate would lower the weighted cost; kFailure replaces it when the
// evaluation could not be completed.
void kern(const double* points, const int32_t* nPoints, const int32_t* labels, const int32_t* protoMatch,
          const int32_t* nPatterns, const int32_t* nDims, const double* candidate, const double* dimWeights,
          const double* insertCost, const double* deleteCost, double* delta, const double* patternWeights,
          const int32_t* dimKinds, const double* power) noexcept {
  guarded(
      [&] {
        const std::size_t rows = countOf(*nPoints);
        const std::size_t dims = countOf(*nDims);
        const LabelledCollection c = collectionOf(points, rows, dims, labels, nPatterns, patternWeights);
        *delta = grid::kern(c, hostArray(protoMatch, rows), hostArray(candidate, dims),
                            costsOf(dims, dimWeights, dimKinds, power, insertCost, deleteCost));
      },
      [&] { *delta = kFailure; });
}

// Runs one growth step on the host's own prototype. Because the columns are laid out anew for one
// more row, proto needs room for (*nProto + 1) * nDims values on entry, even if nothing ends up
// being appended.
void kernAddPt(const double* points, const int32_t* nPoints, const int32_t* labels, int32_t* protoMatch,
               const int32_t* nPatterns, const int32_t* nDims, const double* dimWeights, const double* insertCost,
               const double* deleteCost, const double* patternWeights, const int32_t* dimKinds, const double* power,
               double* proto, int32_t* nProto, const double* grid, const int32_t* nCandidates) noexcept {
  const std::size_t rows = countOf(*nPoints);
  // Built outside guarded because the failure handler needs the same view to reset the matching.
  const auto match = hostArray(protoMatch, rows);
  guarded(
      [&] {
        const std::size_t dims = countOf(*nDims);
        const std::size_t candidates = countOf(*nCandidates);
        std::size_t size = countOf(*nProto);
        const LabelledCollection c = collectionOf(points, rows, dims, labels, nPatterns, patternWeights);
        // The core raises size only when it appends a point. If it returns false, *nProto, the
        // prototype and the matching all keep their values, which tells the host that growth has
        // stopped.
        if (grid::kernAddPt(c, match, costsOf(dims, dimWeights, dimKinds, power, insertCost, deleteCost),
                            hostArray(proto, checkedProduct(size + 1, dims)), size,
                            hostArray(grid, checkedProduct(candidates, dims)), candidates))
          *nProto = hostCount(size);
      },
      [&] {
        // Matching and count are reset together, since a remaining entry would refer to a
        // prototype row that a count of 0 no longer covers.
        std::fill(match.begin(), match.end(), kUnmatched);
        *nProto = 0;
      });
}

// Builds a prototype from the collection alone, so the incoming *nProto is not read. The proto
// array is viewed as nPoints * nDims values, and the grid capacity argument has no influence on
// the result.
void kernProto(const double* points, const int32_t* nPoints, const int32_t* labels, int32_t* protoMatch,
               const int32_t* nPatterns, const int32_t* nDims, const double* dimWeights, const double* insertCost,
               const double* deleteCost, const double* patternWeights, const int32_t* dimKinds, const double* power,
               double* proto, int32_t* nProto, const double* dimTolerance, const int32_t* dimMaxValues,
               const int32_t* /*gridCapacity*/, double* objective) noexcept {
  const std::size_t rows = countOf(*nPoints);
  const auto match = hostArray(protoMatch, rows);
  guarded(
      [&] {
        const std::size_t dims = countOf(*nDims);
        const LabelledCollection c = collectionOf(points, rows, dims, labels, nPatterns, patternWeights);
        const grid::GridSettings settings{hostArray(dimTolerance, dims), hostArray(dimMaxValues, dims)};
        const grid::KernProtoResult r = grid::kernProto(c,
                                                        costsOf(dims, dimWeights, dimKinds, power, insertCost,
                                                                deleteCost),
                                                        settings, hostArray(proto, checkedProduct(rows, dims)), match);
        *nProto = hostCount(r.nProto);
        *objective = r.objective;
      },
      [&] {
        // The coordinates in proto are not cleared; the count of 0 is what marks them as
        // meaningless.
        std::fill(match.begin(), match.end(), kUnmatched);
        *nProto = 0;
        *objective = kFailure;
      });
}

}  // extern "C"
