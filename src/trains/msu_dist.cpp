#include "trains/msu_dist.h"

#include <cmath>

namespace pointproto::trains {
namespace {

// Nearest time of `other` for each time of `from`: the scan starts at index
// 0, moves on while the distance does not grow and stops at the first
// increase.
void nearestNeighbours(std::span<const double> from, std::span<const double> other,
                       std::span<std::int32_t> nearest, std::span<double> distance) {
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
  SubsetCounter(std::span<const std::int32_t> status, std::size_t offset, std::size_t n)
      : inMatching_(n, 0) {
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

}  // namespace

MsuClassification msuClassify(std::span<const double> train1, std::span<const double> train2,
                              double shiftCost, double unmatchedCost) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const double threshold = unmatchedCost + unmatchedCost;
  MsuClassification c;
  c.nearest1.resize(n1);
  c.distance1.resize(n1);
  c.nearest2.resize(n2);
  c.distance2.resize(n2);
  c.status.assign(n1 + n2, kUndecided);
  nearestNeighbours(train1, train2, c.nearest1, c.distance1);
  nearestNeighbours(train2, train1, c.nearest2, c.distance2);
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
                    double unmatchedCost) {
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

  const MsuClassification c = msuClassify(train1, train2, shiftCost, unmatchedCost);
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

}  // namespace pointproto::trains
