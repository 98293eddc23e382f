// The edit distance of spike trains at many shift costs at once, for the
// sweeps over q that decoding studies run: one pair, or many pairs, against
// a list of shift costs sharing one insertion and one deletion cost.
//
// At a finite shift cost q every distance is vpDistance's at that q, to the
// bit: the vector kernels give each lane a q of its own and perform, per
// lane and cell, the same IEEE operations in the same order as the
// row-by-row form (the time differences |t1[i] - t2[j]| are computed once
// per cell and shared by the lanes).
//
// q = +inf is the limit of the distance as q grows: a pair of coincident
// times (t1[i] - t2[j] == 0) costs 0 at every q and can still be matched,
// any other pair is never matched (two equal infinite times differ by NaN
// and never pair, at any q). The cell's pair cost is then 0 + D[i-1][j-1]
// for coincident times and +inf otherwise (NaN for a NaN difference, which
// is never selected), so the distance equals vpDistance's at every finite q
// large enough that no other pair cost is below the unmatched costs (the
// plain product would give inf * 0 = NaN for coincident times, which the
// recurrence never selects, and so would match nothing).
#pragma once

#include <span>
#include <string>

#include "trains/vp_alg.h"

namespace pointproto::trains {

struct VpShiftCosts {
  std::span<const double> shiftCosts;  // one distance per entry, any order
  double insertCost = 0.0;
  double deleteCost = 0.0;
};

// out[k] = the distance of train1 and train2 at shiftCosts[k] (size of
// out = shiftCosts.size()). Throws std::bad_alloc.
void vpDistanceShifts(std::span<const double> train1, std::span<const double> train2, const VpShiftCosts& costs,
                      std::span<double> out);

// Many pairs: out[k * first.size() + p] = the distance of first[p] and
// second[p] at shiftCosts[k] (one block of pairs per shift cost, the layout
// of one condensed matrix per q). first and second have the same size.
// Throws std::bad_alloc.
void vpDistanceManyShifts(std::span<const std::span<const double>> first,
                          std::span<const std::span<const double>> second, const VpShiftCosts& costs,
                          std::span<double> out);

// The distance at q = +inf (the limit above), row by row. Throws
// std::bad_alloc.
double vpDistanceAtInfiniteShift(std::span<const double> train1, std::span<const double> train2, double insertCost,
                                 double deleteCost);

namespace shifts {

// The name of the instruction set the many-q kernel runs with now.
std::string targetName();

}  // namespace shifts
}  // namespace pointproto::trains
