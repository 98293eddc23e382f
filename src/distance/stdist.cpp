#include "distance/stdist.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/unmatched.h"
#include "common/work_vector.h"
#include "distance/cost_table.h"
#include "distance/exchange.h"
#include "distance/free_minima.h"
#include "distance/matching_cost.h"
#include "distance/path_search.h"

namespace pointproto::distance {
namespace {

// The direct scan of a step starts this far above the acceptance limit
// insertCost + deleteCost, and the path search measures its chains (with the
// tolerance) from what the scan found, so this start is part of which pair a
// step picks and stays exactly 1. It is enough to refuse every pair not below
// the limit: a step pairs only a value below the limit, even where limit + 1
// rounds to the limit (limits of 2^53 and more) or is NaN.
constexpr double kScanStartAboveLimit = 1.0;

// Whether the exchange improvement runs after a step that added a pair.
bool exchangeAfterStep(const MatchSettings& s, std::int32_t bestLevel) {
  if (s.searchDepth > 0) return bestLevel >= 1;
  if (s.searchDepth == 0) return s.greedyOnly != 1;
  return false;
}

// Whether any step can run the exchange improvement.
bool exchangeCanRun(const MatchSettings& s) { return s.searchDepth > 0 || (s.searchDepth == 0 && s.greedyOnly != 1); }

// The construction of the matching, one pair per step. The direct scan of a
// step (the cheapest pair of an unmatched row and an unmatched column, first
// in row-major order among equal costs) is read from the per-row minima; the
// path search and the exchange improvement keep what they need from step to
// step in the same way.
class Construction {
 public:
  Construction(std::span<const double> cost, std::size_t n1, std::size_t n2, const MatchSettings& s,
               std::span<std::int32_t> match1, std::span<std::int32_t> match2)
      : cost_(cost), n1_(n1), n2_(n2), s_(s), match1_(match1), match2_(match2), minima_(cost, n1, n2) {
    if (exchangeCanRun(s)) exchange_.emplace(cost, n1, n2, match1, match2, s.tolerance);
    if (s.searchDepth > 0) path_.emplace(cost, n1, n2, s, match1, match2, minima_);
  }

  void run() {
    if (!firstPair()) return;
    for (std::size_t step = 1; step < n1_ && step < n2_; ++step) {
      if (!nextPair(step)) return;
    }
  }

 private:
  void pair(std::size_t i, std::size_t j) {
    match1_[i] = static_cast<std::int32_t>(j);
    match2_[j] = static_cast<std::int32_t>(i);
    // The path search bounds its chains with the matched rows' minima.
    if (!path_) minima_.dropRow(i);
    minima_.takeColumn(j);
    if (path_) path_->columnMatched(j);
    if (exchange_) exchange_->pairAdded(i);
  }

  // Step 0: the cheapest pair of the whole table, first of equal minima,
  // scanning from cost[0][0]. A NaN there is never replaced, so no pair is
  // made; otherwise the rows' minima give the same cell.
  bool firstPair() {
    double best = cost_[0];
    if (std::isnan(best)) return false;
    std::size_t bestRow = 0, bestCol = 0;
    for (std::size_t i = 0; i < n1_; ++i)
      if (best > minima_.value(i)) {
        best = minima_.value(i);
        bestRow = i;
        bestCol = minima_.column(i);
      }
    if (!(s_.insertCost + s_.deleteCost > best)) return false;
    pair(bestRow, bestCol);
    return true;
  }

  // Step s >= 1: direct scan, path search, acceptance, exchange.
  bool nextPair(std::size_t step) {
    StepChoice choice;
    choice.best = s_.insertCost + s_.deleteCost + kScanStartAboveLimit;
    for (std::size_t i = 0; i < n1_; ++i)
      if (match1_[i] == kUnmatched && choice.best > minima_.value(i)) {
        choice.best = minima_.value(i);
        choice.row = i;
        choice.col = minima_.column(i);
      }
    if (path_) path_->run(step, choice);

    if (!(s_.insertCost + s_.deleteCost > choice.best)) return false;
    pair(choice.row, choice.col);
    if (exchangeAfterStep(s_, choice.level)) exchange_->improve();
    return true;
  }

  std::span<const double> cost_;
  std::size_t n1_, n2_;
  const MatchSettings& s_;
  std::span<std::int32_t> match1_, match2_;
  FreeMinima minima_;
  std::optional<Exchange> exchange_;
  std::optional<PathSearch> path_;
};

}  // namespace

double stdist(std::span<const double> points1, std::size_t n1, std::span<const double> points2, std::size_t n2,
              const CostModel& model, const MatchSettings& s, std::span<std::int32_t> match1,
              std::span<std::int32_t> match2) {
  std::fill_n(match1.begin(), n1, kUnmatched);
  std::fill_n(match2.begin(), n2, kUnmatched);
  const WorkVector<double> cost = costTable(points1, n1, points2, n2, model);

  if (n1 <= 1 || n2 <= 1) return smallPatternDistance(cost, n1, n2, s, match1, match2);
  Construction(cost, n1, n2, s, match1, match2).run();
  return matchingDistance(cost, n1, n2, match1, s);
}

}  // namespace pointproto::distance
