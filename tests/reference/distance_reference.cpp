// Plain reference versions of the distance routines, kept as the oracle for
// the library's faster paths.
//
// Library pieces still called, and so not judged here: distance::pointCost
// (the point-pair cost) and distance::fixMatching (the exchange step).
#include "distance_reference.h"

#include <algorithm>
#include <vector>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "distance/fix_matching.h"

namespace pointproto::reference::distance {
namespace {

using pointproto::distance::fixMatching;
using pointproto::distance::pointCost;

// Partners are stored as 0-based indexes, so -1 can never be mistaken for one.
constexpr std::int32_t kUnmatched = -1;

// Point-major copy of a column-major pattern: the coordinates of one point
// become contiguous.
WorkVector<double> pointMajor(std::span<const double> points, std::size_t n, std::size_t nDims) {
  // With n = 3 and nDims = 2, coordinate 1 of point 1 is read from points[4] and lands in out[3].
  WorkVector<double> out(checkedProduct(n, nDims));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < nDims; ++k) out[i * nDims + k] = points[i + k * n];
  return out;
}

// Whether the exchange improvement runs after a step that added a pair.
bool exchangeAfterStep(const MatchSettings& s, std::int32_t bestLevel) {
  // A bestLevel of 0 means the direct scan supplied the pair, so the exchange is skipped.
  // greedyOnly counts only at depth 0, and a negative depth never exchanges.
  if (s.searchDepth > 0) return bestLevel >= 1;
  if (s.searchDepth == 0) return s.greedyOnly != 1;
  return false;
}

// Builds the matching one pair at a time, writing straight into the caller's match arrays. These
// must be all kUnmatched on entry, and n1 and n2 at least 1. Cost table, settings and matches are
// held as views or references, so they must outlive the object.
class Construction {
 public:
  Construction(std::span<const double> cost, std::size_t n1, std::size_t n2, const MatchSettings& s,
               std::span<std::int32_t> match1, std::span<std::int32_t> match2)
      : cost_(cost), n1_(n1), n2_(n2), s_(s), match1_(match1), match2_(match2) {
    if (s.searchDepth > 0) {
      path_.resize(checkedProduct(n1, n2));
      snap_.resize(path_.size());
    }
  }

  void run() {
    if (!firstPair()) return;
    // firstPair adds one pair and each further step one more, so the loop ends at min(n1, n2)
    // pairs or at the first refused step.
    for (std::size_t step = 1; step < n1_ && step < n2_; ++step) {
      if (!nextPair(step)) return;
    }
  }

 private:
  double c(std::size_t i, std::size_t j) const { return cost_[i * n2_ + j]; }
  bool rowMatched(std::size_t i) const { return match1_[i] != kUnmatched; }
  bool colMatched(std::size_t j) const { return match2_[j] != kUnmatched; }

  void pair(std::size_t i, std::size_t j) {
    match1_[i] = static_cast<std::int32_t>(j);
    match2_[j] = static_cast<std::int32_t>(i);
  }

  // Step 0: the cheapest pair of the whole table, first of equal minima.
  bool firstPair() {
    double best = c(0, 0);
    std::size_t bestRow = 0, bestCol = 0;
    for (std::size_t i = 0; i < n1_; ++i)
      for (std::size_t j = 0; j < n2_; ++j)
        if (best > c(i, j)) {
          best = c(i, j);
          bestRow = i;
          bestCol = j;
        }
    // A pair replaces one deletion and one insertion, so it must be strictly cheaper than both
    // together: with costs 1 and 1, a pair costing 2 is refused.
    if (!(s_.insertCost + s_.deleteCost > best)) return false;
    pair(bestRow, bestCol);
    return true;
  }

  // Step s >= 1: direct scan, path search, acceptance, exchange.
  bool nextPair(std::size_t step) {
    const bool pathSearch = s_.searchDepth > 0;
    // Starts above the acceptance limit, so if no candidate is found the test after the search
    // refuses the step and the placeholder pair (0, 0) is never made.
    double best = s_.insertCost + s_.deleteCost + 1.0;
    std::size_t bestRow = 0, bestCol = 0;
    std::int32_t bestLevel = 0;

    WorkVector<std::size_t> freeRows;
    for (std::size_t i = 0; i < n1_; ++i)
      if (!rowMatched(i)) freeRows.push_back(i);

    for (std::size_t i : freeRows) {
      for (std::size_t j = 0; j < n2_; ++j) {
        // Matched columns are filled too, because the path search starts from their entries.
        if (pathSearch) path_[i * n2_ + j] = c(i, j);
        if (!colMatched(j) && best > c(i, j)) {
          best = c(i, j);
          bestRow = i;
          bestCol = j;
        }
      }
    }

    if (pathSearch) {
      WorkVector<std::size_t> matchedCols;
      for (std::size_t k = 0; k < n2_; ++k)
        if (colMatched(k)) matchedCols.push_back(k);
      const std::size_t levels = std::min<std::size_t>(static_cast<std::size_t>(s_.searchDepth), step);
      bool goOn = true;
      // Each level reads only the previous level's snapshot, so a path grows by at most one
      // matched pair per level, whatever the scan order.
      for (std::size_t level = 1; goOn && level <= levels; ++level) {
        // Only the rows of unmatched points are read from the snapshot.
        for (std::size_t i : freeRows)
          std::copy_n(path_.begin() + static_cast<std::ptrdiff_t>(i * n2_), n2_,
                      snap_.begin() + static_cast<std::ptrdiff_t>(i * n2_));
        goOn = false;
        for (std::size_t i : freeRows) {
          double* pathRow = path_.data() + i * n2_;
          const double* snapRow = snap_.data() + i * n2_;
          for (std::size_t j = 0; j < n2_; ++j) {
            bool relaxed = false;
            for (std::size_t k : matchedCols) {
              const auto owner = static_cast<std::size_t>(match2_[k]);
              // Row i takes column k, whose owner moves to j: with snapRow[k] = 2, c(owner, k) = 1
              // and c(owner, j) = 3 the path costs 4.
              const double cand = (snapRow[k] - c(owner, k)) + c(owner, j);
              if (pathRow[j] - s_.tolerance > cand) {
                pathRow[j] = cand;
                relaxed = true;
              }
            }
            if (!relaxed) continue;
            // A matched column cannot end a path. It only justifies another level, and only if
            // reaching it costs less than the best pair so far.
            if (colMatched(j)) {
              if (best > pathRow[j]) goOn = true;
            } else if (pathRow[j] < best - s_.tolerance) {
              best = pathRow[j];
              bestRow = i;
              bestCol = j;
              bestLevel = static_cast<std::int32_t>(level);
            }
          }
        }
      }
    }

    if (!(s_.insertCost + s_.deleteCost > best)) return false;
    // Only the two ends of a winning path are joined here; the pairs along it stay as they are
    // until the exchange below.
    pair(bestRow, bestCol);

    if (exchangeAfterStep(s_, bestLevel)) {
      // The work is done in the condition, repeated until fixMatching returns false.
      while (fixMatching(cost_, n1_, n2_, match1_, match2_, s_.tolerance)) {
      }
    }
    return true;
  }

  std::span<const double> cost_;
  std::size_t n1_, n2_;
  const MatchSettings& s_;
  std::span<std::int32_t> match1_, match2_;
  WorkVector<double> path_, snap_;
};

}  // namespace

double stdist(std::span<const double> points1, std::size_t n1, std::span<const double> points2, std::size_t n2,
              const CostModel& model, const MatchSettings& s, std::span<std::int32_t> match1,
              std::span<std::int32_t> match2) {
  std::fill_n(match1.begin(), n1, kUnmatched);
  std::fill_n(match2.begin(), n2, kUnmatched);
  const std::size_t nDims = model.nDims();
  const WorkVector<double> p1 = pointMajor(points1, n1, nDims);
  const WorkVector<double> p2 = pointMajor(points2, n2, nDims);

  WorkVector<double> cost(checkedProduct(n1, n2));
  for (std::size_t i = 0; i < n1; ++i)
    for (std::size_t j = 0; j < n2; ++j)
      cost[i * n2 + j] = pointCost(p1.data() + i * nDims, 1, p2.data() + j * nDims, 1, model);

  // Price with nothing matched: n1 = 2, n2 = 3, deleteCost 1 and insertCost 2 give 8.
  const double unmatched = static_cast<double>(n1) * s.deleteCost + static_cast<double>(n2) * s.insertCost;

  // With a single point on one side the cheapest pair settles the matching. Empty patterns also
  // end here, at the unmatched price, which keeps Construction from reading an empty table.
  if (n1 <= 1 || n2 <= 1) {
    if (n1 == 1 && n2 >= 1) {
      std::size_t best = 0;
      for (std::size_t j = 1; j < n2; ++j)
        if (cost[best] > cost[j]) best = j;
      if (s.insertCost + s.deleteCost > cost[best]) {
        match1[0] = static_cast<std::int32_t>(best);
        match2[best] = 0;
        return static_cast<double>(n2 - 1) * s.insertCost + cost[best];
      }
    } else if (n1 >= 2 && n2 == 1) {
      // With one column, cost[i] is the entry of row i.
      std::size_t best = 0;
      for (std::size_t i = 1; i < n1; ++i)
        if (cost[best] > cost[i]) best = i;
      if (s.deleteCost + s.insertCost > cost[best]) {
        match1[best] = 0;
        match2[0] = static_cast<std::int32_t>(best);
        return static_cast<double>(n1 - 1) * s.deleteCost + cost[best];
      }
    }
    return unmatched;
  }

  Construction(cost, n1, n2, s, match1, match2).run();

  // Each pair trades its insertion and deletion for its own cost: from 8, with insertCost 2 and
  // deleteCost 1, a pair costing 0.5 leaves 5.5.
  double dist = unmatched;
  for (std::size_t i = 0; i < n1; ++i)
    if (match1[i] != kUnmatched)
      dist = ((cost[i * n2 + static_cast<std::size_t>(match1[i])] - s.insertCost) - s.deleteCost) + dist;
  return dist;
}

}  // namespace pointproto::reference::distance
