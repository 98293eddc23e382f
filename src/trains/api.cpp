// C entry points of the spike-train family: read the host's pointers, call
// the core, write the outputs. No exception leaves these functions.
#include <algorithm>

#include "common/boundary.h"
#include "common/unmatched.h"
#include "pointproto.h"
#include "trains/msu_dist.h"
#include "trains/proto.h"
#include "trains/find_min.h"
#include "trains/sort_this.h"
#include "trains/vp_alg.h"

using namespace pointproto;

namespace {

using ProtoBuilder = trains::ProtoResult (*)(const LabelledCollection&, const trains::ProtoSettings&,
                                             std::span<double>);

// Shared body of vpProto and msuProto, which differ only in the builder they pass. The host must
// give proto room for *maxProto doubles. On failure the count becomes 0 and the objective
// kFailure, while proto keeps whatever the builder had already written.
void runProto(ProtoBuilder build, const double* points, const int32_t* nPoints, const int32_t* labels,
              const int32_t* nPatterns, const int32_t* maxProto, const double* shiftCost, const double* insertCost,
              const double* deleteCost, const double* patternWeights, double* proto, int32_t* nProto, double* objective,
              const double* tolerance, const double* candGap) {
  guarded(
      [&] {
        const std::size_t n = countOf(*nPoints);
        const std::size_t patterns = countOf(*nPatterns);
        // All patterns share one points array, with one label per point and one weight per
        // pattern; nDims is 1 because a spike time is a single coordinate.
        const LabelledCollection collection{.points = hostArray(points, n),
                                            .nPoints = n,
                                            .nDims = 1,
                                            .labels = hostArray(labels, n),
                                            .nPatterns = patterns,
                                            .patternWeights = hostArray(patternWeights, patterns)};
        // The values are positional and the last five are all doubles, so two swapped costs would
        // still compile.
        const trains::ProtoSettings settings{*maxProto, *shiftCost, *insertCost, *deleteCost, *tolerance, *candGap};
        // The builder writes straight into the host's array; the count and objective are stored
        // only once it has returned.
        const trains::ProtoResult r = build(collection, settings, hostArray(proto, countOf(*maxProto)));
        *nProto = r.nProto;
        *objective = r.objective;
      },
      [&] {
        *nProto = 0;
        *objective = kFailure;
      });
}

}  // namespace

extern "C" {

// Sorts the host's array in place. No output could carry a failure, so the handler is empty and
// the caller is not told.
void sortThis(double* vec, const int32_t* nVec) noexcept {
  guarded([&] { trains::sortThis(hostArray(vec, countOf(*nVec))); }, [] {});
}

// Needs no guarded call, since the core function is noexcept and takes plain values. For 3, 1, 1
// it writes value 1 and position 2: the second replaces the first, and the equal third changes
// nothing.
void findMin(double valueA, double valueB, double valueC, double* minValue, int32_t* minPos) noexcept {
  const trains::MinResult r = trains::findMin(valueA, valueB, valueC);
  *minValue = r.value;
  *minPos = r.position;
}

void vpAlg(const double* train1, const double* train2, const int32_t* n1, const int32_t* n2, const double* shiftCost,
           const double* insertCost, const double* deleteCost, int32_t* match1, int32_t* match2,
           double* dist) noexcept {
  // The counts and output views are made before the guarded call because the failure handler needs
  // m1 and m2 too.
  const std::size_t rows = countOf(*n1);
  const std::size_t cols = countOf(*n2);
  const auto m1 = hostArray(match1, rows);
  const auto m2 = hostArray(match2, cols);
  guarded(
      [&] {
        const trains::VpCosts costs{*shiftCost, *insertCost, *deleteCost};
        *dist = trains::vpAlg(hostArray(train1, rows), hostArray(train2, cols), costs, m1, m2);
      },
      [&] {
        *dist = kFailure;
        // A failed run may have filled part of the matches, so both arrays are reset to agree with
        // the kFailure distance.
        std::fill(m1.begin(), m1.end(), kUnmatched);
        std::fill(m2.begin(), m2.end(), kUnmatched);
      });
}

// For trains {1} and {1.5, 9} with both costs 1, the best pair costs 0.5, below the threshold 2,
// so the result is 1 * 1 + 0.5 = 1.5.
double ppdist093004(int32_t n1, int32_t n2, const double* train1, const double* train2, double shiftCost,
                    double unmatchedCost) noexcept {
  double result = kFailure;
  guarded(
      [&] {
        result = trains::ppdist093004(hostArray(train1, countOf(n1)), hostArray(train2, countOf(n2)), shiftCost,
                                      unmatchedCost);
      },
      [&] { result = kFailure; });
  return result;
}

// The unmatched cost comes before the shift cost here, the reverse of ppdist093004; both have the
// same type, so a mix-up compiles.
void msuDist(const int32_t* n1, const int32_t* n2, const double* train1, const double* train2,
             const double* unmatchedCost, const double* shiftCost, double* dist) noexcept {
  guarded(
      [&] {
        *dist = trains::msuDist(hostArray(train1, countOf(*n1)), hostArray(train2, countOf(*n2)), *unmatchedCost,
                                *shiftCost);
      },
      [&] { *dist = kFailure; });
}

void vpProto(const double* points, const int32_t* nPoints, const int32_t* labels, const int32_t* nPatterns,
             const int32_t* maxProto, const double* shiftCost, const double* insertCost, const double* deleteCost,
             const double* patternWeights, double* proto, int32_t* nProto, double* objective, const double* tolerance,
             const double* candGap) noexcept {
  // Passes the pointers on unread, so that they are first dereferenced inside runProto's guarded
  // call.
  runProto(trains::vpProto, points, nPoints, labels, nPatterns, maxProto, shiftCost, insertCost, deleteCost,
           patternWeights, proto, nProto, objective, tolerance, candGap);
}

void msuProto(const double* points, const int32_t* nPoints, const int32_t* labels, const int32_t* nPatterns,
              const int32_t* maxProto, const double* shiftCost, const double* insertCost, const double* deleteCost,
              const double* patternWeights, double* proto, int32_t* nProto, double* objective, const double* tolerance,
              const double* candGap) noexcept {
  runProto(trains::msuProto, points, nPoints, labels, nPatterns, maxProto, shiftCost, insertCost, deleteCost,
           patternWeights, proto, nProto, objective, tolerance, candGap);
}

}  // extern "C"
