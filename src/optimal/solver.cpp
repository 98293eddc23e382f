#include "optimal/solver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace pointproto::optimal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
const Candidates kNoRows{};

// A column's state in a search: untouched, queued (kReached in the main
// heap of the queue, kLevel in its level heap), or settled.
enum : std::uint8_t { kUntouched = 0, kReached = 1, kDone = 2, kLevel = 3 };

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
  std::uint32_t column;
};

// Whether entry a comes off the queue before entry b: the smaller distance
// (Order), then the smaller rank. Ranks differ between columns, so this is a
// strict total order on the entries of one search.
//
// The lexicographic comparison evaluated whole, without a branch: on a
// plateau of near-ties the keys are as often equal as not and the ranks
// decide, so branches on each part would go either way at random.
bool before(const QueueEntry& a, const QueueEntry& b) noexcept {
  const bool rest = (a.dist.rest < b.dist.rest) | ((a.dist.rest == b.dist.rest) & (a.rank < b.rank));
  const bool units = (a.dist.units < b.dist.units) | ((a.dist.units == b.dist.units) & rest);
  return (a.key < b.key) | ((a.key == b.key) & units);
}

// A 4-ary heap of entries that name a column, the least first under Less (a
// strict total order), with each entry's index kept in place[column] so that
// an entry can be moved or taken out where it is.
template <class Entry, class Less>
class Heap {
 public:
  void attach(std::uint32_t* place) noexcept { place_ = place; }
  bool empty() const noexcept { return heap_.empty(); }
  std::size_t size() const noexcept { return heap_.size(); }
  void clear() noexcept { heap_.clear(); }
  const Entry& top() const noexcept { return heap_.front(); }
  Entry& at(std::uint32_t i) noexcept { return heap_[i]; }
  const Entry& at(std::uint32_t i) const noexcept { return heap_[i]; }

  void insert(const Entry& entry) {
    heap_.push_back(entry);
    up(heap_.size() - 1);
  }

  // The entry at i, made smaller, moves up.
  void raise(std::uint32_t i) noexcept { up(i); }

  // Takes out the entry at i.
  Entry remove(std::uint32_t i) noexcept {
    const Entry out = heap_[i];
    const Entry last = heap_.back();
    heap_.pop_back();
    if (i < heap_.size()) {
      heap_[i] = last;
      if (i > 0 && Less{}(last, heap_[(i - 1) / 4]))
        up(i);
      else
        down(i);
    }
    return out;
  }

 private:
  void set(std::size_t at, const Entry& entry) noexcept {
    heap_[at] = entry;
    place_[entry.column] = static_cast<std::uint32_t>(at);
  }

  void up(std::size_t at) noexcept {
    const Entry moving = heap_[at];
    while (at > 0) {
      const std::size_t parent = (at - 1) / 4;
      if (!Less{}(moving, heap_[parent])) break;
      set(at, heap_[parent]);
      at = parent;
    }
    set(at, moving);
  }

  void down(std::size_t at) noexcept {
    const Entry moving = heap_[at];
    const std::size_t n = heap_.size();
    while (true) {
      const std::size_t first = 4 * at + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = std::min(first + 4, n);
      for (std::size_t child = first + 1; child < end; ++child) best = Less{}(heap_[child], heap_[best]) ? child : best;
      if (!Less{}(heap_[best], moving)) break;
      set(at, heap_[best]);
      at = best;
    }
    set(at, moving);
  }

  WorkVector<Entry> heap_;
  std::uint32_t* place_ = nullptr;
};

struct ByDistance {
  bool operator()(const QueueEntry& a, const QueueEntry& b) const noexcept { return before(a, b); }
};

// A column queued at the level (below): its rank alone orders it.
struct LevelEntry {
  std::uint64_t rank;
  std::uint32_t column;
};

struct ByRank {
  bool operator()(const LevelEntry& a, const LevelEntry& b) const noexcept { return a.rank < b.rank; }
};

// The queue of one search, holding each reached column once at its
// tentative distance, so that a shorter distance moves the column's entry
// where it is (decrease-key); the columns come off in the order of before,
// a total order, so in the same order as from one heap of every offer with
// the superseded ones skipped.
//
// On a plateau of near-ties most columns are queued at exactly the distance
// of the column settled last (on the lattices 87 % of the columns settled
// follow one of the same distance): that distance is the level, and the
// columns queued at it, to the bit, wait in a heap of their own ordered by
// rank alone (16-byte entries compared as one integer) instead of the heap
// of full entries ordered by distance, then rank. The column that comes off
// is the lesser of the two heaps' least. The level is the distance of the
// column taken last from the main heap while the level heap was empty, so
// every entry of the level heap has that distance; an offer below it (costs
// reduced to a little below 0 by rounding) goes to the main heap, where the
// order compares it in full. A column's place in its heap is kept in an
// array indexed by column (attach), and its state says which heap holds it.
class Queue {
 public:
  // The solver's arrays by column: places in the heaps and states.
  void attach(std::uint32_t* place, std::uint8_t* state) noexcept {
    place_ = place;
    state_ = state;
    heap_.attach(place);
    level_.attach(place);
  }
  bool empty() const noexcept { return heap_.empty() && level_.empty(); }
  void clear() noexcept {
    heap_.clear();
    level_.clear();
    levelSet_ = false;
  }

  // The key and the tentative distance of queued column c.
  double keyOf(std::uint64_t c) const noexcept { return state_[c] == kLevel ? levelKey_ : heap_.at(place_[c]).key; }
  Value distOf(std::uint64_t c) const noexcept { return state_[c] == kLevel ? levelDist_ : heap_.at(place_[c]).dist; }

  // Calls f for the columns of the level heap's first entries after its
  // least (its root's children): on a plateau the columns settled next.
  template <class F>
  void forNext(F f) const noexcept {
    for (std::uint32_t i = 1; i < 5 && i < level_.size(); ++i) f(level_.at(i).column);
  }

  // The column that pop would take.
  std::uint64_t topColumn() const noexcept { return fromLevel() ? level_.top().column : heap_.top().column; }

  // Queues a column (its state set to say where).
  void insert(const QueueEntry& entry) {
    if (atLevel(entry.key, entry.dist)) {
      state_[entry.column] = kLevel;
      level_.insert({entry.rank, entry.column});
    } else {
      state_[entry.column] = kReached;
      heap_.insert(entry);
    }
  }

  // Queued column c takes the shorter distance `dist` (of key `key`).
  void lower(std::uint32_t c, double key, Value dist) {
    if (state_[c] == kLevel) {
      const LevelEntry entry = level_.remove(place_[c]);
      state_[c] = kReached;
      heap_.insert({key, dist, entry.rank, c});
    } else if (atLevel(key, dist)) {
      const QueueEntry entry = heap_.remove(place_[c]);
      state_[c] = kLevel;
      level_.insert({entry.rank, c});
    } else {
      QueueEntry& entry = heap_.at(place_[c]);
      entry.key = key;
      entry.dist = dist;
      heap_.raise(place_[c]);
    }
  }

  QueueEntry pop() {
    if (fromLevel()) {
      const LevelEntry entry = level_.remove(0);
      return {levelKey_, levelDist_, entry.rank, entry.column};
    }
    const QueueEntry entry = heap_.remove(0);
    if (level_.empty()) {
      levelKey_ = entry.key;
      levelDist_ = entry.dist;
      levelSet_ = true;
    }
    return entry;
  }

 private:
  static bool same(double a, double b) noexcept { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

  bool atLevel(double key, Value dist) const noexcept {
    return levelSet_ && same(key, levelKey_) && same(dist.units, levelDist_.units) && same(dist.rest, levelDist_.rest);
  }

  bool fromLevel() const noexcept {
    if (level_.empty()) return false;
    if (heap_.empty()) return true;
    return before({levelKey_, levelDist_, level_.top().rank, level_.top().column}, heap_.top());
  }

  Heap<QueueEntry, ByDistance> heap_;
  Heap<LevelEntry, ByRank> level_;
  double levelKey_ = 0.0;
  Value levelDist_;
  bool levelSet_ = false;
  std::uint32_t* place_ = nullptr;
  std::uint8_t* state_ = nullptr;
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
    if (!keep_) return;
    std::uint64_t longest = 0;
    for (std::size_t r = 0; r < n1; ++r) longest = std::max(longest, g.rowStart[r + 1] - g.rowStart[r]);
    ring_.resize(std::max<std::uint64_t>(g.pairs() / 4, 2 * longest));
    offset_.assign(n1, kAbsent);
    order_.resize(n1);
  }

  // Whether rows are kept; if not, the solver prices what it reads itself.
  bool keeps() const noexcept { return keep_; }

  // The costs of row r's pairs, in its order (rows kept only).
  const double* row(std::size_t r) {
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
// What the relaxation of an edge reads of its column, the potential, sits in
// an array of its own (16 bytes a column, four to a cache line), and its
// state in an array of bytes: most edges end there, so the searches, which
// jump between neighbourhoods of the pattern and at large sizes take the
// time of their memory reads, read no more than that of most columns. The
// owner and the predecessor, read for the few offers that reach the queue,
// sit apart.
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
        colV_(n2),
        links_(n2),
        state_(n2 + n1, kUntouched),
        place_(n2 + n1, 0),
        rowCosts_(kStoredCosts ? kNoRows : g, kStoredCosts ? 0 : n1) {
    std::uint64_t longest = 0;
    for (std::size_t r = 0; r < n1; ++r) longest = std::max(longest, g.rowStart[r + 1] - g.rowStart[r]);
    keep_.resize(longest);
    open_.resize(longest);
    if (!kStoredCosts) costs_.resize(longest);
    queue_.attach(place_.data(), state_.data());
  }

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
    for (std::size_t c = 0; c < n2_; ++c) out.colDual[g_.columnPoint[c]] = -order_.key(colV_[c]);
    return out;
  }

 private:
  bool isFree(std::uint64_t c) const noexcept {
    return c < n2_ ? links_[c].owner == kFree : rows_[c - n2_].column != c;
  }

  std::size_t ownerOf(std::uint64_t c) const noexcept {
    return c < n2_ ? links_[c].owner : static_cast<std::size_t>(c - n2_);
  }

  std::uint8_t& stateOf(std::uint64_t c) noexcept { return state_[c]; }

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
      if (c < n2_) links_[c].pred = static_cast<std::uint32_t>(row);
      queue_.insert({key, d, rankOf(c), static_cast<std::uint32_t>(c)});
      // Most columns queued are settled later in the search, and their
      // row relaxed then: its potential and the start of its list are
      // asked for now, so that fetchRowOf finds where the list lies.
      if (c < n2_ && links_[c].owner != kFree) {
        __builtin_prefetch(&rows_[links_[c].owner]);
        __builtin_prefetch(&g_.rowStart[links_[c].owner]);
      }
    } else {
      if (!order_.lessWithKeys(d, key, queue_.distOf(c), queue_.keyOf(c))) return;
      if (c < n2_) links_[c].pred = static_cast<std::uint32_t>(row);
      queue_.lower(static_cast<std::uint32_t>(c), key, d);
    }
    // The queue's entry for c is now the offer: a free column's becomes the
    // bound (it is better than the bound, or it would have been dropped).
    if (isFree(c)) {
      bound_ = {key, d, rankOf(c), static_cast<std::uint32_t>(c)};
      bounded_ = true;
    }
  }

  std::uint64_t rankOf(std::uint64_t c) const noexcept {
    constexpr std::uint64_t kMatched = std::uint64_t{1} << 62;
    if (c < n2_) return g_.columnPoint[c] + (links_[c].owner == kFree ? 0 : kMatched);
    return c == n2_ + source_ ? n2_ : n2_ + 1 + g_.rowPoint[c - n2_] + (isFree(c) ? 0 : kMatched);
  }

  // The cost of entry e, a pair of row r.
  double costOf(std::size_t r, std::uint64_t e) const noexcept {
    return kStoredCosts ? g_.cost[e] : g_.pairCost(r, g_.column[e]);
  }

  // Asks for the data of the row of matched column c: its potential, the
  // first and last lines of its list, and its costs or coordinates.
  void fetchRowOf(std::uint64_t c) const noexcept {
    if (c >= n2_ || links_[c].owner == kFree) return;
    const std::size_t r = links_[c].owner;
    __builtin_prefetch(&rows_[r]);
    const std::uint64_t begin = g_.rowStart[r], end = g_.rowStart[r + 1];
    if (begin == end) return;
    __builtin_prefetch(g_.column.data() + begin);
    __builtin_prefetch(g_.column.data() + end - 1);
    if constexpr (kStoredCosts) {
      // The costs, a cache line (8 of them) at a time.
      for (std::uint64_t e = begin; e < end; e += 8) __builtin_prefetch(g_.cost.data() + e);
    } else {
      __builtin_prefetch(g_.rowCoords.data() + r * g_.weights.size());
    }
  }

  // Relaxes every edge of row r, reached at distance `base`.
  // Pair costs enter the rest, the threshold the units.
  //
  // In passes without a branch on each edge, then reach. The first keeps the
  // edges whose column is not settled, the next computes their offers and
  // keeps those not surely beyond the bound: the key above the bound's key,
  // where that key is the plain sum (the units 0 or +-1, as Order::key then
  // computes it). The last offers the kept edges in their order through
  // reach. Nothing the first passes drop would have changed anything:
  // settled columns are skipped by reach too, and the bound only gets
  // tighter while the row is relaxed, so an offer beyond it at the start is
  // dropped by reach as well.
  // On a plateau of near-ties most offers lie beyond a free column found at
  // once, and a branch on each of them is as likely one way as the other.
  void relaxRow(std::size_t r, Value base) {
    const Value ur = rows_[r].u;
    // The entries whose column is not settled, in their order, and the
    // records of every column asked for: the row's columns are scattered
    // over the cells around it, and asking for all of their records first
    // lets the reads overlap. On a plateau a third of the columns are
    // settled, and neither priced nor offered.
    const std::uint64_t begin = g_.rowStart[r], end = g_.rowStart[r + 1];
    std::uint32_t* open = open_.data();  // room for the longest row
    std::size_t opened = 0;
    for (std::uint64_t e = begin; e < end; ++e) {
      const std::uint32_t c = g_.column[e];
      __builtin_prefetch(&colV_[c]);
      open[opened] = static_cast<std::uint32_t>(e - begin);
      opened += static_cast<std::size_t>(state_[c] != kDone);
    }
    // Recomputed costs: read from the rows priced last, or the open pairs
    // priced in one loop of their own before any is relaxed, so that the
    // pricings (a square root each, and the reads of the columns'
    // coordinates) overlap instead of waiting on each relaxation in turn.
    const double* rowCost = nullptr;
    if constexpr (!kStoredCosts) {
      if (rowCosts_.keeps())
        rowCost = rowCosts_.row(r);
      else
        g_.priceEntries(r, open, opened, costs_.data());
    }
    // The cost of open entry k.
    auto costAt = [&](std::size_t k) noexcept {
      if constexpr (kStoredCosts) return g_.cost[begin + open[k]];
      return rowCost ? rowCost[open[k]] : costs_[k];
    };
    const double boundKey = bounded_ ? bound_.key : kInfinity;
    std::uint32_t* keep = keep_.data();  // room for the longest row
    std::size_t kept = 0;
    const double negativeUnits = 0.0 - ur.units;
    for (std::size_t k = 0; k < opened; ++k) {
      const Value v = colV_[g_.column[begin + open[k]]];
      const double units = base.units + (negativeUnits - v.units);
      const double rest = base.rest + ((costAt(k) - ur.rest) - v.rest);
      // Units are whole numbers: |units| <= 1 is units 0 or +-1.
      const bool beyond = (std::fabs(units) <= 1.0) & (units * threshold_ + rest > boundKey);
      keep[kept] = static_cast<std::uint32_t>(k);
      kept += static_cast<std::size_t>(!beyond);
    }
    for (std::size_t i = 0; i < kept; ++i) {
      const std::size_t k = keep[i];
      const std::uint32_t c = g_.column[begin + open[k]];
      const Value v = colV_[c];
      const Value reduced{(0.0 - ur.units) - v.units, (costAt(k) - ur.rest) - v.rest};
      reach(c, base + reduced, r, state_[c]);
    }
    if (state_[n2_ + r] != kDone) reach(n2_ + r, base + Value{1.0 - ur.units, 0.0 - ur.rest}, r, state_[n2_ + r]);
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
      // The columns likely settled next: their rows' data is asked for
      // while this row's edges are relaxed (plateau searches range over a
      // region that is not in cache).
      if (!queue_.empty()) fetchRowOf(queue_.topColumn());
      queue_.forNext([&](std::uint64_t next) { fetchRowOf(next); });
      relaxRow(ownerOf(c), top.dist);
    }
    // Row s's own "unmatched" column is free and always queued, with a finite
    // distance, so a path was found.

    // Potentials: every settled column moves by (total - its distance), so
    // its matched edge stays tight and every reduced cost stays >= 0.
    for (const auto& [c, dist] : settled_) {
      const Value delta = total - dist;
      if (c < n2_) colV_[c] = colV_[c] - delta;
      rows_[ownerOf(c)].u = rows_[ownerOf(c)].u + delta;
    }
    rows_[s].u = rows_[s].u + total;

    // Flip the path: each row on it takes the column it was reached through.
    std::uint64_t c = end;
    while (true) {
      const std::size_t r = c < n2_ ? links_[c].pred : static_cast<std::size_t>(c - n2_);
      const std::uint64_t previous = rows_[r].column;
      rows_[r].column = c;
      if (c < n2_) links_[c].owner = static_cast<std::uint32_t>(r);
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
  struct Links {
    std::uint32_t owner = kFree;  // its row, kFree while free
    std::uint32_t pred = 0;       // row it was last reached from
  };
  WorkVector<Row> rows_;
  WorkVector<Value> colV_;           // n2 column potentials
  WorkVector<Links> links_;          // n2
  WorkVector<std::uint8_t> state_;   // n2 + n1: every column, the "unmatched" ones last
  WorkVector<std::uint32_t> place_;  // n2 + n1: a reached column's entry in the queue
  WorkVector<std::uint64_t> touched_;
  WorkVector<std::uint32_t> open_;  // the entries of a row whose column is not settled (relaxRow)
  WorkVector<std::uint32_t> keep_;  // those of them whose offer is not beyond the bound
  WorkVector<double> costs_;        // their costs, priced by the solver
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

}  // namespace pointproto::optimal
