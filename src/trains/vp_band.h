// The spike-train edit distance below n1 * n2 cells, as an opt-in
// approximation of vpDistance with a proven error bound (off by default
// wherever it is offered).
//
// A pair of times further apart than w = (insertCost + deleteCost) /
// shiftCost never beats leaving both unmatched. So where the merged, sorted
// times of both trains have a gap of at least w, no pair of an optimal
// alignment crosses the gap (a crossing pair costs at least w * shiftCost =
// insertCost + deleteCost, and replacing it by two unmatched times keeps the
// order and does not raise the cost), and the exact distance is the sum of
// the distances of the segments between such gaps. Only the cells of the
// blocks of the segments are computed: at 20 times per second and
// q = 200 per second (w = 10 ms at costs 1) segments hold a few times each.
// Gaps are judged with a margin: a computed gap must reach w * (1 + 1e-12),
// which bounds the exact gap above (insertCost + deleteCost) / shiftCost
// whatever the rounding of the gap and of w.
//
// Why not the same bits as the full table: the full table reaches the
// second segment with the running value of the first and adds every later
// cost to it, in an order its comparisons fix in the cells between the
// blocks (insertions and deletions of either segment, interleaved); the
// segments start from 0 and are summed after. The two round differently.
// Both are roundings of the same exact minimum E: a cost along a path of L
// moves is summed with at most L + 2 roundings per term, so the full
// table's value and this one lie within a factor (1 +- g) of E, g =
// k * eps / (1 - k * eps), k = 2 * (n1 + n2) + 2, eps = 2^-53, and
//   |banded - full| <= 2 g / (1 - g) * full
// (4.5e-13 of the distance for trains of 1000 + 1000 times), for
// non-negative finite costs and finite times. Equal to the full table's
// bits where every sum is exact (integer times and costs, say).
#pragma once

#include <span>

#include "trains/vp_alg.h"

namespace pointproto::trains {

// The banded distance for sorted trains; the full table (vpDistance), with
// its bits, where the trains are not sorted and finite, a cost is negative
// or not finite, shiftCost is 0, no gap is wide enough, or the width is at
// least eight mean gaps of the merged trains (a cut is then unlikely and
// looking for one would cost more than it saves). Throws std::bad_alloc.
double vpDistanceBanded(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs);

// The bound above on |vpDistanceBanded - vpDistance| for trains of n1 and
// n2 times, relative to vpDistance.
double vpBandedRelativeBound(std::size_t n1, std::size_t n2) noexcept;

}  // namespace pointproto::trains
