#include "marginal/lattice_evaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "common/boundary.h"
#include "common/unmatched.h"
#include "distance/matching_cost.h"

namespace pointproto::marginal {

// How the pattern distance builds its matching, and why the shortcuts below
// give exactly its result.
//
// Without a path search, every step of the construction takes the cheapest
// pair of a free row and a free column (the first in row-major order among
// equal costs) while its cost is below insertCost + deleteCost, and the
// exchange improvement only swaps partners, never which rows and columns are
// matched. So the pairs are made in the order of the cost table's entries
// sorted by (cost, row, column), each taken when its row and column are still
// free: the greedy matching. (A NaN cost is never taken, except that a NaN in
// the first cell stops the construction before its first pair.)
//
// The candidate point is the last row. Until it takes a column, the other rows
// make the pairs of their own greedy matching, computed once. The last row
// takes its cheapest free column as soon as that is cheaper than the next
// pair of the others (on equal costs the lower row goes first); from then on
// the remaining rows go on through the sorted entries, from the position of
// the next pair they would have made, with that column taken.
//
// With the exchange improvement, the pairs are replayed in that order and the
// exchange loop runs after each one as the distance runs it, with the
// distance's own incremental exchange (distance::Exchange) reset per table;
// with a tolerance of 0 its loop looks only at the couples of the rows a pair
// or a swap touched.
//
// With a path search the distance routine itself prices each candidate.

LatticeEvaluator::LatticeEvaluator(const LabelledCollection& collection, std::span<const double> workProto,
                                   std::size_t nWorkProto, const distance::CostModel& model,
                                   const distance::MatchSettings& settings)
    : collection_(collection),
      nDims_(collection.nDims),
      model_(model),
      settings_(settings),
      exchange_({}, 0, 0, {}, {}, settings.tolerance) {
  if (settings.searchDepth > 0) construction_ = Construction::general;
  else if (settings.searchDepth == 0 && settings.greedyOnly != 1) construction_ = Construction::exchange;
  else construction_ = Construction::greedy;

  nFixed_ = nWorkProto;
  if (nFixed_ >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  fixed_.assign(workProto.begin(), workProto.begin() + static_cast<std::ptrdiff_t>(checkedProduct(nFixed_, nDims_)));

  // Each pattern's points once, in ascending collection order.
  groups_ = groupByPattern(collection.labels.first(collection.nPoints), collection.nPatterns);
  points_.resize(checkedProduct(groups_.member.size(), nDims_));
  for (std::size_t p = 0; p < collection.nPatterns; ++p) {
    if (groups_.size(p) == 0) continue;
    Pattern pattern;
    pattern.id = p;
    pattern.n = groups_.size(p);
    if (pattern.n >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    pattern.first = groups_.first[p];
    double* columns = points_.data() + pattern.first * nDims_;
    const std::span<const std::size_t> members = groups_.members(p);
    for (std::size_t l = 0; l < pattern.n; ++l)
      for (std::size_t d = 0; d < nDims_; ++d) columns[l + d * pattern.n] = collection.value(members[l], d);
    maxSize_ = std::max(maxSize_, pattern.n);
    patterns_.push_back(std::move(pattern));
  }

  resizeScratch();
  if (construction_ == Construction::general) return;
  for (Pattern& pattern : patterns_) {
    const std::size_t n = pattern.n;
    pattern.table.resize(checkedProduct(nFixed_ + 1, n));
    for (std::size_t i = 0; i < nFixed_; ++i) computeRow(pattern, fixed_.data() + i * nDims_, &pattern.table[i * n]);
    if (nFixed_ == 0 || n < 2) continue;  // priced by the small-pattern rules
    pattern.firstCellNaN = std::isnan(pattern.table[0]);
    if (pattern.firstCellNaN) continue;
    sortEntries(pattern);
    findPicks(pattern);
  }
}

void LatticeEvaluator::addFixedPoint(const double* point) {
  if (nFixed_ + 1 >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  fixed_.insert(fixed_.end(), point, point + nDims_);
  ++nFixed_;
  if (construction_ != Construction::general) {
    for (Pattern& pattern : patterns_) {
      // The candidate's row becomes the last fixed row; a new candidate row follows.
      const std::size_t n = pattern.n;
      computeRow(pattern, point, &pattern.table[(nFixed_ - 1) * n]);
      pattern.table.resize(checkedProduct(nFixed_ + 1, n));
      if (n < 2) continue;
      if (nFixed_ == 1) pattern.firstCellNaN = std::isnan(pattern.table[0]);
      if (pattern.firstCellNaN) continue;
      mergeLastFixedRow(pattern);
      findPicks(pattern);
    }
  }
  resizeScratch();
}

void LatticeEvaluator::resizeScratch() {
  const std::size_t nRows = nFixed_ + 1;
  rowPartner_.resize(nRows);
  colUsed_.resize(maxSize_);
  match1_.resize(nRows);
  match2_.resize(maxSize_);
  if (construction_ == Construction::general) {
    trial_.resize(checkedProduct(nRows, nDims_));
    for (std::size_t i = 0; i < nFixed_; ++i)
      for (std::size_t k = 0; k < nDims_; ++k) trial_[i + k * nRows] = fixed_[i * nDims_ + k];
    return;
  }
  order_.resize(std::min(nRows, maxSize_));
}

void LatticeEvaluator::computeRow(const Pattern& pattern, const double* point, double* row) const {
  const double* cols = columns(pattern);
  // Without coordinates nothing is read and points_ may be empty (its data
  // pointer null): no column pointer is formed by an offset then.
  for (std::size_t j = 0; j < pattern.n; ++j)
    row[j] = distance::pointCost(point, 1, nDims_ == 0 ? cols : cols + j, pattern.n, model_);
}

// The acceptable pairs of every fixed row, by cost; equal costs stay in
// row-major order.
void LatticeEvaluator::sortEntries(Pattern& pattern) {
  const std::size_t n = pattern.n;
  const double limit = settings_.insertCost + settings_.deleteCost;
  pattern.entries.clear();
  for (std::size_t i = 0; i < nFixed_; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (const double c = pattern.table[i * n + j]; limit > c)
        pattern.entries.push_back({c, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)});
  std::stable_sort(pattern.entries.begin(), pattern.entries.end(),
                   [](const Entry& a, const Entry& b) { return a.cost < b.cost; });
}

// Merges the acceptable pairs of the last fixed row into the sorted entries;
// its row is the highest, so on equal costs its pairs go after the others.
void LatticeEvaluator::mergeLastFixedRow(Pattern& pattern) {
  const std::size_t n = pattern.n;
  const std::size_t r = nFixed_ - 1;
  const double limit = settings_.insertCost + settings_.deleteCost;
  const auto byCost = [](const Entry& a, const Entry& b) { return a.cost < b.cost; };
  const std::size_t before = pattern.entries.size();
  for (std::size_t j = 0; j < n; ++j)
    if (const double c = pattern.table[r * n + j]; limit > c)
      pattern.entries.push_back({c, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(j)});
  const auto middle = pattern.entries.begin() + static_cast<std::ptrdiff_t>(before);
  std::stable_sort(middle, pattern.entries.end(), byCost);
  merged_.resize(pattern.entries.size());
  std::merge(pattern.entries.begin(), middle, middle, pattern.entries.end(), merged_.begin(), byCost);
  pattern.entries.swap(merged_);
}

// The greedy matching of the fixed rows on their own.
void LatticeEvaluator::findPicks(Pattern& pattern) {
  pattern.picks.clear();
  std::fill_n(rowPartner_.begin(), nFixed_, kUnmatched);
  std::fill_n(colUsed_.begin(), pattern.n, std::uint8_t{0});
  for (std::size_t pos = 0; pos < pattern.entries.size(); ++pos) {
    const Entry& e = pattern.entries[pos];
    if (rowPartner_[e.row] != kUnmatched || colUsed_[e.col]) continue;
    rowPartner_[e.row] = static_cast<std::int32_t>(e.col);
    colUsed_[e.col] = 1;
    pattern.picks.push_back({e.cost, e.row, e.col, pos});
  }
}

void LatticeEvaluator::evaluate(std::span<const double> lattice, std::size_t nLattice, std::span<double> objectives) {
  std::fill_n(objectives.begin(), nLattice, 0.0);
  // An empty pattern costs what stdist gives for an empty second pattern
  // (NaN for an infinite insertCost).
  const double emptyDistance = distance::unmatchedDistance(nFixed_ + 1, 0, settings_);
  std::size_t next = 0;
  for (std::size_t p = 0; p < collection_.nPatterns; ++p) {
    const double weight = collection_.patternWeights[p];
    if (next < patterns_.size() && patterns_[next].id == p) {
      Pattern& pattern = patterns_[next++];
      for (std::size_t t = 0; t < nLattice; ++t)
        objectives[t] = objectives[t] + price(pattern, lattice.data() + t * nDims_, false) * weight;
    } else {
      for (std::size_t t = 0; t < nLattice; ++t) objectives[t] = objectives[t] + emptyDistance * weight;
    }
  }
}

void LatticeEvaluator::matchWith(const double* point, std::span<std::int32_t> protoMatch) {
  std::fill_n(protoMatch.begin(), collection_.nPoints, kUnmatched);
  for (Pattern& pattern : patterns_) {
    price(pattern, point, true);
    for (std::size_t l = 0; l < pattern.n; ++l) protoMatch[groups_.member[pattern.first + l]] = match2_[l];
  }
}

// The distance from the fixed points followed by `point` to the pattern;
// with wantMatch, match2_ gets the pattern's matching vector.
double LatticeEvaluator::price(Pattern& pattern, const double* point, bool wantMatch) {
  const std::size_t n = pattern.n;
  const std::size_t nRows = nFixed_ + 1;
  if (construction_ == Construction::general) {
    for (std::size_t k = 0; k < nDims_; ++k) trial_[nFixed_ + k * nRows] = point[k];
    return distance::stdist(trial_, nRows, std::span<const double>(columns(pattern), n * nDims_), n, model_, settings_,
                            match1_, std::span<std::int32_t>(match2_).first(n));
  }

  // The candidate's own cost row: the last row of the pattern's table.
  computeRow(pattern, point, pattern.table.data() + nFixed_ * n);

  if (nRows == 1 || n == 1) return smallDistance(pattern, wantMatch);
  if (pattern.firstCellNaN) {
    if (wantMatch) std::fill_n(match2_.begin(), n, kUnmatched);
    return distance::unmatchedDistance(nRows, n, settings_);
  }
  greedyPairs(pattern);
  if (construction_ == Construction::exchange) return exchangeDistance(pattern);
  if (wantMatch) {
    std::fill_n(match2_.begin(), n, kUnmatched);
    for (std::size_t i = 0; i < nRows; ++i)
      if (rowPartner_[i] != kUnmatched)
        match2_[static_cast<std::size_t>(rowPartner_[i])] = static_cast<std::int32_t>(i);
  }
  return distanceOfPairs(pattern);
}

// One row or one column: stdist's own rule, on the pattern's table.
double LatticeEvaluator::smallDistance(const Pattern& pattern, bool wantMatch) {
  const std::size_t n1 = nFixed_ + 1, n2 = pattern.n;
  if (wantMatch) std::fill_n(match2_.begin(), n2, kUnmatched);
  return distance::smallPatternDistance(std::span<const double>(pattern.table.data(), n1 * n2), n1, n2, settings_,
                                        match1_, match2_);
}

// The greedy matching with the candidate's row merged in: rowPartner_ gets
// each row's column (or -1), order_ the rows in the order of their pairs.
void LatticeEvaluator::greedyPairs(const Pattern& pattern) {
  const std::size_t n = pattern.n;
  const std::size_t nRows = nFixed_ + 1;
  const double limit = settings_.insertCost + settings_.deleteCost;
  const double* row = pattern.table.data() + nFixed_ * n;
  std::fill_n(rowPartner_.begin(), nRows, kUnmatched);
  std::fill_n(colUsed_.begin(), n, std::uint8_t{0});
  std::size_t nPairs = 0;

  // The candidate's cheapest acceptable free column, or n.
  auto cheapestFree = [&] {
    std::size_t best = n;
    for (std::size_t j = 0; j < n; ++j)
      if (!colUsed_[j] && limit > row[j] && (best == n || row[j] < row[best])) best = j;
    return best;
  };

  const std::size_t nPicks = pattern.picks.size();
  std::size_t candidate = cheapestFree();
  std::size_t k = 0;
  std::size_t resume = pattern.entries.size();
  bool candidateMatched = false;
  for (;;) {
    const bool othersLeft = k < nPicks;
    if (candidate < n && (!othersLeft || row[candidate] < pattern.picks[k].cost)) {
      rowPartner_[nFixed_] = static_cast<std::int32_t>(candidate);
      colUsed_[candidate] = 1;
      order_[nPairs++] = static_cast<std::uint32_t>(nFixed_);
      candidateMatched = true;
      if (othersLeft) resume = pattern.picks[k].position;
      break;
    }
    if (!othersLeft) break;
    const Pick& pick = pattern.picks[k++];
    rowPartner_[pick.row] = static_cast<std::int32_t>(pick.col);
    colUsed_[pick.col] = 1;
    order_[nPairs++] = pick.row;
    if (pick.col == candidate) candidate = cheapestFree();
  }
  if (candidateMatched) {
    const std::size_t most = std::min(nRows, n);
    for (std::size_t pos = resume; pos < pattern.entries.size() && nPairs < most; ++pos) {
      const Entry& e = pattern.entries[pos];
      if (rowPartner_[e.row] != kUnmatched || colUsed_[e.col]) continue;
      rowPartner_[e.row] = static_cast<std::int32_t>(e.col);
      colUsed_[e.col] = 1;
      order_[nPairs++] = e.row;
    }
  }
  nPairs_ = nPairs;
}

// The distance of the matching in rowPartner_, summed as stdist sums it.
double LatticeEvaluator::distanceOfPairs(const Pattern& pattern) const {
  const std::size_t nRows = nFixed_ + 1;
  return distance::matchingDistance(std::span<const double>(pattern.table.data(), nRows * pattern.n), nRows, pattern.n,
                                    rowPartner_, settings_);
}

// The pairs of the greedy matching made again in their order, each after the
// first followed by the exchange loop, as stdist runs it; match1_ and match2_
// end as stdist leaves its matching vectors.
double LatticeEvaluator::exchangeDistance(const Pattern& pattern) {
  const std::size_t n = pattern.n;
  const std::size_t nRows = nFixed_ + 1;
  const std::span<const double> table(pattern.table.data(), nRows * n);
  const std::span<std::int32_t> match1(match1_.data(), nRows), match2(match2_.data(), n);
  std::fill(match1.begin(), match1.end(), kUnmatched);
  std::fill(match2.begin(), match2.end(), kUnmatched);
  const bool zeroTolerance = settings_.tolerance == 0.0;
  exchange_.reset(table, nRows, n, match1, match2, zeroTolerance);
  for (std::size_t s = 0; s < nPairs_; ++s) {
    const std::size_t r = order_[s];
    const auto c = static_cast<std::size_t>(rowPartner_[r]);
    match1[r] = static_cast<std::int32_t>(c);
    match2[c] = static_cast<std::int32_t>(r);
    exchange_.pairAdded(r);
    if (s == 0) continue;  // no exchange after the first pair
    if (zeroTolerance) exchange_.improveAround(r);
    else exchange_.improve();
  }
  return distance::matchingDistance(table, nRows, n, match1, settings_);
}

}  // namespace pointproto::marginal
