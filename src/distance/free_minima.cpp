/*
 * Finds each row's cheapest column in one full scan, then repairs only the rows whose column is
 * taken. The cost table is viewed, not copied, so it must outlive the object and keep its values.
 */
#include "distance/free_minima.h"

#include <algorithm>

namespace pointproto::distance {

FreeMinima::FreeMinima(std::span<const double> cost, std::size_t n1, std::size_t n2)
    : cost_(cost), n1_(n1), n2_(n2), freeColumns_(n2), value_(n1), column_(n1), tracked_(n1, 1) {
  for (std::size_t j = 0; j < n2; ++j) freeColumns_[j] = j;
  for (std::size_t i = 0; i < n1; ++i) {
    const double* row = cost_.data() + i * n2_;
    double best = std::numeric_limits<double>::infinity();
    std::size_t at = kNone;
    for (std::size_t j = 0; j < n2_; ++j)
      if (row[j] < best) {
        best = row[j];
        at = j;
      }
    value_[i] = best;
    column_[i] = at;
  }
}

void FreeMinima::takeColumn(std::size_t j) {
  // The column leaves the ascending free list before any rescan; otherwise a rescan would find it
  // again at the old minimum.
  const auto at = std::lower_bound(freeColumns_.begin(), freeColumns_.end(), j);
  if (at != freeColumns_.end() && *at == j) freeColumns_.erase(at);
  for (std::size_t i = 0; i < n1_; ++i)
    if (tracked_[i] && column_[i] == j) rescan(i, j);
}

void FreeMinima::rescan(std::size_t i, std::size_t taken) {
  const double* row = cost_.data() + i * n2_;
  // Every unmatched column before the taken one costs more than its value,
  // and none costs less: an equal cost after it is the new first minimum.
  const double previous = value_[i];
  // With row costs 3, 1, 1, taking column 1 moves the minimum to column 2 without a full scan.
  for (auto at = std::lower_bound(freeColumns_.begin(), freeColumns_.end(), taken); at != freeColumns_.end(); ++at)
    if (row[*at] == previous) {
      column_[i] = *at;
      return;
    }
  // No equal cost is left, so the new minimum is larger: taking column 2 as well gives 3 at column
  // 0.
  double best = std::numeric_limits<double>::infinity();
  std::size_t at = kNone;
  for (std::size_t j : freeColumns_)
    if (row[j] < best) {
      best = row[j];
      at = j;
    }
  value_[i] = best;
  column_[i] = at;
}

}  // namespace pointproto::distance
