#include "optimal/solver.h"

#include <algorithm>
#include <limits>

namespace pointproto::optimal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();

enum : std::uint8_t { kUntouched = 0, kReached = 1, kDone = 2 };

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
  double dist;
  std::uint64_t rank;
  std::uint64_t column;
};

// Orders the heap so that its top is the smallest distance, then the
// smallest rank.
struct LaterFirst {
  bool operator()(const QueueEntry& a, const QueueEntry& b) const noexcept {
    return a.dist > b.dist || (a.dist == b.dist && a.rank > b.rank);
  }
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
class Solver {
 public:
  Solver(const Candidates& g, std::size_t n1, std::size_t n2, double threshold)
      : g_(g),
        n1_(n1),
        n2_(n2),
        threshold_(threshold),
        rowOfPoint_(n1),
        rows_(n1),
        columns_(n2),
        unmatchedDist_(n1, kInfinity),
        unmatchedState_(n1, kUntouched) {}

  // Rows join in the order of their points' indexes.
  void run() {
    for (std::size_t r = 0; r < n1_; ++r) rowOfPoint_[g_.rowPoint[r]] = static_cast<std::uint32_t>(r);
    for (std::size_t i = 0; i < n1_; ++i) insertRow(rowOfPoint_[i]);
  }

  Solution result() const {
    Solution out;
    out.match1.assign(n1_, -1);
    out.match2.assign(n2_, -1);
    out.pairOf.assign(n1_, g_.pairs());
    out.rowDual.resize(n1_);
    out.colDual.resize(n2_);
    for (std::size_t r = 0; r < n1_; ++r) {
      const std::uint32_t i = g_.rowPoint[r];
      out.rowDual[i] = threshold_ - rows_[r].u;
      const std::uint64_t c = rows_[r].column;
      if (c >= n2_) continue;
      const std::uint32_t j = g_.columnPoint[c];
      out.match1[i] = static_cast<std::int32_t>(j);
      out.match2[j] = static_cast<std::int32_t>(i);
      const auto begin = g_.column.begin() + static_cast<std::ptrdiff_t>(g_.rowStart[r]);
      const auto end = g_.column.begin() + static_cast<std::ptrdiff_t>(g_.rowStart[r + 1]);
      out.pairOf[i] = static_cast<std::uint64_t>(std::lower_bound(begin, end, static_cast<std::uint32_t>(c)) -
                                                 g_.column.begin());
    }
    for (std::size_t c = 0; c < n2_; ++c) out.colDual[g_.columnPoint[c]] = -columns_[c].v;
    return out;
  }

 private:
  bool isFree(std::uint64_t c) const noexcept {
    return c < n2_ ? columns_[c].owner == kFree : rows_[c - n2_].column != c;
  }

  std::size_t ownerOf(std::uint64_t c) const noexcept {
    return c < n2_ ? columns_[c].owner : static_cast<std::size_t>(c - n2_);
  }

  double& distOf(std::uint64_t c) noexcept { return c < n2_ ? columns_[c].dist : unmatchedDist_[c - n2_]; }
  std::uint8_t& stateOf(std::uint64_t c) noexcept {
    return c < n2_ ? columns_[c].state : unmatchedState_[c - n2_];
  }

  // Offers column c the tentative distance d through `row`.
  void reach(std::uint64_t c, double d, std::size_t row, double& dist, std::uint8_t& state) {
    if (state == kUntouched) {
      state = kReached;
      touched_.push_back(c);
    } else if (!(d < dist)) {
      return;
    }
    dist = d;
    if (c < n2_) columns_[c].pred = static_cast<std::uint32_t>(row);
    queue_.push_back({d, rankOf(c), c});
    std::push_heap(queue_.begin(), queue_.end(), LaterFirst{});
  }

  std::uint64_t rankOf(std::uint64_t c) const noexcept {
    constexpr std::uint64_t kMatched = std::uint64_t{1} << 62;
    if (c < n2_) return g_.columnPoint[c] + (columns_[c].owner == kFree ? 0 : kMatched);
    return c == n2_ + source_ ? n2_ : n2_ + 1 + g_.rowPoint[c - n2_] + (isFree(c) ? 0 : kMatched);
  }

  // Relaxes every edge of row r, reached at distance `base`.
  void relaxRow(std::size_t r, double base) {
    const double ur = rows_[r].u;
    for (std::uint64_t e = g_.rowStart[r]; e < g_.rowStart[r + 1]; ++e) {
      const std::uint32_t c = g_.column[e];
      Column& col = columns_[c];
      if (col.state == kDone) continue;
      reach(c, base + ((g_.cost[e] - ur) - col.v), r, col.dist, col.state);
    }
    if (unmatchedState_[r] != kDone)
      reach(n2_ + r, base + (threshold_ - ur), r, unmatchedDist_[r], unmatchedState_[r]);
  }

  void insertRow(std::size_t s) {
    source_ = s;
    relaxRow(s, 0.0);
    std::uint64_t end = kNone;
    double total = 0.0;
    while (!queue_.empty()) {
      std::pop_heap(queue_.begin(), queue_.end(), LaterFirst{});
      const QueueEntry top = queue_.back();
      queue_.pop_back();
      const std::uint64_t c = top.column;
      if (stateOf(c) == kDone || top.dist > distOf(c)) continue;  // superseded
      stateOf(c) = kDone;
      if (isFree(c)) {
        end = c;
        total = top.dist;
        break;
      }
      settled_.push_back(c);
      relaxRow(ownerOf(c), top.dist);
    }
    // Row s's own "unmatched" column is free and always queued, with a finite
    // distance, so a path was found.

    // Potentials: every settled column moves by (total - its distance), so
    // its matched edge stays tight and every reduced cost stays >= 0.
    for (const std::uint64_t c : settled_) {
      const double delta = total - distOf(c);
      if (c < n2_) columns_[c].v -= delta;
      rows_[ownerOf(c)].u += delta;
    }
    rows_[s].u += total;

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

    for (const std::uint64_t t : touched_) {
      distOf(t) = kInfinity;
      stateOf(t) = kUntouched;
    }
    touched_.clear();
    settled_.clear();
    queue_.clear();
  }

  const Candidates& g_;
  std::size_t n1_, n2_;
  double threshold_;
  std::size_t source_ = 0;  // the row joining
  WorkVector<std::uint32_t> rowOfPoint_;  // internal row of each first-pattern point
  struct Row {
    double u = 0.0;                // potential
    std::uint64_t column = kNone;  // its column, kNone until the row joins
  };
  struct Column {
    double dist = kInfinity;   // tentative distance in the current search
    double v = 0.0;            // potential
    std::uint32_t owner = kFree;  // its row, kFree while free
    std::uint32_t pred = 0;       // row it was last reached from
    std::uint8_t state = kUntouched;
  };
  WorkVector<Row> rows_;
  WorkVector<Column> columns_;
  WorkVector<double> unmatchedDist_;  // the same for the "unmatched" columns
  WorkVector<std::uint8_t> unmatchedState_;
  WorkVector<std::uint64_t> touched_, settled_;
  WorkVector<QueueEntry> queue_;
};

}  // namespace

Solution solveMatching(const Candidates& candidates, std::size_t n1, std::size_t n2, double threshold) {
  Solver solver(candidates, n1, n2, threshold);
  solver.run();
  return solver.result();
}

}  // namespace pointproto::optimal
