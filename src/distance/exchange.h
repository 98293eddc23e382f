// The exchange improvement of a matching that grows pair by pair, run as a
// loop of exchange steps that each make the same swap as fixMatching would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"

namespace pointproto::distance {

// fixMatching scans every couple of matched rows (a, b), a < b, in order and
// records a couple when bestDelta - tolerance > delta(a, b). A row whose
// couples all have a change of at least bestDelta - tolerance records
// nothing, whatever their order. So every matched row keeps a lower bound of
// the changes of its couples with the later matched rows: a step scans a row
// only when the bound could be recorded and skips it otherwise, and the
// bounds are lowered where a new pair or a swap changes a couple.
class Exchange {
 public:
  Exchange(std::span<const double> cost, std::size_t n1, std::size_t n2, std::span<std::int32_t> match1,
           std::span<std::int32_t> match2, double tolerance);

  // Starts over on another row-major n1 x n2 table with nothing matched yet:
  // match1 (n1 entries) and match2 (n2 entries) view its matching vectors,
  // all kUnmatched. Keeps the tolerance. With `touchedOnly` the loops that
  // follow are improveAround's alone, and the bounds improve() needs are not
  // kept. Throws std::bad_alloc when storage for more rows cannot be had.
  void reset(std::span<const double> cost, std::size_t n1, std::size_t n2, std::span<std::int32_t> match1,
             std::span<std::int32_t> match2, bool touchedOnly);

  // Row `row` was just matched (match1 and match2 already hold the pair).
  void pairAdded(std::size_t row);

  // Exchange steps until one makes no swap.
  void improve() {
    while (step()) {
    }
  }

  // The same loop for a tolerance of exactly 0, after row `row` got its
  // pair, when no couple had a negative change before it (as after every
  // loop). A step then swaps the couple with the lowest negative change, the
  // first in scan order, and only couples of rows touched since (the new row
  // and the rows of each swap) can have one: a step scans only those couples,
  // O(matched rows x touched rows), where improve() may rescan every row
  // whose bound is below 1.
  void improveAround(std::size_t row);

 private:
  // One exchange step: the swap fixMatching makes, if any. Returns whether a
  // swap was made.
  bool step();

  // The change of the matched cost if rows a and b swap partners, computed as
  // fixMatching computes it.
  double delta(std::size_t a, std::size_t b) const {
    const auto ma = static_cast<std::size_t>(match1_[a]);
    const auto mb = static_cast<std::size_t>(match1_[b]);
    return (c(a, mb) + c(b, ma)) - (c(a, ma) + c(b, mb));
  }
  double c(std::size_t i, std::size_t j) const { return cost_[i * n2_ + j]; }
  void lower(std::size_t a, double d) {
    if (d < bound_[a]) bound_[a] = d;
  }
  // Rows a and b swap partners; the bounds follow.
  void swapPartners(std::size_t a, std::size_t b);
  // The exact minimum of row rows_[at]'s changes.
  void rescan(std::size_t at);
  std::size_t positionOf(std::size_t row) const;

  std::span<const double> cost_;
  std::size_t n2_;
  std::span<std::int32_t> match1_, match2_;
  double tolerance_;
  bool keepBounds_ = true;
  WorkVector<std::size_t> rows_;        // matched rows, ascending
  WorkVector<double> bound_;            // per row: at most the change of each couple with a later row
  WorkVector<std::size_t> touched_;     // improveAround: rows touched in this loop, ascending
  WorkVector<std::uint8_t> isTouched_;  // per row, during improveAround
};

}  // namespace pointproto::distance
