// The path search of one construction step: levels of relaxations that price
// giving an unmatched column to an unmatched row through a chain of
// re-assignments of matched points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/unmatched.h"
#include "common/work_vector.h"
#include "distance/free_minima.h"
#include "distance/stdist.h"

namespace pointproto::distance {

// Least sums kept from step to step. Each of a set of rows r keeps
// least(r) = min over the matched columns k of cost(r)[k] + term[k] (every
// sum as one rounded addition), with the column that gives it. Between two
// steps a column is newly matched, the exchanges give a few columns new
// owners, and a few terms change; a row takes in the new and fallen terms at
// O(1) each, and is worked out again over all n2 columns only when its cost
// row changed or the term that gave its least rose. So the values stay the
// exact minima at a cost of O(rows) per changed term instead of O(rows n2)
// per step.
class LeastSums {
 public:
  void reset(std::size_t rows, std::size_t n2);

  // Takes the present terms of the matched columns, in ascending order with
  // their owners: termOf(t) is the term of matchedCols[t]. Columns not listed
  // keep +infinity.
  template <class TermOf>
  void takeTerms(std::span<const std::size_t> matchedCols, std::span<const std::size_t> owners, TermOf termOf) {
    fresh_.clear();
    for (std::size_t t = 0; t < matchedCols.size(); ++t) {
      const std::size_t k = matchedCols[t];
      const double term = termOf(t);
      if (owner_[k] != owners[t]) {
        owner_[k] = owners[t];
        ownerNew_[k] = 1;
        rose_[k] = 1;  // its old term may have been lower
        fresh_.push_back(k);
      } else if (term < term_[k]) {
        fresh_.push_back(k);
      } else if (term > term_[k]) {
        rose_[k] = 1;
      }
      term_[k] = term;
    }
  }

  // Whether column k got a new owner in the last takeTerms.
  bool ownerChanged(std::size_t k) const { return ownerNew_[k] != 0; }

  // Brings row r up to date against the present terms; `afresh` when its
  // cost row is not the one it was worked out on.
  void refresh(std::size_t r, const double* cost, bool afresh);

  // Ends the updates of one step.
  void finish(std::span<const std::size_t> matchedCols);

  double term(std::size_t k) const { return term_[k]; }
  double least(std::size_t r) const { return least_[r]; }

 private:
  std::size_t n2_ = 0;
  WorkVector<double> term_, least_;
  WorkVector<std::size_t> owner_, witness_, fresh_;
  WorkVector<std::uint8_t> rose_, ownerNew_;  // rose_ has an entry n2 for "no column", never set
};

// The pair a step proposes: the value it was priced at, its row and column,
// and the level that found it (0 for the direct scan).
struct StepChoice {
  double best = 0.0;
  std::size_t row = 0, col = 0;
  std::int32_t level = 0;
};

// Level L relaxes, for every unmatched row i and every column j, the value
// path[i][j] by the candidates (snap[i][k] - cost[owner][k]) + cost[owner][j]
// of the matched columns k in ascending order, recording a candidate when
// path[i][j] - tolerance > candidate; snap holds row i's values from the end
// of the level before (the cost row at level 1). A level only matters through
// the values that beat the best pair, those of matched columns that set the
// continue flag, and the values the next level starts from.
//
// With a tolerance of at least 0 and finite costs, recorded candidates only
// lower a value, so a value ends relaxed below a threshold only if some
// candidate is below it. A row is therefore
//  - screened: a lower bound of every chain of up to L re-assignments that
//    starts in it (up to a margin for rounding) shows whether it could beat
//    the best pair or set the flag; most rows stop here;
//  - otherwise evaluated cell by cell: the matched columns whose candidates
//    can reach the threshold for some column (their owners' cheapest
//    unmatched or matched column shows it) mark the columns they reach, and
//    only the marked values are relaxed, each with all its candidates in
//    order, exactly as the level would (with a tolerance of 0, where a value
//    is the least of its candidates, only by those that can reach it).
// The screens of levels 1 and 2 are least sums kept from step to step (see
// LeastSums), so a row is screened in O(1); deeper levels sort their bounds
// and walk them. At level 2 as the last level (a search of depth 2) an
// evaluated row works out only the level-1 values its chains can need;
// values a deeper level starts from are worked out in full, row by row, when
// it first needs them. Without those conditions every row is relaxed in full.
//
// Cost per step at depth 2: O(n1 + n2) for the bookkeeping, O(free rows) per
// changed term for the kept sums (a step changes a few: the new column, the
// columns an exchange moves, the owners whose cheapest unmatched column was
// taken), and per evaluated row O(m) times the columns that can reach.
// Full rows run with the loops turned round (matched column outside, column
// inside: the order in which one value sees its candidates is unchanged), so
// they stream over cost rows.
class PathSearch {
 public:
  // `minima` must keep tracking the matched rows: their cheapest unmatched
  // column bounds the chains that end in an unmatched column.
  PathSearch(std::span<const double> cost, std::size_t n1, std::size_t n2, const MatchSettings& settings,
             std::span<const std::int32_t> match1, std::span<const std::int32_t> match2, const FreeMinima& minima);

  // Column j was just matched.
  void columnMatched(std::size_t j);

  // Runs the levels of step `step` (at least 1), starting from the pair of
  // the direct scan, and updates `choice` as the levels find better pairs.
  void run(std::size_t step, StepChoice& choice);

 private:
  const double* costRow(std::size_t i) const { return cost_.data() + i * n2_; }
  bool colMatched(std::size_t j) const { return match2_[j] != kUnmatched; }
  void gather();
  void extendBounds(std::size_t level, bool needFlagBounds);
  void updateSecondHop();
  void updateScreen(LeastSums& screen);
  void sortBounds(bool needFreeBounds, bool needFlagBounds, double reachFree, double reachMatched);
  bool screen(std::size_t i, const WorkVector<std::size_t>& order, const WorkVector<double>& key, double threshold,
              double margin) const;
  // Row i's values at the end of level - 1: the cost row, or its path table
  // row, computed in full where it is not yet.
  const double* startRow(std::size_t i, std::size_t level);
  // Row i's values at `level`, in full, into `out`. Returns the snapshot used.
  const double* relaxRow(std::size_t i, std::size_t level, double* out);
  void evaluateCells(std::size_t i, std::size_t level, const double* snap, bool forBest, bool forFlag,
                     StepChoice& choice, bool& goOn);
  void evaluateSecondLevel(std::size_t i, double margin, StepChoice& choice);
  void relaxFullRow(std::size_t i, std::size_t level, bool last, StepChoice& choice, bool& goOn);

  std::span<const double> cost_;
  std::size_t n1_, n2_;
  const MatchSettings& s_;
  std::span<const std::int32_t> match1_, match2_;
  const FreeMinima& minima_;
  bool pruning_ = false;
  bool flagged_ = false;  // a negative tolerance can record a candidate without lowering the value
  double scale_ = 0.0;    // the largest cost magnitude

  // Per step.
  WorkVector<std::size_t> freeRows_, matchedCols_, owner_;
  WorkVector<double> ownCost_;  // cost[owner][k] of each matched column k
  // The cheapest unmatched and matched costs of each matched column's owner.
  WorkVector<double> ownerFree_, ownerMatched_;
  bool deeper_ = false;  // this step's search can run a third level
  // Per matched column k: the least value, over chains of up to the current
  // level of re-assignments, that k's owner adds after leaving k, for chains
  // ending in an unmatched column (toFree_) and in a matched one (toMatched_);
  // the same less cost[owner][k] as sort keys, and the columns in key order.
  WorkVector<double> toFree_, toMatched_, hopFree_, hopMatched_, scratch_;
  WorkVector<double> keyFree_, keyMatched_;
  WorkVector<std::size_t> orderFree_, orderMatched_;

  // Kept from step to step for the chains that end in an unmatched column.
  // The gain of matched column k is (cheapest unmatched cost of its owner)
  // - cost[owner][k]; a chain of one re-assignment that starts with row i
  // taking k costs at least cost[i][k] + gain[k].
  //  - secondHop_: per column k, rows indexed by column, least over k' of
  //    cost[owner of k][k'] + gain[k']: what k's owner adds, at least, after
  //    leaving k on a chain of two re-assignments;
  //  - firstScreen_: per row i, least over k of cost[i][k] + gain[k];
  //  - secondScreen_: per row i, least over k of cost[i][k] + (min(cheapest
  //    unmatched cost of k's owner, secondHop[k]) - cost[owner][k]);
  //  - flagScreen_: per row i, least over k of cost[i][k] + (cheapest matched
  //    cost of k's owner - cost[owner][k]), for the chains of level 1 that end
  //    in a matched column.
  LeastSums secondHop_, firstScreen_, secondScreen_, flagScreen_;
  // With a positive tolerance: per column, the least cost over the matched
  // rows (rows join as they get matched, exchanges keep the set).
  WorkVector<double> matchedRowMin_;
  WorkVector<std::uint8_t> rowFolded_;

  // Per row.
  WorkVector<double> matchedMin_;  // smallest cost over the matched columns
  WorkVector<std::size_t> level_;  // level up to which the path table row is computed in this step
  WorkVector<double> path_;        // path table, only when a search can run three levels or more, or two unscreened
  WorkVector<double> snap_, row_, rowTerm_, secondTerm_, lowTerm_, threshold_;
  WorkVector<std::uint8_t> needed_;
  WorkVector<std::size_t> reaching_;
  WorkVector<std::uint8_t> flags_, marks_;
};

}  // namespace pointproto::distance
