#include "trains/msu_dist.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/boundary.h"
#include "trains/vp_wavefront.h"

namespace pointproto::trains {
namespace {

// Up to this many undecided times the exhaustive search itself runs, so the
// result is the search's to the last bit; beyond it the alignment below.
constexpr std::size_t kExhaustiveLimit = 12;

// Nearest time of `other` for each time of `from`: the scan starts at index
// 0, moves on while the distance does not grow and stops at the first
// increase.
void nearestNeighbours(std::span<const double> from, std::span<const double> other, std::span<std::int32_t> nearest,
                       std::span<double> distance) {
  for (std::size_t i = 0; i < from.size(); ++i) {
    const double x = from[i];
    std::size_t best = 0;
    double bestDistance = std::fabs(x - other[0]);
    for (std::size_t j = 1; j < other.size(); ++j) {
      const double dj = std::fabs(x - other[j]);
      if (dj > bestDistance) break;
      best = j;
      bestDistance = dj;
    }
    nearest[i] = static_cast<std::int32_t>(best);
    distance[i] = bestDistance;
  }
}

// The same indexes and distances when `other` is sorted ascending and
// every time of both trains is finite, in O(log n) per time instead of a
// scan from index 0. Why it is the same: the computed distance
// fl(|x - other[j]|) is non-increasing over the times at or below x and
// non-decreasing over those above it (rounding is monotone), so the scan,
// which moves on while the distance does not grow, stops just after the
// last index R of the block of least distance; that block holds p - 1 or p,
// p the first index whose time is above x, and its values are equal, so R
// is p - 1 when d[p - 1] < d[p] and otherwise the last j >= p with d[j] ==
// d[p] (found by walking the equal values; their count is that of the times
// whose distances round alike, usually one).
void nearestNeighboursSorted(std::span<const double> from, std::span<const double> other,
                             std::span<std::int32_t> nearest, std::span<double> distance) {
  const std::size_t n = other.size();
  for (std::size_t i = 0; i < from.size(); ++i) {
    const double x = from[i];
    const std::size_t p = static_cast<std::size_t>(std::upper_bound(other.begin(), other.end(), x) - other.begin());
    std::size_t best;
    double bestDistance;
    if (p == n) {
      best = n - 1;
      bestDistance = std::fabs(x - other[n - 1]);
    } else {
      const double below = p > 0 ? std::fabs(x - other[p - 1]) : 0.0;
      const double above = std::fabs(x - other[p]);
      if (p > 0 && below < above) {
        best = p - 1;
        bestDistance = below;
      } else {
        best = p;
        bestDistance = above;
        while (best + 1 < n && std::fabs(x - other[best + 1]) == bestDistance) ++best;
      }
    }
    nearest[i] = static_cast<std::int32_t>(best);
    distance[i] = bestDistance;
  }
}

bool allFinite(std::span<const double> t) {
  return std::all_of(t.begin(), t.end(), [](double x) { return std::isfinite(x); });
}

// Least pair cost of `x` with any time of `other`, the first of equal costs.
double leastPairCost(double x, std::span<const double> other, double shiftCost) {
  double m = std::fabs(x - other[0]) * shiftCost;
  for (std::size_t j = 1; j < other.size(); ++j) {
    const double c = std::fabs(x - other[j]) * shiftCost;
    if (m > c) m = c;
  }
  return m;
}

// One subset of the undecided times of a train, counted like a base-2 number
// whose lowest digit is the lowest-indexed undecided time.
class SubsetCounter {
 public:
  SubsetCounter(std::span<const std::int32_t> status, std::size_t offset, std::size_t n) : inMatching_(n, 0) {
    std::size_t undecided = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (status[offset + i] == kMatched) inMatching_[i] = 1;
      if (status[offset + i] == kUndecided) ++undecided;
    }
    times_.reserve(undecided);
    for (std::size_t i = 0; i < n; ++i)
      if (status[offset + i] == kUndecided) times_.push_back(i);
    selector_.assign(undecided, 0);
  }

  // Steps to the next subset; false (and back at the empty subset) after the
  // full one.
  bool next() {
    for (std::size_t d = 0; d < selector_.size(); ++d) {
      if (selector_[d]) {
        selector_[d] = 0;
        inMatching_[times_[d]] = 0;
        --size_;
      } else {
        selector_[d] = 1;
        inMatching_[times_[d]] = 1;
        ++size_;
        return true;
      }
    }
    return false;
  }

  std::size_t size() const { return size_; }
  bool matched(std::size_t i) const { return inMatching_[i] != 0; }

 private:
  WorkVector<std::uint8_t> inMatching_;  // status 2, or undecided and in the subset
  WorkVector<std::size_t> times_;        // the undecided times, in index order
  WorkVector<std::int32_t> selector_;    // one digit per undecided time
  std::size_t size_ = 0;
};

// Tries every choice of the undecided times: each subset of train1's
// undecided times with each subset of train2's of the same size, counted as
// base-2 numbers (train1's counter outside). The least cost wins, starting
// from the cap; 2^(u1 + u2) counter states.
double exhaustiveSearch(const MsuClassification& c, std::span<const double> train1, std::span<const double> train2,
                        double shiftCost, double unmatchedCost) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  SubsetCounter subsets1(c.status, 0, n1);
  SubsetCounter subsets2(c.status, n1, n2);
  double best = kMsuCap;
  do {
    do {
      if (subsets1.size() != subsets2.size()) continue;
      // The r-th matched time of train1 goes with the r-th matched time of train2.
      const std::size_t pairs = c.mutualPairs + subsets1.size();
      double sum = 0.0;
      std::size_t i = 0, j = 0;
      for (std::size_t r = 0; r < pairs; ++r, ++i, ++j) {
        while (!subsets1.matched(i)) ++i;
        while (!subsets2.matched(j)) ++j;
        sum += std::fabs(train1[i] - train2[j]) * shiftCost;
      }
      const double cost = static_cast<double>(n1 + n2 - 2 * pairs) * unmatchedCost + sum;
      if (cost < best) best = cost;
    } while (subsets2.next());
  } while (subsets1.next());
  return best;
}

// Cost of one choice of matched times, summed exactly as the exhaustive
// search sums it: the pair costs in rank order from 0, added to the unmatched
// count times unmatchedCost.
double choiceCost(std::span<const std::uint8_t> matched1, std::span<const std::uint8_t> matched2,
                  std::span<const double> train1, std::span<const double> train2, double shiftCost,
                  double unmatchedCost) {
  double sum = 0.0;
  std::size_t pairs = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < train1.size(); ++i) {
    if (!matched1[i]) continue;
    while (!matched2[j]) ++j;
    sum += std::fabs(train1[i] - train2[j]) * shiftCost;
    ++j;
    ++pairs;
  }
  return static_cast<double>(train1.size() + train2.size() - 2 * pairs) * unmatchedCost + sum;
}

// The same minimum in polynomial time. Every choice of the exhaustive search
// is an order-preserving matching in which each time of status 2 is matched
// and no time of status 4 is, and every such matching is one choice (its
// r-th matched times are paired). An alignment over the two trains with
// those constraints finds a cheapest one in n1 x n2 steps; its cost is then
// summed in the search's own order, so that it differs from the search's
// result at most by the rounding between matchings of equal cost, and not at
// all with integer times and costs. Working memory: one byte per cell and
// two rows of doubles.
double alignedSearchByRows(const MsuClassification& c, std::span<const double> train1, std::span<const double> train2,
                           double shiftCost, double unmatchedCost) {
  enum : std::uint8_t { kSkip1 = 1, kSkip2 = 2, kPair = 3 };
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const std::size_t width = n2 + 1;
  const double unreachable = std::numeric_limits<double>::infinity();
  const std::span<const std::int32_t> status1(c.status.data(), n1);
  const std::span<const std::int32_t> status2(c.status.data() + n1, n2);

  WorkVector<std::uint8_t> move(checkedProduct(n1 + 1, width));
  WorkVector<double> previous(width), current(width);
  previous[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) {
    previous[j] = status2[j - 1] == kMatched ? unreachable : previous[j - 1] + unmatchedCost;
    move[j] = kSkip2;
  }
  for (std::size_t i = 1; i <= n1; ++i) {
    const bool mayLeave1 = status1[i - 1] != kMatched;
    const bool mayPair1 = status1[i - 1] != kNeverMatched;
    const double x = train1[i - 1];
    std::uint8_t* row = move.data() + i * width;
    current[0] = mayLeave1 ? previous[0] + unmatchedCost : unreachable;
    row[0] = kSkip1;
    for (std::size_t j = 1; j <= n2; ++j) {
      double best = mayLeave1 ? previous[j] + unmatchedCost : unreachable;
      std::uint8_t how = kSkip1;
      if (status2[j - 1] != kMatched) {
        const double leave2 = current[j - 1] + unmatchedCost;
        if (leave2 < best) {
          best = leave2;
          how = kSkip2;
        }
      }
      if (mayPair1 && status2[j - 1] != kNeverMatched) {
        const double pair = previous[j - 1] + std::fabs(x - train2[j - 1]) * shiftCost;
        if (pair < best) {
          best = pair;
          how = kPair;
        }
      }
      current[j] = best;
      row[j] = how;
    }
    std::swap(previous, current);
  }

  WorkVector<std::uint8_t> matched1(n1, 0), matched2(n2, 0);
  for (std::size_t i = n1, j = n2; i > 0 || j > 0;) {
    const std::uint8_t how = move[i * width + j];
    if (how == kPair) {
      matched1[--i] = 1;
      matched2[--j] = 1;
    } else if (how == kSkip2) {
      --j;
    } else {
      --i;
    }
  }
  const double cost = choiceCost(matched1, matched2, train1, train2, shiftCost, unmatchedCost);
  return cost < kMsuCap ? cost : kMsuCap;
}

// The same table swept by the vector kernel of the edit distance with a
// cost per row and per column: the cell recurrence above is the edit
// distance's with insertCost = deleteCost = unmatchedCost (a time of
// train1 left out is a deletion, of train2 an insertion; on equal costs
// leaving out the time of train1 wins, then that of train2, and a pair
// only where strictly cheaper), with the moves a status forbids read as
// +inf: leaving out a time of status 2 costs +inf (its row or column cost),
// and a time of status 4 is given as NaN, whose pair cost is NaN and never
// selected. +inf + a finite value is +inf, as the row-by-row form's
// `unreachable`, so every cell has the same value and move, the trace-back
// the same pairs, and choiceCost the same sum. Needs finite costs and
// times (a NaN or infinite time or cost could make a NaN where the
// row-by-row form keeps +inf). Working memory: two bits per cell.
double alignedSearchWavefront(const MsuClassification& c, std::span<const double> train1,
                              std::span<const double> train2, double shiftCost, double unmatchedCost) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  WorkVector<double> times1(n1), times2(n2), leave1(n1), leave2(n2);
  for (std::size_t i = 0; i < n1; ++i) {
    times1[i] = c.status[i] == kNeverMatched ? nan : train1[i];
    leave1[i] = c.status[i] == kMatched ? inf : unmatchedCost;
  }
  for (std::size_t j = 0; j < n2; ++j) {
    times2[j] = c.status[n1 + j] == kNeverMatched ? nan : train2[j];
    leave2[j] = c.status[n1 + j] == kMatched ? inf : unmatchedCost;
  }
  WorkVector<std::int32_t> match1(n1), match2(n2);
  wavefront::alignPerLine(times1, times2, leave1, leave2, shiftCost, match1, match2);
  WorkVector<std::uint8_t> matched1(n1), matched2(n2);
  for (std::size_t i = 0; i < n1; ++i) matched1[i] = match1[i] >= 0;
  for (std::size_t j = 0; j < n2; ++j) matched2[j] = match2[j] >= 0;
  const double cost = choiceCost(matched1, matched2, train1, train2, shiftCost, unmatchedCost);
  return cost < kMsuCap ? cost : kMsuCap;
}

// Whether the vector forms give the row-by-row results (finite costs and
// times, `other` sorted for the neighbour search) and pay (the kernel sets
// up strips of rows).
bool fastPathTakes(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                   double unmatchedCost) {
  return std::isfinite(shiftCost) && std::isfinite(unmatchedCost) && allFinite(train1) && allFinite(train2) &&
         std::is_sorted(train1.begin(), train1.end()) && std::is_sorted(train2.begin(), train2.end());
}

double alignedSearch(const MsuClassification& c, std::span<const double> train1, std::span<const double> train2,
                     double shiftCost, double unmatchedCost, bool plain) {
  constexpr std::size_t kLeastSide = 6, kLeastCells = 160;
  const std::size_t n1 = train1.size(), n2 = train2.size();
  if (plain || n1 < kLeastSide || n2 < kLeastSide || n1 * n2 < kLeastCells ||
      !fastPathTakes(train1, train2, shiftCost, unmatchedCost))
    return alignedSearchByRows(c, train1, train2, shiftCost, unmatchedCost);
  return alignedSearchWavefront(c, train1, train2, shiftCost, unmatchedCost);
}

}  // namespace

MsuClassification msuClassify(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                              double unmatchedCost, bool plain) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const double threshold = unmatchedCost + unmatchedCost;
  MsuClassification c;
  c.nearest1.resize(n1);
  c.distance1.resize(n1);
  c.nearest2.resize(n2);
  c.distance2.resize(n2);
  c.status.assign(n1 + n2, kUndecided);
  if (!plain && fastPathTakes(train1, train2, shiftCost, unmatchedCost)) {
    nearestNeighboursSorted(train1, train2, c.nearest1, c.distance1);
    nearestNeighboursSorted(train2, train1, c.nearest2, c.distance2);
  } else {
    nearestNeighbours(train1, train2, c.nearest1, c.distance1);
    nearestNeighbours(train2, train1, c.nearest2, c.distance2);
  }
  for (std::size_t i = 0; i < n1; ++i) {
    const auto j = static_cast<std::size_t>(c.nearest1[i]);
    const double cost = c.distance1[i] * shiftCost;
    if (static_cast<std::size_t>(c.nearest2[j]) == i && threshold > cost) {
      c.status[i] = kMatched;
      c.status[n1 + j] = kMatched;
      ++c.mutualPairs;
    }
    if (cost > threshold) c.status[i] = kNeverMatched;
  }
  for (std::size_t j = 0; j < n2; ++j)
    if (c.distance2[j] * shiftCost > threshold) c.status[n1 + j] = kNeverMatched;
  return c;
}

double ppdist093004(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                    double unmatchedCost, bool plain) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const double threshold = unmatchedCost + unmatchedCost;

  if (n1 == 0) return static_cast<double>(n2) * unmatchedCost;
  if (n1 == 1 && n2 == 0) return static_cast<double>(n1) * unmatchedCost;
  if (n1 == 1) {
    const double m = leastPairCost(train1[0], train2, shiftCost);
    if (threshold > m) return static_cast<double>(n2 - 1) * unmatchedCost + m;
    return static_cast<double>(n2 + 1) * unmatchedCost;
  }
  if (n2 == 0) return static_cast<double>(n1) * unmatchedCost;
  if (n2 == 1) {
    const double m = leastPairCost(train2[0], train1, shiftCost);
    if (threshold > m) return static_cast<double>(n1 - 1) * unmatchedCost + m;
    return static_cast<double>(n1 + 1) * unmatchedCost;
  }

  const MsuClassification c = msuClassify(train1, train2, shiftCost, unmatchedCost, plain);
  std::size_t undecided = 0;
  for (const std::int32_t status : c.status) undecided += status == kUndecided;
  if (undecided <= kExhaustiveLimit) return exhaustiveSearch(c, train1, train2, shiftCost, unmatchedCost);
  return alignedSearch(c, train1, train2, shiftCost, unmatchedCost, plain);
}

}  // namespace pointproto::trains
