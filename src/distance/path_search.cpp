#include "distance/path_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/boundary.h"

namespace pointproto::distance {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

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
void relaxByMarked(double* out, std::uint8_t* marks, const double* from, double base, double tolerance,
                   std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    const double cand = base + from[j];
    if (out[j] - tolerance > cand) {
      out[j] = cand;
      marks[j] = 1;
    }
  }
}

}  // namespace

PathSearch::PathSearch(std::span<const double> cost, std::size_t n1, std::size_t n2,
                       const MatchSettings& settings, std::span<const std::int32_t> match1,
                       std::span<const std::int32_t> match2, const FreeMinima& minima)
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
  // The bounds below are sums of a few costs with a margin for rounding;
  // they need finite costs far from overflow, and values that only fall.
  pruning_ = finite && settings.tolerance >= 0.0 && scale_ <= 1e290;

  snap_.resize(n2);
  row_.resize(n2);
  if (flagged_) flags_.resize(n2);
  if (settings.searchDepth >= 2) {
    path_.resize(checkedProduct(n1, n2));
    level_.resize(n1);
    matchedMin_.assign(n1, kInf);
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
  freeRows_.clear();
  for (std::size_t i = 0; i < n1_; ++i)
    if (match1_[i] == -1) freeRows_.push_back(i);
  matchedCols_.clear();
  owner_.clear();
  ownCost_.clear();
  for (std::size_t k = 0; k < n2_; ++k) {
    if (match2_[k] == -1) continue;
    const auto owner = static_cast<std::size_t>(match2_[k]);
    matchedCols_.push_back(k);
    owner_.push_back(owner);
    ownCost_.push_back(costRow(owner)[k]);
  }
}

// From the bounds of chains with up to level - 1 re-assignments to those with
// up to `level`: the owner of column k may move on to any matched column k'
// (paying cost[owner][k'] and freeing k' from its own owner) before the
// chain goes on.
void PathSearch::extendBounds(std::size_t /*level*/, bool needFlagBounds) {
  const std::size_t m = matchedCols_.size();
  auto extend = [&](WorkVector<double>& hop, WorkVector<double>& best) {
    scratch_.resize(2 * m);
    double* after = scratch_.data();
    double* next = scratch_.data() + m;
    for (std::size_t t = 0; t < m; ++t) after[t] = hop[t] - ownCost_[t];
    for (std::size_t t = 0; t < m; ++t) {
      const double* row = costRow(owner_[t]);
      double low = kInf;
      for (std::size_t u = 0; u < m; ++u) {
        const double v = row[matchedCols_[u]] + after[u];
        if (v < low) low = v;
      }
      next[t] = low;
    }
    for (std::size_t t = 0; t < m; ++t) {
      hop[t] = next[t];
      if (next[t] < best[t]) best[t] = next[t];
    }
  };
  extend(hopFree_, toFree_);
  if (needFlagBounds) extend(hopMatched_, toMatched_);
}

// Whether row i can change anything at this level. A value the level
// computes is the cost of some chain of at most `level` re-assignments,
// starting with row i taking a matched column k, up to the rounding of its
// sums; the margin covers that rounding for both the chains and the bounds.
bool PathSearch::mayMatter(std::size_t i, double best, bool flagOpen, double margin) const {
  const double* row = costRow(i);
  const double beat = best - s_.tolerance;
  for (std::size_t t = 0; t < matchedCols_.size(); ++t) {
    const double start = row[matchedCols_[t]] - ownCost_[t];
    if ((start + toFree_[t]) - beat < margin) return true;
    if (flagOpen && (start + toMatched_[t]) - best < margin) return true;
  }
  return false;
}

const double* PathSearch::relaxRow(std::size_t i, std::size_t level, double* out) {
  const double* snap;
  if (level == 1) {
    snap = costRow(i);
    std::copy_n(snap, n2_, out);
  } else {
    double* previous = path_.data() + i * n2_;
    while (level_[i] + 1 < level) {
      relaxRow(i, level_[i] + 1, previous);
      ++level_[i];
    }
    std::copy_n(previous, n2_, snap_.data());
    snap = snap_.data();
    if (out != previous) std::copy_n(previous, n2_, out);
  }
  const double tolerance = s_.tolerance;
  if (flagged_) std::fill(flags_.begin(), flags_.end(), std::uint8_t{0});
  for (std::size_t t = 0; t < matchedCols_.size(); ++t) {
    const double base = snap[matchedCols_[t]] - ownCost_[t];
    const double* from = costRow(owner_[t]);
    if (flagged_)
      relaxByMarked(out, flags_.data(), from, base, tolerance, n2_);
    else
      relaxBy(out, from, base, tolerance, n2_);
  }
  return snap;
}

void PathSearch::run(std::size_t step, StepChoice& choice) {
  gather();
  const std::size_t levels = std::min(static_cast<std::size_t>(s_.searchDepth), step);
  for (std::size_t i : freeRows_)
    if (!level_.empty()) level_[i] = 0;
  const std::size_t m = matchedCols_.size();
  if (pruning_) {
    toFree_.resize(m);
    hopFree_.resize(m);
    toMatched_.resize(m);
    hopMatched_.resize(m);
    for (std::size_t t = 0; t < m; ++t) {
      toFree_[t] = hopFree_[t] = minima_.value(owner_[t]);
      toMatched_[t] = hopMatched_[t] = levels >= 2 ? matchedMin_[owner_[t]] : kInf;
    }
  }

  const double tolerance = s_.tolerance;
  bool goOn = true;
  for (std::size_t level = 1; goOn && level <= levels; ++level) {
    const bool last = level == levels;
    if (pruning_ && level >= 2) extendBounds(level, !last);
    goOn = false;
    const double margin = scale_ * static_cast<double>((level + 1) * (level + 1)) * 0x1p-49;
    for (std::size_t i : freeRows_) {
      if (pruning_ && !mayMatter(i, choice.best, !last && !goOn, margin)) continue;
      double* out = last ? row_.data() : path_.data() + i * n2_;
      const double* snap = relaxRow(i, level, out);
      if (!last) level_[i] = level;
      for (std::size_t j = 0; j < n2_; ++j) {
        const bool relaxed = flagged_ ? flags_[j] != 0 : out[j] < snap[j];
        if (!relaxed) continue;
        if (match2_[j] != -1) {
          if (choice.best > out[j]) goOn = true;
        } else if (out[j] < choice.best - tolerance) {
          choice.best = out[j];
          choice.row = i;
          choice.col = j;
          choice.level = static_cast<std::int32_t>(level);
        }
      }
    }
  }
}

}  // namespace pointproto::distance
