// The plain sparse solver (optimal_reference.h): the library's search, its
// order and its tie rules, with every step written out.
//
// Library pieces still called, and so not judged here: the candidate pairs
// and their pricing (optimal/candidates.h).
#include "optimal_reference.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pointproto::reference::optimal {
namespace {

using pointproto::optimal::Candidates;
using pointproto::optimal::Solution;


constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
const Candidates kNoRows{};

enum : std::uint8_t { kUntouched = 0, kReached = 1, kDone = 2 };

// A path length or potential, units * threshold + rest, kept in two parts.
//
// Every edge costs either a pair cost (0 units, the cost as rest) or the
// threshold (1 unit, rest 0), so a length is a small whole number of
// thresholds plus a sum of pair costs, and it is carried that way: the
// units exactly (whole numbers far below 2^53), the rest at the scale of the
// pair costs. A single double at the scale of the threshold would lose the
// pair costs whenever insertCost + deleteCost dwarfs them (1e17 against 0.1
// leaves nothing of the 0.1), and the matching would then be chosen by
// rounding. With the parts apart, two lengths with the same units compare by
// their rests exactly as the pair costs compare; a wider or compensated sum
// would only push that limit further out (the settings allow a threshold up
// to 1e308 against costs down to 1e-308, beyond any fixed width).
struct Value {
  double units = 0.0;
  double rest = 0.0;

  friend Value operator+(Value a, Value b) noexcept { return {a.units + b.units, a.rest + b.rest}; }
  friend Value operator-(Value a, Value b) noexcept { return {a.units - b.units, a.rest - b.rest}; }
  friend bool operator==(Value a, Value b) noexcept = default;
};

// Lengths are ordered by key = units * threshold + rest rounded once (fma),
// then by units, then by rest. Rounding is monotone, so a smaller key means
// a smaller exact value; equal keys with equal units are decided by the
// rests exactly; equal keys with different units are values equal to the
// precision of a double at their magnitude, ordered by units (fewer
// thresholds first). Being lexicographic on a tuple, the order is a strict
// weak order, as the heap needs.
struct Order {
  double threshold;
  double key(Value a) const noexcept {
    // With units 0 or +-1 the product is exact, so the plain sum rounds as
    // the fused one does; the fused one is a library call on most builds.
    if (a.units == 0.0 || a.units == 1.0 || a.units == -1.0) return a.units * threshold + a.rest;
    return std::fma(a.units, threshold, a.rest);
  }
  bool lessWithKeys(Value a, double ka, Value b, double kb) const noexcept {
    if (ka != kb) return ka < kb;
    if (a.units != b.units) return a.units < b.units;
    return a.rest < b.rest;
  }
};

// A tentative distance, the tie rank of its column and the column itself.
// A free column ranks before every matched one (at equal distance the path
// that ends there is as short as any, and the search stops at once instead
// of settling every matched column of that distance first: with many equal
// costs that would make each search visit the whole pattern). Then a real
// column ranks by its point's index j, the joining row's own "unmatched"
// column by n2, the one of the row of point i by n2 + 1 + i. So among equal
// distances a path that matches one more pair comes first, then the one that
// leaves the joining row unmatched (earlier rows keep their partners), then
// the others by row. Ranks use the points' indexes, not the internal
// numbers, so the result does not depend on the internal order; whether a
// column is free does not change during a search.
struct QueueEntry {
  double key;  // Order::key(dist)
  Value dist;
  std::uint64_t rank;
  std::uint64_t column;
};

// Whether entry a comes off the queue before entry b: the smaller distance
// (Order), then the smaller rank. Ranks differ between columns, so this is a
// strict total order on the entries of one search.
bool before(const QueueEntry& a, const QueueEntry& b) noexcept {
  if (a.key != b.key) return a.key < b.key;
  if (a.dist.units != b.dist.units) return a.dist.units < b.dist.units;
  if (a.dist.rest != b.dist.rest) return a.dist.rest < b.dist.rest;
  return a.rank < b.rank;
}

// The queue of one search: a 4-ary heap holding each reached column once,
// at its tentative distance, with the column's place in the heap kept in
// `place` so that a shorter distance moves the entry up where it is
// (decrease-key). The order of the entries is total, so the columns come off
// in the same order as from a heap of every offer with the superseded ones
// skipped, with half the entries or fewer where many columns are offered
// several distances (near-ties).
class Queue {
 public:
  bool empty() const noexcept { return heap_.empty(); }
  void clear() noexcept { heap_.clear(); }
  const QueueEntry& at(std::uint32_t place) const noexcept { return heap_[place].entry; }
  std::uint64_t topColumn() const noexcept { return heap_.front().entry.column; }

  void insert(const QueueEntry& entry, std::uint32_t* place) {
    heap_.push_back({entry, place});
    up(heap_.size() - 1);
  }

  // Entry at `at` (its column's place) takes the shorter distance.
  void lower(std::uint32_t at, double key, Value dist) {
    heap_[at].entry.key = key;
    heap_[at].entry.dist = dist;
    up(at);
  }

  QueueEntry pop() {
    const QueueEntry top = heap_.front().entry;
    const Slot last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) {
      heap_.front() = last;
      down(0);
    }
    return top;
  }

 private:
  struct Slot {
    QueueEntry entry;
    std::uint32_t* place;
  };

  void set(std::size_t at, const Slot& slot) noexcept {
    heap_[at] = slot;
    *slot.place = static_cast<std::uint32_t>(at);
  }

  void up(std::size_t at) noexcept {
    const Slot moving = heap_[at];
    while (at > 0) {
      const std::size_t parent = (at - 1) / 4;
      if (!before(moving.entry, heap_[parent].entry)) break;
      set(at, heap_[parent]);
      at = parent;
    }
    set(at, moving);
  }

  void down(std::size_t at) noexcept {
    const Slot moving = heap_[at];
    const std::size_t n = heap_.size();
    while (true) {
      const std::size_t first = 4 * at + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = std::min(first + 4, n);
      for (std::size_t child = first + 1; child < end; ++child)
        if (before(heap_[child].entry, heap_[best].entry)) best = child;
      if (!before(heap_[best].entry, moving.entry)) break;
      set(at, heap_[best]);
      at = best;
    }
    set(at, moving);
  }

  WorkVector<Slot> heap_;
};

// The recomputed costs of the rows relaxed last, kept for their next
// relaxations: a row is relaxed again in later searches, mostly soon after
// (the searches follow the front of the rows that joined), and pricing it
// again costs powers where the cost has them (pricing each relaxation anew
// took twice the time of stored costs at power 2; with power 1 and only
// Euclidean coordinates a pricing is a few operations and a root, and no
// row is kept). A ring of doubles holds the cost lists of rows in the order
// they were priced; a row priced when the ring is full takes the place of
// the oldest ones. The ring has room for a quarter of a cost per candidate
// pair (2 bytes a pair, 6 with the 4-byte columns), and at least twice the
// longest row. Kept or priced, a cost has the same bits.
class RowCosts {
 public:
  RowCosts(const Candidates& g, std::size_t n1) : g_(g), keep_(!g.euclideanPowerOne) {
    std::uint64_t longest = 0;
    for (std::size_t r = 0; r < n1; ++r) longest = std::max(longest, g.rowStart[r + 1] - g.rowStart[r]);
    if (!keep_) {
      ring_.resize(longest);
      return;
    }
    ring_.resize(std::max<std::uint64_t>(g.pairs() / 4, 2 * longest));
    offset_.assign(n1, kAbsent);
    order_.resize(n1);
  }

  // The costs of row r's pairs, in its order.
  const double* row(std::size_t r) {
    if (!keep_) {
      g_.priceRow(r, ring_.data());
      return ring_.data();
    }
    if (offset_[r] != kAbsent) return &ring_[offset_[r]];
    const std::uint64_t length = g_.rowStart[r + 1] - g_.rowStart[r];
    if (head_ + length > ring_.size()) {
      // The tail of the ring holds the oldest rows: they go, and writing
      // starts again at the front.
      while (count_ > 0 && offset_[order_[first_]] >= head_) drop();
      head_ = 0;
    }
    while (count_ > 0 && offset_[order_[first_]] >= head_ && offset_[order_[first_]] < head_ + length) drop();
    double* out = ring_.data() + head_;
    g_.priceRow(r, out);
    offset_[r] = head_;
    head_ += length;
    order_[(first_ + count_) % order_.size()] = static_cast<std::uint32_t>(r);
    ++count_;
    return out;
  }

 private:
  static constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();

  void drop() noexcept {
    offset_[order_[first_]] = kAbsent;
    first_ = (first_ + 1) % order_.size();
    --count_;
  }

  const Candidates& g_;
  bool keep_;
  WorkVector<double> ring_;
  std::uint64_t head_ = 0;
  WorkVector<std::uint64_t> offset_;  // per row: where its costs start in the ring, or kAbsent
  WorkVector<std::uint32_t> order_;   // the cached rows, oldest first, from first_ on (a ring)
  std::size_t first_ = 0, count_ = 0;
};

// Rows and columns carry the candidates' internal numbers. Columns 0 .. n2 - 1
// are the second pattern's points; column n2 + r is row r's "unmatched"
// column, adjacent to row r alone, of cost threshold.
//
// What a search reads of a column sits in one record, so that relaxing an
// edge touches one cache line: the searches jump between neighbourhoods of
// the pattern, and at large sizes their time is that of the memory reads.
//
// Potentials u (rows) and v (columns) keep cost - u - v >= 0 on every edge
// and = 0 on every matched edge. An "unmatched" column never changes its
// potential from 0: while free it is never settled except as the end of a
// path (which changes nothing), and while its row is unmatched that row is
// reachable only through it, so it is never reached.
//
// kStoredCosts: the costs are read from the candidates' list (the stored
// layout), else priced again from the coordinates (candidates.h); the two
// give the same doubles, hence the same searches and results.
template <bool kStoredCosts>
class Solver {
 public:
  Solver(const Candidates& g, std::size_t n1, std::size_t n2, double threshold)
      : g_(g),
        n1_(n1),
        n2_(n2),
        threshold_(threshold),
        order_{threshold},
        rows_(n1),
        columns_(n2),
        unmatchedState_(n1, kUntouched),
        unmatchedPlace_(n1, 0),
        rowCosts_(kStoredCosts ? kNoRows : g, kStoredCosts ? 0 : n1) {}

  // Rows join in their internal order, that of the cells of the candidate
  // grid and within a cell of the coordinates (candidates.h): the matched
  // part grows as one front sweeping the pattern, so each search meets free
  // columns close by. In the order of the points' indexes, a shuffled
  // pattern whose costs tie (a lattice against its offset copy) leaves
  // searches a plateau of nearly tight edges across the whole matched part
  // to settle; by index within a cell, a few searches still crossed the
  // front (orders along a Hilbert curve of the cells, and by strips of 16
  // cells, were slower still).
  void run() {
    for (std::size_t r = 0; r < n1_; ++r) insertRow(r);
  }

  Solution result() const {
    Solution out;
    out.match1.assign(n1_, -1);
    out.match2.assign(n2_, -1);
    out.pairOf.assign(n1_, g_.pairs());
    out.pairCost.assign(n1_, 0.0);
    out.rowDual.resize(n1_);
    out.colDual.resize(n2_);
    for (std::size_t r = 0; r < n1_; ++r) {
      const std::uint32_t i = g_.rowPoint[r];
      out.rowDual[i] = std::fma(1.0 - rows_[r].u.units, threshold_, -rows_[r].u.rest);
      const std::uint64_t c = rows_[r].column;
      if (c >= n2_) continue;
      const std::uint32_t j = g_.columnPoint[c];
      out.match1[i] = static_cast<std::int32_t>(j);
      out.match2[j] = static_cast<std::int32_t>(i);
      const auto begin = g_.column.begin() + static_cast<std::ptrdiff_t>(g_.rowStart[r]);
      const auto end = g_.column.begin() + static_cast<std::ptrdiff_t>(g_.rowStart[r + 1]);
      out.pairOf[i] = static_cast<std::uint64_t>(std::lower_bound(begin, end, static_cast<std::uint32_t>(c)) -
                                                 g_.column.begin());
      out.pairCost[i] = costOf(r, out.pairOf[i]);
    }
    for (std::size_t c = 0; c < n2_; ++c) out.colDual[g_.columnPoint[c]] = -order_.key(columns_[c].v);
    return out;
  }

 private:
  bool isFree(std::uint64_t c) const noexcept {
    return c < n2_ ? columns_[c].owner == kFree : rows_[c - n2_].column != c;
  }

  std::size_t ownerOf(std::uint64_t c) const noexcept {
    return c < n2_ ? columns_[c].owner : static_cast<std::size_t>(c - n2_);
  }

  std::uint8_t& stateOf(std::uint64_t c) noexcept { return c < n2_ ? columns_[c].state : unmatchedState_[c - n2_]; }
  std::uint32_t* placeOf(std::uint64_t c) noexcept { return c < n2_ ? &columns_[c].place : &unmatchedPlace_[c - n2_]; }

  // Whether column c offered distance d (of key `key`) would come off the
  // queue after the best free column queued so far: such an offer is never
  // settled, since that free column, or a better one, ends the search first.
  bool beyondBound(std::uint64_t c, Value d, double key) const noexcept {
    if (!bounded_) return false;
    if (bound_.key != key) return bound_.key < key;
    if (bound_.dist.units != d.units) return bound_.dist.units < d.units;
    if (bound_.dist.rest != d.rest) return bound_.dist.rest < d.rest;
    return bound_.rank < rankOf(c);
  }

  // Offers column c the tentative distance d through `row`. An offer the
  // search would never settle is dropped: the columns leave the queue in the
  // same order, from a smaller heap (most offers on a plateau of near-equal
  // distances lie beyond a free column already found).
  //
  // A reached column's tentative distance is that of its entry in the queue,
  // a settled one's is kept in the list of settled columns.
  void reach(std::uint64_t c, Value d, std::size_t row, std::uint8_t& state) {
    const double key = order_.key(d);
    if (beyondBound(c, d, key)) return;
    if (state == kUntouched) {
      state = kReached;
      touched_.push_back(c);
      if (c < n2_) columns_[c].pred = static_cast<std::uint32_t>(row);
      queue_.insert({key, d, rankOf(c), c}, placeOf(c));
    } else {
      const std::uint32_t at = *placeOf(c);
      const QueueEntry& queued = queue_.at(at);
      if (!order_.lessWithKeys(d, key, queued.dist, queued.key)) return;
      if (c < n2_) columns_[c].pred = static_cast<std::uint32_t>(row);
      queue_.lower(at, key, d);
    }
    // The queue's entry for c is now the offer: a free column's becomes the
    // bound (it is better than the bound, or it would have been dropped).
    if (isFree(c)) {
      bound_ = {key, d, rankOf(c), c};
      bounded_ = true;
    }
  }

  std::uint64_t rankOf(std::uint64_t c) const noexcept {
    constexpr std::uint64_t kMatched = std::uint64_t{1} << 62;
    if (c < n2_) return g_.columnPoint[c] + (columns_[c].owner == kFree ? 0 : kMatched);
    return c == n2_ + source_ ? n2_ : n2_ + 1 + g_.rowPoint[c - n2_] + (isFree(c) ? 0 : kMatched);
  }

  // The cost of entry e, a pair of row r.
  double costOf(std::size_t r, std::uint64_t e) const noexcept {
    return kStoredCosts ? g_.cost[e] : g_.pairCost(r, g_.column[e]);
  }

  void fetchRowOf(std::uint64_t c) const noexcept {
    if (c >= n2_ || columns_[c].owner == kFree) return;
    const std::size_t r = columns_[c].owner;
    __builtin_prefetch(&rows_[r]);
    const std::uint64_t begin = g_.rowStart[r], end = g_.rowStart[r + 1];
    if (begin == end) return;
    __builtin_prefetch(g_.column.data() + begin);
    if constexpr (kStoredCosts) {
      // The costs, a cache line (8 of them) at a time.
      for (std::uint64_t e = begin; e < end; e += 8) __builtin_prefetch(g_.cost.data() + e);
    } else {
      __builtin_prefetch(g_.rowCoords.data() + r * g_.weights.size());
    }
  }

  // Relaxes every edge of row r, reached at distance `base`.
  // Pair costs enter the rest, the threshold the units.
  void relaxRow(std::size_t r, Value base) {
    const Value ur = rows_[r].u;
    // The row's columns are scattered over the cells around it: asking for
    // all of their records first lets the reads overlap.
    const std::uint64_t begin = g_.rowStart[r], end = g_.rowStart[r + 1];
    for (std::uint64_t e = begin; e < end; ++e) __builtin_prefetch(&columns_[g_.column[e]]);
    // Recomputed costs: read from the rows priced last, or the row's pairs
    // priced in one loop of their own before any is relaxed, so that the
    // pricings (a square root each, and the reads of the columns'
    // coordinates) overlap instead of waiting on each relaxation in turn.
    const double* rowCost = kStoredCosts ? nullptr : rowCosts_.row(r);
    for (std::uint64_t e = begin; e < end; ++e) {
      const std::uint32_t c = g_.column[e];
      Column& col = columns_[c];
      if (col.state == kDone) continue;
      const double cost = kStoredCosts ? g_.cost[e] : rowCost[e - begin];
      const Value reduced{(0.0 - ur.units) - col.v.units, (cost - ur.rest) - col.v.rest};
      reach(c, base + reduced, r, col.state);
    }
    if (unmatchedState_[r] != kDone) reach(n2_ + r, base + Value{1.0 - ur.units, 0.0 - ur.rest}, r, unmatchedState_[r]);
  }

  void insertRow(std::size_t s) {
    source_ = s;
    bounded_ = false;
    relaxRow(s, Value{});
    std::uint64_t end = kNone;
    Value total;
    while (!queue_.empty()) {
      const QueueEntry top = queue_.pop();
      const std::uint64_t c = top.column;
      stateOf(c) = kDone;
      if (isFree(c)) {
        end = c;
        total = top.dist;
        break;
      }
      settled_.push_back({c, top.dist});
      // The column likely settled next: its row's data is asked for while
      // this row's edges are relaxed (plateau searches range over a region
      // that is not in cache).
      if (!queue_.empty()) fetchRowOf(queue_.topColumn());
      relaxRow(ownerOf(c), top.dist);
    }
    // Row s's own "unmatched" column is free and always queued, with a finite
    // distance, so a path was found.

    // Potentials: every settled column moves by (total - its distance), so
    // its matched edge stays tight and every reduced cost stays >= 0.
    for (const auto& [c, dist] : settled_) {
      const Value delta = total - dist;
      if (c < n2_) columns_[c].v = columns_[c].v - delta;
      rows_[ownerOf(c)].u = rows_[ownerOf(c)].u + delta;
    }
    rows_[s].u = rows_[s].u + total;

    // Flip the path: each row on it takes the column it was reached through.
    std::uint64_t c = end;
    while (true) {
      const std::size_t r = c < n2_ ? columns_[c].pred : static_cast<std::size_t>(c - n2_);
      const std::uint64_t previous = rows_[r].column;
      rows_[r].column = c;
      if (c < n2_) columns_[c].owner = static_cast<std::uint32_t>(r);
      if (r == s) break;
      c = previous;
    }

    for (const std::uint64_t t : touched_) stateOf(t) = kUntouched;
    touched_.clear();
    settled_.clear();
    queue_.clear();
  }

  const Candidates& g_;
  std::size_t n1_, n2_;
  double threshold_;
  Order order_;
  std::size_t source_ = 0;  // the row joining
  QueueEntry bound_{};      // the best offer to a free column in this search
  bool bounded_ = false;
  struct Row {
    Value u;                       // potential
    std::uint64_t column = kNone;  // its column, kNone until the row joins
  };
  struct Column {
    Value v;                      // potential
    std::uint32_t owner = kFree;  // its row, kFree while free
    std::uint32_t pred = 0;       // row it was last reached from
    std::uint8_t state = kUntouched;
    std::uint32_t place = 0;  // its entry in the queue while reached
  };
  WorkVector<Row> rows_;
  WorkVector<Column> columns_;
  WorkVector<std::uint8_t> unmatchedState_;  // the same for the "unmatched" columns
  WorkVector<std::uint32_t> unmatchedPlace_;
  WorkVector<std::uint64_t> touched_;
  RowCosts rowCosts_;  // recomputed costs: those of the rows relaxed last
  struct Settled {
    std::uint64_t column;
    Value dist;
  };
  WorkVector<Settled> settled_;
  Queue queue_;
};

}  // namespace

Solution solveMatching(const Candidates& candidates, std::size_t n1, std::size_t n2, double threshold) {
  // Costs are stored for every pair, or for none (no pair, or recomputed).
  if (candidates.cost.size() == candidates.pairs() && candidates.pairs() > 0) {
    Solver<true> solver(candidates, n1, n2, threshold);
    solver.run();
    return solver.result();
  }
  Solver<false> solver(candidates, n1, n2, threshold);
  solver.run();
  return solver.result();
}

}  // namespace pointproto::reference::optimal
