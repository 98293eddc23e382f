// The distance of one pair under a metric of the registry, as the checked
// layer reports it: the direct sum of the matching it returns (see
// pointproto_batch.h), the nearest-neighbour distance without its cap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "checks/settings.h"
#include "distance/point_cost.h"
#include "distance/stdist.h"
#include "trains/vp_alg.h"

namespace pointproto::checks {

// A metric with its settings read from the table, ready for pairs.
class PairMetric {
 public:
  PairMetric(std::int32_t metric, const Settings& settings, std::size_t nDims);

  std::int32_t id() const noexcept { return metric_; }

  // vanrossum: the end of the window of a pair, the earlier of the ends of
  // its items, each item named by its entry in timeStop's values (a
  // distance: 0 and 1; a pairwise matrix: the two items; a cross matrix: the
  // row, then x's count plus the column). +inf for the other metrics.
  double windowEnd(std::size_t first, std::size_t second) const noexcept {
    if (timeStops_.empty()) return kWholeLine;
    return std::min(timeStops_[first], timeStops_[second]);
  }
  static constexpr double kWholeLine = std::numeric_limits<double>::infinity();
  const trains::VpCosts& vpCosts() const noexcept { return vp_; }
  distance::CostModel model() const noexcept { return {weights_, kinds_, power_}; }

  // The distance of two sorted trains (vp, msu) or two column-major
  // patterns (stdist, optimal) of n1 and n2 points, writing the matching
  // to match1 and match2 (n1 and n2 entries). Throws std::bad_alloc.
  // vanrossum compares the pair up to timeStop (see windowEnd).
  double distance(std::span<const double> first, std::size_t n1, std::span<const double> second, std::size_t n2,
                  std::span<std::int32_t> match1, std::span<std::int32_t> match2, double timeStop = kWholeLine) const;

  // The same with the marks of both items (n1 and n2 entries, or both
  // empty): multiunit (trains in any order) and optimal add labelCost for a
  // matched pair of different marks; the other metrics ignore them.
  double distance(std::span<const double> first, std::size_t n1, std::span<const double> second, std::size_t n2,
                  std::span<const std::int32_t> marks1, std::span<const std::int32_t> marks2,
                  std::span<std::int32_t> match1, std::span<std::int32_t> match2, double timeStop = kWholeLine) const;

  // An upper bound of the bytes distance() (withMatching) or distanceOnly()
  // works in on n1 and n2 points: the tables of n1 x n2 cells (the optimal
  // matching has none).
  double workingBytes(std::size_t n1, std::size_t n2, bool withMatching = true) const noexcept;

  // The same distance without its matching, for matrices (msu needs no
  // alignment then). Throws std::bad_alloc.
  double distanceOnly(std::span<const double> first, std::size_t n1, std::span<const double> second, std::size_t n2,
                      std::span<std::int32_t> match1, std::span<std::int32_t> match2) const;

 private:
  std::int32_t metric_;
  trains::VpCosts vp_;
  double shiftCost_ = 0, unmatchedCost_ = 0;
  double timeConstant_ = 0, unitMixing_ = 0;  // vanrossum
  std::vector<double> timeStops_;             // vanrossum: timeStop's values, one per item
  std::size_t shiftCount_ = 0;                // vp: the length of shiftCosts, when given
  bool banded_ = false;                       // vp: the banded distance (no matching)
  std::vector<double> weights_;
  std::vector<std::int32_t> kinds_;
  double power_ = 1.0;
  double labelCost_ = 0.0;
  distance::MatchSettings match_;
};

// The direct sum of a matching of two column-major patterns: the pair costs
// of the matched points of the first, ascending, from 0, then the unmatched
// points of the first times deleteCost, then those of the second times
// insertCost.
double directSum(std::span<const double> points1, std::size_t n1, std::span<const double> points2, std::size_t n2,
                 const distance::CostModel& model, double insertCost, double deleteCost,
                 std::span<const std::int32_t> match1, std::span<const std::int32_t> match2) noexcept;

// msuDist's distance without its cap: msuDist's own value, or, where it
// would cap, the equal edit distance (vp with both unmatched costs at
// unmatchedCost). Throws std::bad_alloc.
double msuUncapped(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                   double unmatchedCost);

}  // namespace pointproto::checks
