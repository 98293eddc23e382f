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
// What is summed: every segment's value is vpDistance of the segment, to
// the bit (segments of one or two times by their closed forms: del, ins,
// del + del, ins + ins, and for one time of each train
// (ins + del) > c ? c : (ins + del) with c = |x - y| * shiftCost, which is
// what the table of the segment computes). The distance is C + O: C sums,
// in the order of the times, the segments of at most two times; O sums, in
// the same order, the others (0 when there are none).
//
// Why not the same bits as the full table: the full table reaches the
// second segment with the running value of the first and adds every later
// cost to it, in an order its comparisons fix in the cells between the
// blocks (insertions and deletions of either segment, interleaved); the
// segments start from 0 and are summed after. The two round differently.
// Both are roundings of the same exact minimum E, a sum of non-negative
// terms. In the full table a term is rounded at most L + 2 times (the
// difference and the product of a pair cost, then one addition per later
// move of the path, L <= n1 + n2 moves). Here a term is rounded at most
// L_s + 2 times in its segment's table or closed form (L_s moves, at most
// the segment's times), at most S - 1 times in C or O (S segments summed
// from 0, whose first addition is exact) and once in C + O: L_s + S + 2
// times, and L_s + S <= n1 + n2 + 1 since every other segment holds a
// time, so at most n1 + n2 + 3 <= k = 2 * (n1 + n2) + 2 times (both trains
// hold a time). The computed minimum of a table is
// the rounded-step sum along one path and, roundings being monotone, no
// more than that of an optimal path. A value whose every term is
// rounded at most k times lies within a factor (1 +- g) of the exact sum
// of its path, g = k * eps / (1 - k * eps), eps = 2^-53, and both minima
// (over paths, of such values) within (1 +- g) of E, so
//   |banded - full| <= 2 g / (1 - g) * full
// (4.5e-13 of the distance for trains of 1000 + 1000 times), for
// non-negative finite costs and finite times. Equal to the full table's
// bits where every sum is exact (integer times and costs, say).
//
// Which pairs go to the full table (vpDistance, its bits) whole: trains
// not sorted and finite, a cost negative or not finite, shiftCost 0, an
// empty train; a width of at least kWideBand mean gaps of the merged
// trains, or of r mean gaps for a pair of at most
// kScanTimes * e^(kScanGrowth * r) times (a cut is then unlikely, or the
// segments so long that looking for them costs more than it saves; the
// measurements are in vp_band.cpp); no gap wide enough (found by a scan, or
// without one when both trains' own gaps and the differences of their first
// and last times are narrower); and segments that leave more than a
// kOpenShare share of the pair's cells to compute.
//
// Cost of a scanned pair: a linear scan of the merged times (in vector
// lanes, one pair per lane, in matrices) plus the sum over its segments of
// n1 * n2 cells (segments of one or two times in closed form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "trains/vp_alg.h"

namespace pointproto::trains {

namespace band {
// The most lanes of a target the lane scan runs with (AVX-512: 8
// doubles); a target of more scans pair by pair.
constexpr std::size_t kMaxLanes = 8;

// The segments the lanes of a scan closed at one step, and which of them
// are open ones (bit u of the bytes of `open` for lane u).
struct LogEntry {
  std::int64_t i0[kMaxLanes], n1[kMaxLanes], j0[kMaxLanes], n2[kMaxLanes];
  std::uint8_t open[(kMaxLanes + 7) / 8];
};

// A segment of three times or more: times i0 .. i0 + n1 - 1 of the first
// train, j0 .. j0 + n2 - 1 of the second.
struct Segment {
  std::int64_t i0, n1, j0, n2;
};
}  // namespace band

// The banded distance, by the rules above. Throws std::bad_alloc.
double vpDistanceBanded(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs);

// The bound above on |vpDistanceBanded - vpDistance| for trains of n1 and
// n2 times, relative to vpDistance.
double vpBandedRelativeBound(std::size_t n1, std::size_t n2) noexcept;

// The instruction set the lane scan of VpBandedBatch runs with now.
std::string vpBandedTargetName();

// The banded distances of many pairs, bit for bit those of vpDistanceBanded,
// with the full tables of the pairs that go to one whole and of the large
// segments of the others left to the caller, who computes them together
// (a vector kernel with one table per lane, say):
//
//   batch.plan(first, second, costs);
//   fullTables(batch.tables1(), batch.tables2(), batch.tableValues());  // vpDistance of each
//   batch.finish(out);
//
// The working memory is kept between calls (O(times of the pairs)).
class VpBandedBatch {
 public:
  // Throws std::bad_alloc.
  void plan(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
            const VpCosts& costs);
  std::span<const std::span<const double>> tables1() const noexcept { return tables1_; }
  std::span<const std::span<const double>> tables2() const noexcept { return tables2_; }
  // One value per table, to hold its vpDistance to the bit.
  std::span<double> tableValues() noexcept { return tableValues_; }
  // out[k] = vpDistanceBanded(first[k], second[k], costs) for the pairs of
  // the last plan().
  void finish(std::span<double> out) const;

 private:
  struct Pair {
    double closed;           // C, or -1: the pair is table `firstOpen` whole
    std::size_t firstOpen;   // its first open segment in open_
    std::size_t endOpen;     // one past its last
  };
  struct Open {
    double value;       // the segment's distance, when computed here
    std::size_t table;  // else its table in tables1_ (value unused), or kHere
  };
  static constexpr std::size_t kHere = ~std::size_t{0};
  // A small open segment, its table computed in lanes with others.
  struct Tiny {
    std::size_t open;  // its entry in open_
    std::span<const double> first, second;
  };
  void tinyTables(const VpCosts& costs);
  std::vector<Tiny> tiny_, sortedTiny_;
  std::vector<std::size_t> shapeStart_;
  std::vector<Pair> pairs_;
  std::vector<Open> open_;
  std::vector<std::span<const double>> tables1_, tables2_;
  std::vector<double> tableValues_;
  // For plan(): the pairs scanned in lanes, a group's trains, the open
  // segments of a group's lanes.
  std::vector<std::size_t> scanned_;
  std::vector<double> values_;
  std::vector<band::Segment> laneOpen_[2 * band::kMaxLanes];
  std::vector<band::LogEntry> log_;
};

// out[k] = vpDistanceBanded(first[k], second[k], costs), the tables through
// vpDistanceMany. Throws std::bad_alloc.
void vpDistanceBandedMany(std::span<const std::span<const double>> first,
                          std::span<const std::span<const double>> second, const VpCosts& costs,
                          std::span<double> out);

}  // namespace pointproto::trains
