/*
 * Computes the distance of one pair of items under a chosen metric, with the matching that goes
 * with it. The constructor copies the settings its metric needs into members, and the const
 * methods then branch on metric_ and read them. The distance() overload with marks handles the
 * cases where marks or the multi-unit metric change the result and hands the rest to the plain
 * overload. distanceOnly() takes shorter ways where no matching is wanted, and workingBytes()
 * estimates the memory of either, so a change of algorithm in one must be followed in the other.
 */
#include "checks/pair_distance.h"

#include <algorithm>

#include "optimal/optimal.h"
#include "trains/msu_dist.h"
#include "trains/van_rossum.h"
#include "trains/vp_band.h"

namespace pointproto::checks {

PairMetric::PairMetric(std::int32_t metric, const Settings& s, std::size_t nDims) : metric_(metric) {
  switch (metric) {
    case POINTPROTO_METRIC_VP:
      vp_ = {s.scalar(POINTPROTO_SETTING_SHIFT_COST), s.scalar(POINTPROTO_SETTING_INSERT_COST),
             s.scalar(POINTPROTO_SETTING_DELETE_COST)};
      // Only the length of the list is kept, for workingBytes(); the distances here use the single
      // shift cost in vp_.
      if (s.given(POINTPROTO_SETTING_SHIFT_COSTS)) shiftCount_ = s.vector(POINTPROTO_SETTING_SHIFT_COSTS).size();
      banded_ = s.integer(POINTPROTO_SETTING_BANDED) == 1;
      break;
    case POINTPROTO_METRIC_VANROSSUM:
      timeConstant_ = s.scalar(POINTPROTO_SETTING_TIME_CONSTANT);
      unitMixing_ = s.scalar(POINTPROTO_SETTING_UNIT_MIXING);
      // Without this setting timeStops_ stays empty, which windowEnd() takes as no end to the
      // window.
      if (s.given(POINTPROTO_SETTING_TIME_STOP)) {
        const std::span<const double> stops = s.vector(POINTPROTO_SETTING_TIME_STOP);
        timeStops_.assign(stops.begin(), stops.end());
      }
      break;
    case POINTPROTO_METRIC_MSU:
      shiftCost_ = s.scalar(POINTPROTO_SETTING_SHIFT_COST);
      unmatchedCost_ = s.scalar(POINTPROTO_SETTING_UNMATCHED_COST);
      // The edit distance with both unmatched costs equal supplies the alignment, and the value
      // where the nearest-neighbour distance reaches its cap.
      vp_ = {shiftCost_, unmatchedCost_, unmatchedCost_};
      break;
    case POINTPROTO_METRIC_MULTIUNIT:
      // The optimal matching of (time with weight shiftCost, mark with cost
      // labelCost): |dt| * shiftCost, as vpAlg prices a shift.
      weights_.assign(1, s.scalar(POINTPROTO_SETTING_SHIFT_COST));
      kinds_.assign(1, 0);
      power_ = 1.0;
      labelCost_ = s.scalar(POINTPROTO_SETTING_LABEL_COST);
      match_.insertCost = s.scalar(POINTPROTO_SETTING_INSERT_COST);
      match_.deleteCost = s.scalar(POINTPROTO_SETTING_DELETE_COST);
      break;
    // Shared by the metrics on patterns. Lists that were not given become one entry per dimension:
    // for nDims = 3, weights 1, 1, 1 and kinds 1, 1, 1. Only stdist reads the search settings, and
    // only the others read labelCost.
    default: {
      const std::span<const double> w = s.vector(POINTPROTO_SETTING_DIM_WEIGHTS);
      weights_.assign(w.begin(), w.end());
      kinds_ = s.integers(POINTPROTO_SETTING_DIM_KINDS);
      if (weights_.empty()) weights_.assign(nDims, 1.0);
      if (kinds_.empty()) kinds_.assign(nDims, 1);
      power_ = s.scalar(POINTPROTO_SETTING_POWER);
      match_.insertCost = s.scalar(POINTPROTO_SETTING_INSERT_COST);
      match_.deleteCost = s.scalar(POINTPROTO_SETTING_DELETE_COST);
      if (metric == POINTPROTO_METRIC_STDIST) {
        match_.tolerance = s.scalar(POINTPROTO_SETTING_TOLERANCE);
        match_.searchDepth = s.integer(POINTPROTO_SETTING_SEARCH_DEPTH);
        match_.greedyOnly = s.integer(POINTPROTO_SETTING_GREEDY_ONLY);
      } else {
        labelCost_ = s.scalar(POINTPROTO_SETTING_LABEL_COST);
      }
    }
  }
}

// Entries of match1 and match2 are indices into the other pattern, negative when unmatched. With
// match1 = 1, -1, -1 and match2 = -1, 0, a pair cost of 0.5, deleteCost 1 and insertCost 2, the
// sum is 0.5 + 2 * 1 + 1 * 2 = 4.5. The order of the additions is part of the result, since
// rounding depends on it.
double directSum(std::span<const double> points1, std::size_t n1, std::span<const double> points2, std::size_t n2,
                 const distance::CostModel& model, double insertCost, double deleteCost,
                 std::span<const std::int32_t> match1, std::span<const std::int32_t> match2) noexcept {
  double sum = 0.0;
  std::size_t unmatched1 = 0, unmatched2 = 0;
  for (std::size_t i = 0; i < n1; ++i) {
    const std::int32_t j = match1[i];
    if (j < 0) {
      ++unmatched1;
      continue;
    }
    // A point is passed as the address of its first coordinate and a stride, the number of points,
    // because its coordinates lie n1 or n2 values apart.
    sum += distance::pointCost(points1.data() + i, n1, points2.data() + j, n2, model);
  }
  for (std::size_t j = 0; j < n2; ++j) unmatched2 += match2[j] < 0;
  // The test keeps a sum without unmatched points finite even if the cost is infinite, as 0 *
  // infinity is NaN.
  if (unmatched1 > 0) sum += static_cast<double>(unmatched1) * deleteCost;
  if (unmatched2 > 0) sum += static_cast<double>(unmatched2) * insertCost;
  return sum;
}

double msuUncapped(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                   double unmatchedCost) {
  const double d = trains::ppdist093004(train1, train2, shiftCost, unmatchedCost);
  // A value at or above the cap may have been cut, so it is replaced. With fewer than two times in
  // either train the value is returned whatever its size.
  if (train1.size() < 2 || train2.size() < 2 || d < trains::kMsuCap) return d;
  return trains::vpDistance(train1, train2, {shiftCost, unmatchedCost, unmatchedCost});
}

double PairMetric::distance(std::span<const double> first, std::size_t n1, std::span<const double> second,
                            std::size_t n2, std::span<std::int32_t> match1, std::span<std::int32_t> match2,
                            double timeStop) const {
  switch (metric_) {
    case POINTPROTO_METRIC_VP:
      // Banded: the distance only (refused with a matching), every time
      // reported unmatched.
      if (banded_) {
        std::fill(match1.begin(), match1.end(), -1);
        std::fill(match2.begin(), match2.end(), -1);
        return trains::vpDistanceBanded(first.first(n1), second.first(n2), vp_);
      }
      // vpAlg's table adds the cost of every step of the alignment in turn:
      // its distance is the direct sum of the alignment it returns.
      return trains::vpAlg(first.first(n1), second.first(n2), vp_, match1, match2);
    case POINTPROTO_METRIC_MSU: {
      // The alignment of the equal edit distance is a least-cost matching of
      // the nearest-neighbour distance.
      const double edit = trains::vpAlg(first.first(n1), second.first(n2), vp_, match1, match2);
      // The same choice as in msuUncapped(), but the edit distance is already there from the
      // alignment. vpAlg runs in any case, as it is what fills match1 and match2.
      const double d = trains::ppdist093004(first.first(n1), second.first(n2), shiftCost_, unmatchedCost_);
      return n1 < 2 || n2 < 2 || d < trains::kMsuCap ? d : edit;
    }
    case POINTPROTO_METRIC_VANROSSUM:
      // No matching: every time reported unmatched.
      std::fill(match1.begin(), match1.end(), -1);
      std::fill(match2.begin(), match2.end(), -1);
      return trains::vanRossumDistance(first.first(n1), second.first(n2), timeConstant_, timeStop);
    case POINTPROTO_METRIC_STDIST: {
      // The value stdist returns is dropped; the distance is summed again from the matching, so
      // that the two agree.
      distance::stdist(first, n1, second, n2, model(), match_, match1, match2);
      return directSum(first, n1, second, n2, model(), match_.insertCost, match_.deleteCost, match1, match2);
    }
    // Also takes a multiunit pair that comes in without marks, and then labelCost plays no part.
    default: {
      const optimal::OptimalMatching m = optimal::optimalMatching(first, n1, second, n2, model(), match_.insertCost,
                                                                  match_.deleteCost);
      std::copy(m.match1.begin(), m.match1.end(), match1.begin());
      std::copy(m.match2.begin(), m.match2.end(), match2.begin());
      return directSum(first, n1, second, n2, model(), match_.insertCost, match_.deleteCost, match1, match2);
    }
  }
}

double PairMetric::distance(std::span<const double> first, std::size_t n1, std::span<const double> second,
                            std::size_t n2, std::span<const std::int32_t> marks1, std::span<const std::int32_t> marks2,
                            std::span<std::int32_t> match1, std::span<std::int32_t> match2, double timeStop) const {
  // One side is enough, since an item without points has no marks even when the other item has
  // them.
  const bool marked = !marks1.empty() || !marks2.empty();
  if (metric_ == POINTPROTO_METRIC_VANROSSUM && marked) {
    // The multi-unit distance: unit a holds the times of mark a of either
    // item (marks in any order and of any values), each unit sorted.
    std::vector<std::int32_t> units(marks1.begin(), marks1.end());
    units.insert(units.end(), marks2.begin(), marks2.end());
    // Sorted and without duplicates, the marks become dense unit numbers. Marks 7, 2 and 2, 9 give
    // units 2, 7, 9, so mark 7 is unit 1 whatever its value.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    // Both items get a list for every unit, empty if the item lacks that mark, so that position a
    // means the same unit in u1 and u2.
    std::vector<std::vector<double>> times1(units.size()), times2(units.size());
    auto unitOf = [&](std::int32_t mark) {
      return static_cast<std::size_t>(std::lower_bound(units.begin(), units.end(), mark) - units.begin());
    };
    for (std::size_t i = 0; i < n1; ++i) times1[unitOf(marks1[i])].push_back(first[i]);
    for (std::size_t j = 0; j < n2; ++j) times2[unitOf(marks2[j])].push_back(second[j]);
    // These spans view the vectors in times1 and times2, which must not grow or go away until the
    // distance is computed.
    std::vector<std::span<const double>> u1, u2;
    for (auto& t : times1) std::sort(t.begin(), t.end()), u1.emplace_back(t);
    for (auto& t : times2) std::sort(t.begin(), t.end()), u2.emplace_back(t);
    std::fill(match1.begin(), match1.end(), -1);
    std::fill(match2.begin(), match2.end(), -1);
    return trains::vanRossumMultiUnitDistance(u1, u2, timeConstant_, unitMixing_, timeStop);
  }
  // Multiunit goes on to the optimal matching with or without marks, the optimal metric only with
  // them. All others ignore marks from here on.
  if (metric_ != POINTPROTO_METRIC_MULTIUNIT && (metric_ != POINTPROTO_METRIC_OPTIMAL || !marked))
    return distance(first, n1, second, n2, match1, match2, timeStop);
  // The optimal matching's distance is the direct sum of its matching, the
  // mark term included, summed as directSum sums.
  const optimal::OptimalMatching m = optimal::optimalMatching(first, n1, second, n2, model(), match_.insertCost,
                                                              match_.deleteCost, {marks1, marks2, labelCost_});
  // The value returned is m.dist because directSum() knows no mark term and would leave out
  // labelCost.
  std::copy(m.match1.begin(), m.match1.end(), match1.begin());
  std::copy(m.match2.begin(), m.match2.end(), match2.begin());
  return m.dist;
}

double PairMetric::workingBytes(std::size_t n1, std::size_t n2, bool withMatching) const noexcept {
  const double cells = static_cast<double>(n1) * static_cast<double>(n2);
  const double lines = 16.0 * static_cast<double>(n1 + n2 + 2);
  const double alignment = withMatching ? cells / 4 : 0.0;  // two bits of move per cell
  switch (metric_) {
    // With 3 shift costs and n2 = 84, the vectors take 8 * 64 * 100 * 3 = 153600 bytes, the next
    // two terms 8000 and 1536, plus the lines. The second argument of the minimum is the 16 MiB
    // limit plus one more vector.
    case POINTPROTO_METRIC_VP:
      // A list of shift costs: per sweep up to 16 vectors of 8 lanes, each
      // with a row of the second train (at most 16 MiB of them), the time
      // differences of a strip and the distances of every cost for a chunk
      // of 64 pairs.
      if (shiftCount_ > 0)
        return std::min(8.0 * 64.0 * (static_cast<double>(n2) + 16.0) *
                            std::min<double>(16.0, static_cast<double>(shiftCount_)),
                        16777216.0 + 8.0 * 64.0 * (static_cast<double>(n2) + 16.0)) +
               80.0 * (static_cast<double>(n2) + 16.0) + 512.0 * static_cast<double>(shiftCount_) + lines;
      return (banded_ ? 0.0 : alignment) + lines;
    case POINTPROTO_METRIC_MSU:
      // The table of one byte per cell is counted even without a matching, and only where both
      // trains have two times or more.
      return alignment + (n1 >= 2 && n2 >= 2 ? cells + lines : 0.0) + lines;  // msuDist's table of moves
    case POINTPROTO_METRIC_STDIST:
      // withMatching makes no difference here, because distanceOnly() runs the full matching for
      // this metric.
      return 8 * cells * (match_.searchDepth >= 2 ? 2 : 1) + lines;  // the cost table, the path table
    default: return lines;
  }
}

// For vp and msu match1 and match2 are left untouched, so their contents mean nothing afterwards.
// The other metrics still need them at full length, as distance() writes its matching there.
// Neither marks nor the end of a window reach this method.
double PairMetric::distanceOnly(std::span<const double> first, std::size_t n1, std::span<const double> second,
                                std::size_t n2, std::span<std::int32_t> match1, std::span<std::int32_t> match2) const {
  switch (metric_) {
    case POINTPROTO_METRIC_VP:
      if (banded_) return trains::vpDistanceBanded(first.first(n1), second.first(n2), vp_);
      return trains::vpDistance(first.first(n1), second.first(n2), vp_);
    case POINTPROTO_METRIC_MSU: return msuUncapped(first.first(n1), second.first(n2), shiftCost_, unmatchedCost_);
    default: return distance(first, n1, second, n2, match1, match2);
  }
}

}  // namespace pointproto::checks
