#include "optimal/dense.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "optimal/dense_scan.h"

namespace pointproto::optimal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Values in one double: every entry is a pair cost.
struct Plain {
  using V = double;
  double threshold;
  V entry(double a) const noexcept { return a; }
  static V zero() noexcept { return 0.0; }
  static V far() noexcept { return kInfinity; }
  static V add(V a, V b) noexcept { return a + b; }
  static V sub(V a, V b) noexcept { return a - b; }
  bool less(V a, V b) const noexcept { return a < b; }
  static bool equal(V a, V b) noexcept { return a == b; }
};

// Values as units * threshold + rest (see Value in solver.cpp): the entry
// +infinity is one threshold, a pair cost is rest; ordered by the key
// units * threshold + rest rounded once, then units, then rest.
struct Split {
  struct V {
    double units, rest;
  };
  double threshold;
  V entry(double a) const noexcept { return a == kInfinity ? V{1.0, 0.0} : V{0.0, a}; }
  static V zero() noexcept { return {0.0, 0.0}; }
  static V far() noexcept { return {kInfinity, 0.0}; }
  static V add(V a, V b) noexcept { return {a.units + b.units, a.rest + b.rest}; }
  static V sub(V a, V b) noexcept { return {a.units - b.units, a.rest - b.rest}; }
  bool less(V a, V b) const noexcept {
    if (a.units == kInfinity || b.units == kInfinity) return b.units == kInfinity && a.units != kInfinity;
    const double ka = std::fma(a.units, threshold, a.rest), kb = std::fma(b.units, threshold, b.rest);
    if (ka != kb) return ka < kb;
    if (a.units != b.units) return a.units < b.units;
    return a.rest < b.rest;
  }
  static bool equal(V a, V b) noexcept { return a.units == b.units && a.rest == b.rest; }
};

constexpr std::int64_t kNone = -1;

template <class Ops>
class Lap {
  using V = typename Ops::V;

 public:
  Lap(std::span<const double> table, std::size_t rows, std::size_t n, Ops ops)
      : table_(table),
        rows_(rows),
        n_(n),
        ops_(ops),
        zeros_(n, 0.0),
        x_(n, kNone),
        y_(n, kNone),
        v_(n),
        d_(n),
        shadow_(n),
        pred_(n),
        free_(n) {
    settled_.reserve(n);
  }

  WorkVector<std::int32_t> run() {
    std::size_t nFree = reduceColumns();
    for (int round = 0; round < 2 && nFree > 0; ++round) nFree = reduceRows(nFree);
    for (std::size_t f = 0; f < nFree; ++f) augment(static_cast<std::size_t>(free_[f]));
    WorkVector<std::int32_t> out(rows_, -1);
    for (std::size_t i = 0; i < rows_; ++i) {
      const auto j = static_cast<std::size_t>(x_[i]);
      if (table_[i * n_ + j] != kInfinity) out[i] = static_cast<std::int32_t>(j);
    }
    return out;
  }

 private:
  const double* row(std::size_t i) const noexcept { return i < rows_ ? table_.data() + i * n_ : zeros_.data(); }
  V cost(std::size_t i, std::size_t j) const noexcept { return ops_.entry(row(i)[j]); }

  // Column reduction: v_j = least entry of column j, which goes to the row
  // of that entry (the lowest such row) unless the row already holds a
  // column; scanned from the last column so that a row keeps the lowest
  // column of its minima. Returns the number of rows without a column, listed
  // in free_ with the rows that hold a column and could do better.
  std::size_t reduceColumns() {
    // Column minima by rows, so that the table is read in its order; the
    // lowest row wins among equal entries.
    WorkVector<V> least(n_, Ops::far());
    WorkVector<std::size_t> leastRow(n_, 0);
    bool first = true;
    for (std::size_t i = 0; i < n_; ++i) {
      if (i > rows_) break;  // the padding rows are alike: the first of them is enough
      const double* r = row(i);
      for (std::size_t j = 0; j < n_; ++j) {
        const V c = ops_.entry(r[j]);
        if (first || ops_.less(c, least[j])) {
          least[j] = c;
          leastRow[j] = i;
        }
      }
      first = false;
    }
    WorkVector<std::uint32_t> matches(n_, 0);
    for (std::size_t jj = n_; jj-- > 0;) {
      const std::size_t best = leastRow[jj];
      v_[jj] = least[jj];
      if (++matches[best] == 1) {
        x_[best] = static_cast<std::int64_t>(jj);
        y_[jj] = static_cast<std::int64_t>(best);
      } else if (ops_.less(least[jj], v_[static_cast<std::size_t>(x_[best])])) {
        y_[static_cast<std::size_t>(x_[best])] = kNone;
        x_[best] = static_cast<std::int64_t>(jj);
        y_[jj] = static_cast<std::int64_t>(best);
      }
    }
    // Reduction transfer: a row that holds the only column it took passes
    // its margin over its second best column on to that column's price.
    std::size_t nFree = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      if (matches[i] == 0) {
        free_[nFree++] = static_cast<std::int64_t>(i);
      } else if (matches[i] == 1) {
        const auto j1 = static_cast<std::size_t>(x_[i]);
        V least = Ops::far();
        for (std::size_t j = 0; j < n_; ++j) {
          if (j == j1) continue;
          const V h = Ops::sub(cost(i, j), v_[j]);
          if (ops_.less(h, least)) least = h;
        }
        if (ops_.less(least, Ops::far())) v_[j1] = Ops::sub(cost(i, j1), least);
      }
    }
    return nFree;
  }

  // One round of augmenting row reduction over the free rows: each takes
  // its best column, lowering that column's price to its second best value,
  // and the row it displaces is served next (or later, on a tie). The
  // immediate re-serving is bounded so that near-ties cannot make it crawl;
  // rows left over go to the augmentation, which needs only that every row
  // holding a column holds one of its least reduced cost.
  std::size_t reduceRows(std::size_t nFree) {
    std::size_t k = 0, previous = nFree, budget = 4 * n_ + 16;
    nFree = 0;
    while (k < previous) {
      const auto i = static_cast<std::size_t>(free_[k++]);
      V umin = Ops::sub(cost(i, 0), v_[0]), usub = Ops::far();
      std::size_t j1 = 0, j2 = 0;
      for (std::size_t j = 1; j < n_; ++j) {
        const V h = Ops::sub(cost(i, j), v_[j]);
        if (ops_.less(h, usub)) {
          if (!ops_.less(h, umin)) {
            usub = h;
            j2 = j;
          } else {
            usub = umin;
            umin = h;
            j2 = j1;
            j1 = j;
          }
        }
      }
      std::int64_t i0 = y_[j1];
      const bool strictly = ops_.less(umin, usub);
      if (strictly) {
        v_[j1] = Ops::sub(v_[j1], Ops::sub(usub, umin));
      } else if (i0 != kNone) {
        j1 = j2;
        i0 = y_[j2];
      }
      if (i0 != kNone) x_[static_cast<std::size_t>(i0)] = kNone;
      x_[i] = static_cast<std::int64_t>(j1);
      y_[j1] = static_cast<std::int64_t>(i);
      if (i0 != kNone) {
        if (strictly && budget > 0) {
          --budget;
          free_[--k] = i0;
        } else {
          free_[nFree++] = i0;
        }
      }
    }
    return nFree;
  }

  // A shortest augmenting path from the free row f: Dijkstra on reduced
  // costs over the columns in their own order, one column settled at a time
  // (the least tentative distance, the lowest column among equals); the
  // search ends at the first free column settled. Settled columns leave the
  // scans through their shadow price -infinity (every reduced cost to them
  // is then +infinity, never below a tentative distance) and a tentative
  // distance of +infinity; their distances are kept in the settled list.
  // Then the prices of the settled columns move by (their distance - the
  // path's length), and the path is flipped.
  void augment(std::size_t f) {
    const V far = Ops::far();
    const V closed = Ops::sub(Ops::zero(), far);
    {
      const double* r = row(f);
      for (std::size_t j = 0; j < n_; ++j) {
        shadow_[j] = v_[j];
        d_[j] = Ops::sub(ops_.entry(r[j]), v_[j]);
        pred_[j] = static_cast<std::int64_t>(f);
      }
    }
    settled_.clear();
    // The least tentative distance, the lowest column among equals; after
    // the first, each scan finds the next one as it goes.
    V least = far;
    std::size_t at = n_;
    for (std::size_t j = 0; j < n_; ++j)
      if (ops_.less(d_[j], least)) {
        least = d_[j];
        at = j;
      }
    while (y_[at] != kNone) {
      settled_.push_back({at, least});
      d_[at] = far;
      shadow_[at] = closed;
      const auto i = static_cast<std::size_t>(y_[at]);
      const double* r = row(i);
      const V u1 = Ops::sub(Ops::sub(ops_.entry(r[at]), v_[at]), least);
      const auto owner = static_cast<std::int64_t>(i);
      if constexpr (std::is_same_v<V, double>) {
        const ScanResult next = scanRow(r, shadow_.data(), d_.data(), pred_.data(), n_, u1, owner);
        least = next.least;
        at = next.at;
      } else {
        least = far;
        at = n_;
        for (std::size_t j = 0; j < n_; ++j) {
          const V h = Ops::sub(Ops::sub(ops_.entry(r[j]), shadow_[j]), u1);
          const bool shorter = ops_.less(h, d_[j]);
          const V dj = shorter ? h : d_[j];
          d_[j] = dj;
          pred_[j] = shorter ? owner : pred_[j];
          if (ops_.less(dj, least)) {
            least = dj;
            at = j;
          }
        }
      }
    }
    const std::size_t end = at;
    const V length = least;
    for (const auto& [j, dist] : settled_) v_[j] = Ops::add(v_[j], Ops::sub(dist, length));
    // Flip the path.
    std::size_t j = end;
    while (true) {
      const auto i = static_cast<std::size_t>(pred_[j]);
      y_[j] = static_cast<std::int64_t>(i);
      const std::int64_t next = x_[i];
      x_[i] = static_cast<std::int64_t>(j);
      if (i == f) break;
      j = static_cast<std::size_t>(next);
    }
  }

  std::span<const double> table_;
  std::size_t rows_, n_;
  Ops ops_;
  WorkVector<double> zeros_;        // the padding rows
  WorkVector<std::int64_t> x_, y_;  // column of each row, row of each column
  WorkVector<V> v_, d_, shadow_;
  WorkVector<std::int64_t> pred_, free_;
  WorkVector<std::pair<std::size_t, V>> settled_;
};

}  // namespace

WorkVector<std::int32_t> solveDense(std::span<const double> table, std::size_t rows, std::size_t cols,
                                    double threshold) {
  if (rows == 0) return {};
  bool capped = false;
  for (double a : table) capped = capped || a == kInfinity;
  if (capped) return Lap<Split>(table, rows, cols, Split{threshold}).run();
  return Lap<Plain>(table, rows, cols, Plain{threshold}).run();
}

}  // namespace pointproto::optimal
