// The path search of one construction step: levels of relaxations that price
// giving an unmatched column to an unmatched row through a chain of
// re-assignments of matched points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"
#include "distance/free_minima.h"
#include "distance/stdist.h"

namespace pointproto::distance {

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
// of the level before (the cost row at level 1).
//
// Each relaxed row is computed in full and exactly that way, but with the
// loops turned round (matched column outside, column inside: the order in
// which one value sees its candidates is unchanged) so that a level streams
// over cost rows. With a tolerance of at least 0 and finite costs a row is
// skipped when a lower bound of every chain it could form shows that it can
// neither beat the best pair nor set the continue flag; its values are then
// worked out only if a later level needs them.
class PathSearch {
 public:
  // `minima` must keep tracking the matched rows: their cheapest unmatched
  // column bounds the chains that end in an unmatched column.
  PathSearch(std::span<const double> cost, std::size_t n1, std::size_t n2, const MatchSettings& settings,
             std::span<const std::int32_t> match1, std::span<const std::int32_t> match2,
             const FreeMinima& minima);

  // Column j was just matched.
  void columnMatched(std::size_t j);

  // Runs the levels of step `step` (at least 1), starting from the pair of
  // the direct scan, and updates `choice` as the levels find better pairs.
  void run(std::size_t step, StepChoice& choice);

 private:
  const double* costRow(std::size_t i) const { return cost_.data() + i * n2_; }
  void gather();
  void extendBounds(std::size_t level, bool needFlagBounds);
  bool mayMatter(std::size_t i, double best, bool flagOpen, double margin) const;
  // Computes row i's values at `level` into `out` (the path table row when a
  // later level may read it). Returns the row it used as the snapshot.
  const double* relaxRow(std::size_t i, std::size_t level, double* out);
  double* levelRow(std::size_t i, std::size_t level, bool keep);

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
  // Per matched column k: the least value, over chains of up to the current
  // level of re-assignments, that k's owner adds after leaving k, for chains
  // ending in an unmatched column (toFree_) and in a matched one (toMatched_).
  WorkVector<double> toFree_, toMatched_, hopFree_, hopMatched_, scratch_;

  // Per row.
  WorkVector<double> matchedMin_;  // smallest cost over the matched columns
  WorkVector<std::size_t> level_;  // level up to which the path table row is computed in this step
  WorkVector<double> path_;        // path table, only when a search can run two levels or more
  WorkVector<double> snap_, row_;
  WorkVector<std::uint8_t> flags_;
};

}  // namespace pointproto::distance
