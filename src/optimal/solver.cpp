#include "optimal/solver.h"

#include <algorithm>
#include <limits>

namespace pointproto::optimal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();

enum : std::uint8_t { kUntouched = 0, kReached = 1, kDone = 2 };

// A tentative distance and the tie rank of its column: a real column j
// ranks j, the joining row's own "unmatched" column ranks n2, row r's ranks
// n2 + 1 + r. So among equal distances a path that matches one more pair
// comes first, then the one that leaves the joining row unmatched (earlier
// rows keep their partners), then the others by row.
struct QueueEntry {
  double dist;
  std::uint64_t rank;
};

// Orders the heap so that its top is the smallest distance, then the
// smallest rank.
struct LaterFirst {
  bool operator()(const QueueEntry& a, const QueueEntry& b) const noexcept {
    return a.dist > b.dist || (a.dist == b.dist && a.rank > b.rank);
  }
};

// Columns 0 .. n2 - 1 are the second pattern's points; column n2 + r is row
// r's "unmatched" column, adjacent to row r alone, of cost threshold.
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
        u_(n1, 0.0),
        v_(n2, 0.0),
        columnOfRow_(n1, kNone),
        rowOfColumn_(n2, kFree),
        pred_(n2, 0),
        dist_(n1 + n2, kInfinity),
        state_(n1 + n2, kUntouched) {}

  void run() {
    for (std::size_t s = 0; s < n1_; ++s) insertRow(s);
  }

  Solution result() const {
    Solution out;
    out.match1.assign(n1_, -1);
    out.match2.assign(n2_, -1);
    out.pairOf.assign(n1_, g_.pairs());
    out.rowDual.resize(n1_);
    out.colDual.resize(n2_);
    for (std::size_t i = 0; i < n1_; ++i) {
      out.rowDual[i] = threshold_ - u_[i];
      const std::uint64_t c = columnOfRow_[i];
      if (c >= n2_) continue;
      out.match1[i] = static_cast<std::int32_t>(c);
      out.match2[c] = static_cast<std::int32_t>(i);
      const auto begin = g_.column.begin() + static_cast<std::ptrdiff_t>(g_.rowStart[i]);
      const auto end = g_.column.begin() + static_cast<std::ptrdiff_t>(g_.rowStart[i + 1]);
      out.pairOf[i] = static_cast<std::uint64_t>(std::lower_bound(begin, end, static_cast<std::uint32_t>(c)) -
                                                 g_.column.begin());
    }
    for (std::size_t j = 0; j < n2_; ++j) out.colDual[j] = -v_[j];
    return out;
  }

 private:
  bool isFree(std::uint64_t c) const noexcept {
    return c < n2_ ? rowOfColumn_[c] == kFree : columnOfRow_[c - n2_] != c;
  }

  std::size_t ownerOf(std::uint64_t c) const noexcept {
    return c < n2_ ? rowOfColumn_[c] : static_cast<std::size_t>(c - n2_);
  }

  void reach(std::uint64_t c, double d, std::size_t row) {
    if (state_[c] == kDone) return;
    if (state_[c] == kUntouched) {
      state_[c] = kReached;
      touched_.push_back(c);
    } else if (!(d < dist_[c])) {
      return;
    }
    dist_[c] = d;
    if (c < n2_) pred_[c] = static_cast<std::uint32_t>(row);
    queue_.push_back({d, rankOf(c)});
    std::push_heap(queue_.begin(), queue_.end(), LaterFirst{});
  }

  std::uint64_t rankOf(std::uint64_t c) const noexcept {
    if (c < n2_) return c;
    return c == n2_ + source_ ? n2_ : c + 1;
  }

  std::uint64_t columnOf(std::uint64_t rank) const noexcept {
    if (rank < n2_) return rank;
    return rank == n2_ ? n2_ + source_ : rank - 1;
  }

  // Relaxes every edge of row r, reached at distance `base`.
  void relaxRow(std::size_t r, double base) {
    const double ur = u_[r];
    for (std::uint64_t e = g_.rowStart[r]; e < g_.rowStart[r + 1]; ++e) {
      const std::uint32_t c = g_.column[e];
      if (state_[c] == kDone) continue;
      reach(c, base + ((g_.cost[e] - ur) - v_[c]), r);
    }
    reach(n2_ + r, base + (threshold_ - ur), r);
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
      const std::uint64_t c = columnOf(top.rank);
      if (state_[c] == kDone || top.dist > dist_[c]) continue;  // superseded
      state_[c] = kDone;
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
      const double delta = total - dist_[c];
      if (c < n2_) v_[c] -= delta;
      u_[ownerOf(c)] += delta;
    }
    u_[s] += total;

    // Flip the path: each row on it takes the column it was reached through.
    std::uint64_t c = end;
    while (true) {
      const std::size_t r = c < n2_ ? pred_[c] : static_cast<std::size_t>(c - n2_);
      const std::uint64_t previous = columnOfRow_[r];
      columnOfRow_[r] = c;
      if (c < n2_) rowOfColumn_[c] = static_cast<std::uint32_t>(r);
      if (r == s) break;
      c = previous;
    }

    for (const std::uint64_t t : touched_) {
      dist_[t] = kInfinity;
      state_[t] = kUntouched;
    }
    touched_.clear();
    settled_.clear();
    queue_.clear();
  }

  const Candidates& g_;
  std::size_t n1_, n2_;
  double threshold_;
  std::size_t source_ = 0;  // the row joining
  WorkVector<double> u_, v_;
  WorkVector<std::uint64_t> columnOfRow_;  // kNone until the row joins
  WorkVector<std::uint32_t> rowOfColumn_;  // kFree while the column is free
  WorkVector<std::uint32_t> pred_;         // row a column was last reached from
  WorkVector<double> dist_;
  WorkVector<std::uint8_t> state_;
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
