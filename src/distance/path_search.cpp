#include "distance/path_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/boundary.h"
#include "common/unmatched.h"

namespace pointproto::distance {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kNoOwner = std::numeric_limits<std::size_t>::max();

// The screens compare sums of costs with thresholds, so they are kept to
// costs of at most this magnitude: a chain of L re-assignments adds 2L + 1
// costs, and L < 2^31 (one level per pair made), so every partial sum stays
// below 2^32 * 1e290 < 1e300 and the margins below stay far from overflow.
constexpr double kLargestScreenedCost = 1e290;

// The screens' margin for rounding at level L, relative to the largest cost
// magnitude `scale`. A chain value and the bound it is screened by add the
// same 2L + 1 costs in different orders, in 2L roundings each of at most
// 2^-53 times a partial sum of at most (2L + 1) scale; so they differ by at
// most 2 * 2L * (2L + 1) * 2^-53 * scale = (8L^2 + 4L) 2^-53 scale, less than
// half of (L + 1)^2 2^-49 scale = 16 (L + 1)^2 2^-53 scale. The other half
// keeps the final subtraction of the threshold from rounding up to it.
constexpr double kMarginPerSquaredLevel = 0x1p-49;

double screenMargin(double scale, std::size_t level) {
  const auto above = static_cast<double>(level + 1);
  return scale * (above * above) * kMarginPerSquaredLevel;
}

// One matched column's candidates for a whole row: out[j] takes base + from[j]
// when out[j] - tolerance > base + from[j].
void relaxBy(double* out, const double* from, double base, double tolerance, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    const double cand = base + from[j];
    const double cur = out[j];
    out[j] = cur - tolerance > cand ? cand : cur;
  }
}

// The same, marking each recorded candidate.
void relaxByMarked(double* out, std::uint8_t* marks, const double* from, double base, double tolerance, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    const double cand = base + from[j];
    if (out[j] - tolerance > cand) {
      out[j] = cand;
      marks[j] = 1;
    }
  }
}

// Marks the columns j whose candidate base + from[j] is below threshold[j].
void markBelow(std::uint8_t* marks, const double* from, double base, const double* threshold, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) marks[j] |= static_cast<std::uint8_t>(base + from[j] < threshold[j]);
}

// The smallest row[j] + term[j] (both finite or +infinity), in four lanes.
double rowMinimumPlus(const double* row, const double* term, std::size_t n) {
  double low[4] = {kInf, kInf, kInf, kInf};
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4)
    for (std::size_t l = 0; l < 4; ++l) {
      const double v = row[j + l] + term[j + l];
      low[l] = v < low[l] ? v : low[l];
    }
  for (; j < n; ++j) {
    const double v = row[j] + term[j];
    low[0] = v < low[0] ? v : low[0];
  }
  return std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
}

}  // namespace

PathSearch::PathSearch(std::span<const double> cost, std::size_t n1, std::size_t n2, const MatchSettings& settings,
                       std::span<const std::int32_t> match1, std::span<const std::int32_t> match2,
                       const FreeMinima& minima)
    : cost_(cost), n1_(n1), n2_(n2), s_(settings), match1_(match1), match2_(match2), minima_(minima) {
  // With a tolerance of at least 0 a recorded candidate is always below the
  // value it replaces, so a value is relaxed exactly when it ends below its
  // snapshot; a negative tolerance needs marks.
  flagged_ = settings.tolerance < 0.0;
  bool finite = true;
  for (double v : cost) {
    if (!std::isfinite(v)) {
      finite = false;
      break;
    }
    scale_ = std::max(scale_, std::fabs(v));
  }
  // The screening bounds are sums of a few costs with a margin for rounding;
  // they need finite costs far from overflow, and values that only fall.
  pruning_ = finite && settings.tolerance >= 0.0 && scale_ <= kLargestScreenedCost;

  snap_.resize(n2);
  row_.resize(n2);
  if (flagged_) flags_.resize(n2);
  if (pruning_) {
    firstScreen_.reset(n1, n2);
    matchedMin_.assign(n1, kInf);
    marks_.resize(n2);
    threshold_.resize(n2);
  }
  if (settings.searchDepth >= 2) {
    // Screened, a search of depth 2 works out the level-1 values it needs
    // as it goes; only deeper levels, and the unscreened search, keep rows.
    if (settings.searchDepth >= 3 || !pruning_) path_.resize(checkedProduct(n1, n2));
    level_.resize(n1);
    if (pruning_) {
      secondHop_.reset(n2, n2);
      secondScreen_.reset(n1, n2);
      flagScreen_.reset(n1, n2);
      if (settings.tolerance > 0.0) {
        rowFolded_.assign(n1, 0);
        matchedRowMin_.assign(n2, kInf);
      }
    }
  }
  freeRows_.reserve(n1);
  const std::size_t pairs = std::min(n1, n2);
  matchedCols_.reserve(pairs);
  owner_.reserve(pairs);
  ownCost_.reserve(pairs);
}

void PathSearch::columnMatched(std::size_t j) {
  for (std::size_t i = 0; i < matchedMin_.size(); ++i) {
    const double v = cost_[i * n2_ + j];
    if (v < matchedMin_[i]) matchedMin_[i] = v;
  }
}

void PathSearch::gather() {
  if (!rowFolded_.empty())
    for (std::size_t i = 0; i < n1_; ++i)
      if (match1_[i] != kUnmatched && !rowFolded_[i]) {
        rowFolded_[i] = 1;
        const double* row = costRow(i);
        for (std::size_t j = 0; j < n2_; ++j) matchedRowMin_[j] = std::min(matchedRowMin_[j], row[j]);
      }
  freeRows_.clear();
  for (std::size_t i = 0; i < n1_; ++i)
    if (match1_[i] == kUnmatched) freeRows_.push_back(i);
  matchedCols_.clear();
  owner_.clear();
  ownCost_.clear();
  for (std::size_t k = 0; k < n2_; ++k) {
    if (!colMatched(k)) continue;
    const auto owner = static_cast<std::size_t>(match2_[k]);
    matchedCols_.push_back(k);
    owner_.push_back(owner);
    ownCost_.push_back(costRow(owner)[k]);
  }
  if (!pruning_) return;
  const std::size_t m = matchedCols_.size();
  ownerFree_.resize(m);
  ownerMatched_.resize(m);
  for (std::size_t t = 0; t < m; ++t) {
    ownerFree_[t] = minima_.value(owner_[t]);
    ownerMatched_[t] = matchedMin_[owner_[t]];
  }
}

// From the bounds of chains with up to level - 1 re-assignments to those with
// up to `level`: the owner of column k may move on to any matched column k'
// (paying cost[owner][k'] and freeing k' from its own owner) before the
// chain goes on. Only a bound is needed, so the minimum over k' is taken over
// whole cost rows against a per-column term (+infinity at unmatched columns),
// in whatever order streams best.
void PathSearch::extendBounds(std::size_t level, bool needFlagBounds) {
  const std::size_t m = matchedCols_.size();
  if (level == 2) {
    // The bounds of chains that end in an unmatched column are kept from
    // step to step; those of chains that end in a matched one are not.
    updateSecondHop();
    if (!deeper_) return;  // no level 3: the screen of level 2 is all it takes
    for (std::size_t t = 0; t < m; ++t) {
      const double next = secondHop_.least(matchedCols_[t]);
      hopFree_[t] = next;
      if (next < toFree_[t]) toFree_[t] = next;
    }
    if (!needFlagBounds) return;
  }
  scratch_.assign(n2_ + m, kInf);
  double* after = scratch_.data();
  double* next = scratch_.data() + n2_;
  auto extend = [&](WorkVector<double>& hop, WorkVector<double>& best) {
    for (std::size_t t = 0; t < m; ++t) after[matchedCols_[t]] = hop[t] - ownCost_[t];
    for (std::size_t t = 0; t < m; ++t) next[t] = rowMinimumPlus(costRow(owner_[t]), after, n2_);
    for (std::size_t t = 0; t < m; ++t) {
      hop[t] = next[t];
      if (next[t] < best[t]) best[t] = next[t];
    }
  };
  if (level > 2) extend(hopFree_, toFree_);
  if (needFlagBounds) extend(hopMatched_, toMatched_);
}

void LeastSums::reset(std::size_t rows, std::size_t n2) {
  n2_ = n2;
  term_.assign(n2, kInf);
  least_.assign(rows, kInf);
  owner_.assign(n2, kNoOwner);
  witness_.assign(rows, n2);
  rose_.assign(n2 + 1, 0);
  ownerNew_.assign(n2, 0);
  fresh_.reserve(n2);
}

void LeastSums::refresh(std::size_t r, const double* cost, bool afresh) {
  if (afresh || rose_[witness_[r]]) {
    double low = kInf;
    std::size_t at = n2_;
    for (std::size_t j = 0; j < n2_; ++j) {
      const double v = cost[j] + term_[j];
      if (v < low) {
        low = v;
        at = j;
      }
    }
    least_[r] = low;
    witness_[r] = at;
    return;
  }
  for (std::size_t k : fresh_) {
    const double v = cost[k] + term_[k];
    if (v < least_[r]) {
      least_[r] = v;
      witness_[r] = k;
    }
  }
}

void LeastSums::finish(std::span<const std::size_t> matchedCols) {
  for (std::size_t k : matchedCols) rose_[k] = ownerNew_[k] = 0;
}

void PathSearch::updateSecondHop() {
  secondHop_.takeTerms(matchedCols_, owner_, [&](std::size_t t) { return ownerFree_[t] - ownCost_[t]; });
  for (std::size_t t = 0; t < matchedCols_.size(); ++t) {
    const std::size_t k = matchedCols_[t];
    secondHop_.refresh(k, costRow(owner_[t]), secondHop_.ownerChanged(k));
  }
  secondHop_.finish(matchedCols_);
}

// The screen of the free rows at level 1 (terms: the gains) or level 2
// (terms: the two-re-assignment bounds less the own costs).
void PathSearch::updateScreen(LeastSums& screen) {
  if (&screen == &firstScreen_)
    screen.takeTerms(matchedCols_, owner_, [&](std::size_t t) { return ownerFree_[t] - ownCost_[t]; });
  else if (&screen == &flagScreen_)
    screen.takeTerms(matchedCols_, owner_, [&](std::size_t t) { return ownerMatched_[t] - ownCost_[t]; });
  else
    screen.takeTerms(matchedCols_, owner_, [&](std::size_t t) {
      return std::min(ownerFree_[t], secondHop_.least(matchedCols_[t])) - ownCost_[t];
    });
  for (std::size_t i : freeRows_) screen.refresh(i, costRow(i), false);
  screen.finish(matchedCols_);
}

// Sort keys: a chain that starts with row i taking matched column k is bound
// from below by cost[i][k] + key[k]. A screen only reaches keys below
// `reach` (the threshold less the smallest matched cost of any unmatched
// row, plus the margin), so only those are kept, in key order.
void PathSearch::sortBounds(bool needFreeBounds, bool needFlagBounds, double reachFree, double reachMatched) {
  const std::size_t m = matchedCols_.size();
  auto sortBy = [&](const WorkVector<double>& bound, WorkVector<double>& key, WorkVector<std::size_t>& order,
                    double reach) {
    key.resize(m);
    order.resize(m);
    for (std::size_t t = 0; t < m; ++t) {
      key[t] = bound[t] - ownCost_[t];
      order[t] = t;
    }
    const auto reached = std::partition(order.begin(), order.end(), [&](std::size_t t) { return !(key[t] >= reach); });
    std::sort(order.begin(), reached, [&](std::size_t x, std::size_t y) { return key[x] < key[y]; });
    order.erase(reached, order.end());
  };
  if (needFreeBounds) sortBy(toFree_, keyFree_, orderFree_, reachFree);
  if (needFlagBounds) sortBy(toMatched_, keyMatched_, orderMatched_, reachMatched);
}

// Whether some chain of row i may come below `threshold`: a value the level
// computes is the cost of a chain of at most `level` re-assignments starting
// with row i taking a matched column k, up to the rounding of its sums, and
// the margin covers that rounding for both the chains and the bounds. The
// columns are taken in key order, so the scan stops as soon as even row i's
// cheapest matched column cannot bring the key below the threshold.
bool PathSearch::screen(std::size_t i, const WorkVector<std::size_t>& order, const WorkVector<double>& key,
                        double threshold, double margin) const {
  const double* row = costRow(i);
  const double low = matchedMin_[i];
  for (std::size_t t : order) {
    if ((low + key[t]) - threshold >= margin) return false;
    if ((row[matchedCols_[t]] + key[t]) - threshold < margin) return true;
  }
  return false;
}

const double* PathSearch::startRow(std::size_t i, std::size_t level) {
  if (level == 1) return costRow(i);
  double* previous = path_.data() + i * n2_;
  while (level_[i] + 1 < level) {
    relaxRow(i, level_[i] + 1, previous);
    ++level_[i];
  }
  return previous;
}

const double* PathSearch::relaxRow(std::size_t i, std::size_t level, double* out) {
  const double* start = startRow(i, level);
  // The snapshot must not move while `out` is relaxed, and `out` may be the
  // path table row it comes from.
  const double* snap = start;
  if (level > 1) {
    std::copy_n(start, n2_, snap_.data());
    snap = snap_.data();
  }
  if (out != start) std::copy_n(start, n2_, out);
  const double tolerance = s_.tolerance;
  if (flagged_) std::fill(flags_.begin(), flags_.end(), std::uint8_t{0});
  for (std::size_t t = 0; t < matchedCols_.size(); ++t) {
    const double base = snap[matchedCols_[t]] - ownCost_[t];
    const double* from = costRow(owner_[t]);
    if (flagged_) relaxByMarked(out, flags_.data(), from, base, tolerance, n2_);
    else relaxBy(out, from, base, tolerance, n2_);
  }
  return snap;
}

void PathSearch::relaxFullRow(std::size_t i, std::size_t level, bool last, StepChoice& choice, bool& goOn) {
  double* out = last ? row_.data() : path_.data() + i * n2_;
  const double* snap = relaxRow(i, level, out);
  if (!last) level_[i] = level;
  const double tolerance = s_.tolerance;
  for (std::size_t j = 0; j < n2_; ++j) {
    const bool relaxed = flagged_ ? flags_[j] != 0 : out[j] < snap[j];
    if (!relaxed) continue;
    if (colMatched(j)) {
      if (choice.best > out[j]) goOn = true;
    } else if (out[j] < choice.best - tolerance) {
      choice.best = out[j];
      choice.row = i;
      choice.col = j;
      choice.level = static_cast<std::int32_t>(level);
    }
  }
}

// The cells of row i that may beat the best pair (forBest) or set the
// continue flag (forFlag), relaxed exactly. A candidate of matched column k
// for column j is at least its value for k's owner's cheapest unmatched
// (matched) column, so a column is marked when some candidate of it is below
// the threshold; every other value ends at or above the threshold, and the
// best pair only falls while the row is scanned.
void PathSearch::evaluateCells(std::size_t i, std::size_t level, const double* snap, bool forBest, bool forFlag,
                               StepChoice& choice, bool& goOn) {
  const double tolerance = s_.tolerance;
  const double beatBest = forBest ? choice.best - tolerance : -kInf;
  const double beatFlag = forFlag ? choice.best : -kInf;
  const std::size_t m = matchedCols_.size();
  rowTerm_.resize(m);
  reaching_.clear();
  for (std::size_t t = 0; t < m; ++t) {
    const double base = snap[matchedCols_[t]] - ownCost_[t];
    rowTerm_[t] = base;
    if (base + ownerFree_[t] < beatBest || base + ownerMatched_[t] < beatFlag) reaching_.push_back(t);
  }
  if (reaching_.empty()) return;

  if (!forBest && tolerance == 0.0) {
    // Only the flag is asked for, and the best pair stays as it is while the
    // row is scanned. With a tolerance of 0 the value of a matched column j
    // is the least of its snapshot and its candidates, so j sets the flag
    // exactly when some candidate is below both its snapshot and the best
    // pair; one such candidate settles the row.
    for (std::size_t t : reaching_) {
      const double base = rowTerm_[t];
      const double* from = costRow(owner_[t]);
      for (std::size_t j : matchedCols_) {
        const double cand = base + from[j];
        if (cand < snap[j] && cand < beatFlag) {
          goOn = true;
          return;
        }
      }
    }
    return;
  }

  for (std::size_t j = 0; j < n2_; ++j) threshold_[j] = colMatched(j) ? beatFlag : beatBest;
  for (std::size_t t : reaching_) markBelow(marks_.data(), costRow(owner_[t]), rowTerm_[t], threshold_.data(), n2_);

  // With a tolerance of 0 a value is the least of its snapshot and its
  // candidates, and the candidates of the columns that do not reach stay at
  // or above the threshold: the least of the others decides alone.
  const bool reachingOnly = tolerance == 0.0;
  for (std::size_t j = 0; j < n2_; ++j) {
    if (!marks_[j]) continue;
    marks_[j] = 0;
    double value = snap[j];
    const std::size_t count = reachingOnly ? reaching_.size() : m;
    for (std::size_t at = 0; at < count; ++at) {
      const std::size_t t = reachingOnly ? reaching_[at] : at;
      const double cand = rowTerm_[t] + cost_[owner_[t] * n2_ + j];
      if (value - tolerance > cand) value = cand;
    }
    if (!(value < snap[j])) continue;
    if (colMatched(j)) {
      if (choice.best > value) goOn = true;
    } else if (value < choice.best - tolerance) {
      choice.best = value;
      choice.row = i;
      choice.col = j;
      choice.level = static_cast<std::int32_t>(level);
    }
  }
}

// Level 2 as the last level, for a row that passed the screen: the same
// records as evaluateCells on the row's level-1 values, without working
// those values out for the whole row. A value can only be recorded when it
// is one of its candidates below the threshold, so only the matched columns
// k whose level-1 value can bring a chain below the threshold need that
// value exactly:
//  - k itself is cheap enough (cost[i][k] + gain[k] reaches the threshold),
//    or
//  - a level-1 candidate through some k' is: then k' passes its own bound
//    (cost[i][k'] - cost[owner'][k']) + secondHop[k'], and k is found on the
//    cost row of k''s owner.
// Each value needed is relaxed in full over every candidate in order, as the
// level before does, so it is exact; the rest only had to be bounded. The
// bounds hold for any tolerance of at least 0, since a relaxed value is
// never below the least of its candidates.
void PathSearch::evaluateSecondLevel(std::size_t i, double margin, StepChoice& choice) {
  const double tolerance = s_.tolerance;
  const double threshold = choice.best - tolerance;
  const double* row = costRow(i);
  const std::size_t m = matchedCols_.size();
  rowTerm_.resize(m);
  secondTerm_.resize(m);
  needed_.assign(m, 0);
  for (std::size_t t = 0; t < m; ++t) {
    const std::size_t k = matchedCols_[t];
    rowTerm_[t] = row[k] - ownCost_[t];
    if ((row[k] + secondHop_.term(k)) - threshold < margin) needed_[t] = 1;
  }
  for (std::size_t u = 0; u < m; ++u) {
    const double base = rowTerm_[u];
    if (!((base + secondHop_.least(matchedCols_[u])) - threshold < margin)) continue;
    const double* via = costRow(owner_[u]);
    for (std::size_t t = 0; t < m; ++t) {
      const std::size_t k = matchedCols_[t];
      if (((base + via[k]) + secondHop_.term(k)) - threshold < margin) needed_[t] = 1;
    }
  }
  // The level-1 value at column j: cost[i][j] relaxed by every candidate.
  auto firstLevel = [&](std::size_t j) {
    double value = row[j];
    for (std::size_t u = 0; u < m; ++u) {
      const double cand = rowTerm_[u] + cost_[owner_[u] * n2_ + j];
      if (value - tolerance > cand) value = cand;
    }
    return value;
  };
  reaching_.clear();
  for (std::size_t t = 0; t < m; ++t) {
    if (!needed_[t]) continue;
    const double base = firstLevel(matchedCols_[t]) - ownCost_[t];
    secondTerm_[t] = base;
    if (base + ownerFree_[t] < threshold) reaching_.push_back(t);
  }
  if (reaching_.empty()) return;

  // With a tolerance of 0 a relaxed value is the least of its snapshot and
  // its candidates (no value is -0, so the least is one bit pattern), and the
  // candidates below the threshold decide it alone.
  // With a positive tolerance the order of the candidates matters, and a
  // candidate that cannot reach the threshold may still be recorded first.
  // But a value never goes above its snapshot `start`, so a candidate at or
  // above start - tolerance is never recorded; a lower bound of each
  // level-1 value (the cost itself, or the least level-1 term plus the
  // column's least cost over the matched rows) shows most of them, and the
  // others get their level-1 value worked out exactly, once.
  const bool ordered = tolerance != 0.0;
  if (ordered) {
    double leastTerm = kInf;
    for (std::size_t u = 0; u < m; ++u) leastTerm = std::min(leastTerm, rowTerm_[u]);
    lowTerm_.resize(m);
    for (std::size_t t = 0; t < m; ++t) {
      const std::size_t k = matchedCols_[t];
      lowTerm_[t] = std::min(row[k], leastTerm + matchedRowMin_[k]) - ownCost_[t];
    }
  }

  for (std::size_t j = 0; j < n2_; ++j) threshold_[j] = colMatched(j) ? -kInf : threshold;
  for (std::size_t t : reaching_) markBelow(marks_.data(), costRow(owner_[t]), secondTerm_[t], threshold_.data(), n2_);
  for (std::size_t j = 0; j < n2_; ++j) {
    if (!marks_[j]) continue;
    marks_[j] = 0;
    const double start = firstLevel(j);
    double value = start;
    if (!ordered) {
      for (std::size_t t : reaching_) {
        const double cand = secondTerm_[t] + cost_[owner_[t] * n2_ + j];
        if (value - tolerance > cand) value = cand;
      }
    } else {
      const double never = start - tolerance;
      for (std::size_t t = 0; t < m; ++t) {
        const double via = cost_[owner_[t] * n2_ + j];
        if (!(lowTerm_[t] + via < never)) continue;
        if (!needed_[t]) {
          secondTerm_[t] = firstLevel(matchedCols_[t]) - ownCost_[t];
          needed_[t] = 1;
        }
        const double cand = secondTerm_[t] + via;
        if (value - tolerance > cand) value = cand;
      }
    }
    if (value < start && value < choice.best - tolerance) {
      choice.best = value;
      choice.row = i;
      choice.col = j;
      choice.level = 2;
    }
  }
}

void PathSearch::run(std::size_t step, StepChoice& choice) {
  gather();
  const std::size_t levels = std::min(static_cast<std::size_t>(s_.searchDepth), step);
  if (!level_.empty())
    for (std::size_t i : freeRows_) level_[i] = 0;
  const std::size_t m = matchedCols_.size();
  deeper_ = levels >= 3;
  if (pruning_ && deeper_) {
    toFree_.resize(m);
    hopFree_.resize(m);
    toMatched_.resize(m);
    hopMatched_.resize(m);
    for (std::size_t t = 0; t < m; ++t) {
      toFree_[t] = hopFree_[t] = ownerFree_[t];
      toMatched_[t] = hopMatched_[t] = ownerMatched_[t];
    }
  }

  bool goOn = true;
  for (std::size_t level = 1; goOn && level <= levels; ++level) {
    const bool last = level == levels;
    goOn = false;
    const double margin = screenMargin(scale_, level);
    if (pruning_) {
      if (level >= 2) extendBounds(level, !last);
      if (level <= 2) updateScreen(level == 1 ? firstScreen_ : secondScreen_);
      if (level == 1 && !last) updateScreen(flagScreen_);
      double low = kInf;
      for (std::size_t i : freeRows_) low = std::min(low, matchedMin_[i]);
      // best only falls during the level, so its value now bounds every screen.
      sortBounds(level > 2, level > 1 && !last, ((choice.best - s_.tolerance) - low) + 2.0 * margin,
                 (choice.best - low) + 2.0 * margin);
    }
    const LeastSums* kept = level == 1 ? &firstScreen_ : level == 2 ? &secondScreen_ : nullptr;
    const LeastSums* keptFlag = level == 1 && !last ? &flagScreen_ : nullptr;
    for (std::size_t i : freeRows_) {
      if (!pruning_) {
        relaxFullRow(i, level, last, choice, goOn);
        continue;
      }
      const bool forBest = kept ? (kept->least(i) - (choice.best - s_.tolerance)) < margin
                                : screen(i, orderFree_, keyFree_, choice.best - s_.tolerance, margin);
      const bool forFlag = !last && !goOn &&
                           (keptFlag ? (keptFlag->least(i) - choice.best) < margin
                                     : screen(i, orderMatched_, keyMatched_, choice.best, margin));
      if (!forBest && !forFlag) continue;
      if (level == 2 && last) {
        evaluateSecondLevel(i, margin, choice);
        continue;
      }
      evaluateCells(i, level, startRow(i, level), forBest, forFlag, choice, goOn);
    }
  }
}

}  // namespace pointproto::distance
