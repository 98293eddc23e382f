// Distance between two sorted spike trains by nearest-neighbour matching and
// exhaustive search over the times that stay undecided.
#pragma once

#include <cstdint>
#include <span>

#include "common/work_vector.h"

namespace pointproto::trains {

// The result never exceeds this when both trains have at least two times.
inline constexpr double kMsuCap = 99999999.9;

enum MsuStatus : std::int32_t { kUndecided = 0, kMatched = 2, kNeverMatched = 4 };

// The nearest-neighbour step on two trains of at least two times each.
struct MsuClassification {
  WorkVector<std::int32_t> nearest1;  // per time of train1: index of its nearest time in train2
  WorkVector<double> distance1;       // |x - y| to that time
  WorkVector<std::int32_t> nearest2;  // per time of train2: index in train1
  WorkVector<double> distance2;
  WorkVector<std::int32_t> status;  // train1 at i, train2 at n1 + j
  std::size_t mutualPairs = 0;
};

// Nearest neighbours (later index wins on equal distance, each scan stops at
// the first increase) and the status of every time. On sorted, finite
// trains under finite costs the neighbours are found by binary search, with
// the indexes the scan gives; `plain` forces the scan. Throws std::bad_alloc.
MsuClassification msuClassify(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                              double unmatchedCost, bool plain = false);

// The distance: a matched pair costs shiftCost per unit of time difference,
// every unmatched time of either train costs unmatchedCost. Working arrays
// are sized from the two trains. Throws std::bad_alloc.
//
// With many undecided times the search is an alignment constrained by the
// status of each time, swept by the vector kernel of the edit distance on
// sorted, finite trains under finite costs (two bits per cell), row by row
// otherwise (a byte per cell); both give the same bits. `plain` forces the
// neighbour scans and the row-by-row alignment, the oracle of the tests.
double ppdist093004(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                    double unmatchedCost, bool plain = false);

// The same with the costs in the host's order of msuDist.
inline double msuDist(std::span<const double> train1, std::span<const double> train2, double unmatchedCost,
                      double shiftCost) {
  return ppdist093004(train1, train2, shiftCost, unmatchedCost);
}

}  // namespace pointproto::trains
