// Per row, the cheapest column that is still unmatched, kept up to date as
// columns get matched. It replaces the scan of every unmatched row against
// every column that a construction step would otherwise make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "common/work_vector.h"

namespace pointproto::distance {

class FreeMinima {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // All n2 columns start unmatched and every row is tracked.
  FreeMinima(std::span<const double> cost, std::size_t n1, std::size_t n2);

  // The smallest cost of row i over the unmatched columns, NaN never counted
  // (+infinity when there is none), and its column: the first of equal minima,
  // kNone when no cost is below +infinity.
  double value(std::size_t i) const { return value_[i]; }
  std::size_t column(std::size_t i) const { return column_[i]; }

  // Column j is matched from now on: the tracked rows whose minimum it held
  // look for their new one. The others keep theirs, since removing a column
  // that was not their first minimum changes neither the value nor the index.
  void takeColumn(std::size_t j);

  // Row i needs no minimum any more.
  void dropRow(std::size_t i) { tracked_[i] = 0; }

 private:
  // Row i's minimum after its column `taken` was matched.
  void rescan(std::size_t i, std::size_t taken);

  std::span<const double> cost_;
  std::size_t n1_, n2_;
  WorkVector<std::size_t> freeColumns_;  // ascending
  WorkVector<double> value_;
  WorkVector<std::size_t> column_;
  WorkVector<std::uint8_t> tracked_;
};

}  // namespace pointproto::distance
