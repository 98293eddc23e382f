#include "distance/exchange.h"

#include <algorithm>
#include <limits>

#include "distance/fix_matching.h"

namespace pointproto::distance {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
}  // namespace

Exchange::Exchange(std::span<const double> cost, std::size_t n1, std::size_t n2, std::span<std::int32_t> match1,
                   std::span<std::int32_t> match2, double tolerance)
    : cost_(cost), n2_(n2), match1_(match1), match2_(match2), tolerance_(tolerance), bound_(n1, kInf) {
  rows_.reserve(std::min(n1, n2));
}

void Exchange::reset(std::span<const double> cost, std::size_t n1, std::size_t n2, std::span<std::int32_t> match1,
                     std::span<std::int32_t> match2, bool touchedOnly) {
  cost_ = cost;
  n2_ = n2;
  match1_ = match1;
  match2_ = match2;
  rows_.clear();
  keepBounds_ = !touchedOnly;
  isTouched_.resize(n1, 0);
  // A row's bound is set when it is matched (pairAdded rescans it) before
  // anything reads it, so the entries need no value here.
  bound_.resize(n1);
}

std::size_t Exchange::positionOf(std::size_t row) const {
  return static_cast<std::size_t>(std::lower_bound(rows_.begin(), rows_.end(), row) - rows_.begin());
}

void Exchange::rescan(std::size_t at) {
  const std::size_t a = rows_[at];
  double low = kInf;
  for (std::size_t q = at + 1; q < rows_.size(); ++q) {
    const double d = delta(a, rows_[q]);
    if (d < low) low = d;
  }
  bound_[a] = low;
}

void Exchange::pairAdded(std::size_t row) {
  const std::size_t at = positionOf(row);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), row);
  if (!keepBounds_) return;
  for (std::size_t p = 0; p < at; ++p) lower(rows_[p], delta(rows_[p], row));
  rescan(at);
}

bool Exchange::step() {
  double bestDelta = 1.0;
  std::size_t bestA = kNone, bestB = kNone;
  for (std::size_t p = 0; p + 1 < rows_.size(); ++p) {
    const std::size_t a = rows_[p];
    if (!(bestDelta - tolerance_ > bound_[a])) continue;
    // The row may record a couple: scan it in order, as fixMatching does,
    // and keep its exact minimum as the new bound.
    double low = kInf;
    for (std::size_t q = p + 1; q < rows_.size(); ++q) {
      const std::size_t b = rows_[q];
      const double d = delta(a, b);
      if (bestDelta - tolerance_ > d) {
        bestDelta = d;
        bestA = a;
        bestB = b;
      }
      if (d < low) low = d;
    }
    bound_[a] = low;
  }
  if (!(bestDelta < 0.0)) return false;
  swapPartners(bestA, bestB);
  return true;
}

void Exchange::swapPartners(std::size_t bestA, std::size_t bestB) {
  distance::swapPartners(match1_, match2_, bestA, bestB);
  if (!keepBounds_) return;

  // Only the couples that involve bestA or bestB changed: lower the bounds of
  // the earlier rows by their new changes, and rescan the two rows.
  for (std::size_t p = 0; p < rows_.size(); ++p) {
    const std::size_t a = rows_[p];
    if (a >= bestB) break;
    if (a < bestA) lower(a, delta(a, bestA));
    if (a != bestA) lower(a, delta(a, bestB));
  }
  rescan(positionOf(bestA));
  rescan(positionOf(bestB));
}

void Exchange::improveAround(std::size_t row) {
  if (isTouched_.size() < bound_.size()) isTouched_.resize(bound_.size(), 0);  // built without reset
  auto touch = [&](std::size_t r) {
    if (isTouched_[r]) return;
    isTouched_[r] = 1;
    touched_.insert(std::upper_bound(touched_.begin(), touched_.end(), r), r);
  };
  touched_.clear();
  touch(row);
  for (;;) {
    double bestDelta = 1.0;
    std::size_t bestA = kNone, bestB = kNone;
    auto consider = [&](std::size_t a, std::size_t b) {
      const double d = delta(a, b);
      if (bestDelta > d) {
        bestDelta = d;
        bestA = a;
        bestB = b;
      }
    };
    // The couples (a, b), a < b, with a touched row, in scan order.
    for (std::size_t at = 0; at < rows_.size(); ++at) {
      const std::size_t a = rows_[at];
      if (isTouched_[a]) {
        for (std::size_t bt = at + 1; bt < rows_.size(); ++bt) consider(a, rows_[bt]);
      } else {
        for (auto it = std::upper_bound(touched_.begin(), touched_.end(), a); it != touched_.end(); ++it)
          consider(a, *it);
      }
    }
    if (!(bestDelta < 0.0)) break;
    swapPartners(bestA, bestB);
    touch(bestA);
    touch(bestB);
  }
  for (std::size_t r : touched_) isTouched_[r] = 0;
}

}  // namespace pointproto::distance
