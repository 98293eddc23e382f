#include "optimal/dense.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include "optimal/dense_scan.h"
#include "optimal/roots.h"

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
// +infinity is one threshold, a pair cost is rest; ordered by splitLess
// (the key units * threshold + rest rounded once, then units, then rest).
struct Split {
  using V = SplitValue;
  double threshold;
  V entry(double a) const noexcept { return splitEntry(a); }
  static V zero() noexcept { return {0.0, 0.0}; }
  static V far() noexcept { return {kInfinity, 0.0}; }
  static V add(V a, V b) noexcept { return {a.units + b.units, a.rest + b.rest}; }
  static V sub(V a, V b) noexcept { return {a.units - b.units, a.rest - b.rest}; }
  bool less(V a, V b) const noexcept { return splitLess(a, b, threshold); }
  static bool equal(V a, V b) noexcept { return a.units == b.units && a.rest == b.rest; }
};

constexpr std::int64_t kNone = -1;

// The rows of a table held whole (the table's own storage).
class StoredRows {
 public:
  StoredRows(std::span<const double> table, std::size_t cols) : table_(table), cols_(cols) {}
  const double* row(std::size_t i) noexcept { return table_.data() + i * cols_; }
  double entry(std::size_t i, std::size_t j) const noexcept { return table_[i * cols_ + j]; }

 private:
  std::span<const double> table_;
  std::size_t cols_;
};

// The rows of DenseCosts, kept in at most 8 bytes per candidate pair. A row
// whose every entry is a candidate is kept whole (8 bytes an entry); any
// other row as its candidate entries in column order and a bit per column
// telling which columns they are (8 bytes per candidate and cols / 8 bytes),
// written back out with +infinity between them when the row is read. The
// bits of the rows that have them make the whole more than 8 bytes per
// candidate pair, so the rows that take the most room (about one in 60) are
// not kept: they are priced again from the coordinates each time they are
// read. With every pair a candidate every row is kept whole: the table.
// A row pointer is valid until the next call of row().
class PricedRows {
 public:
  // count: the candidate entries of each row.
  PricedRows(const DenseCosts& costs, std::span<const std::uint32_t> count)
      : costs_(costs),
        cols_(costs.cols()),
        words_((costs.cols() + 63) / 64),
        valueStart_(costs.rows(), kAbsent),
        maskStart_(costs.rows(), kAbsent),
        buffer_(costs.cols()) {
    const std::size_t rows = costs.rows();
    auto room = [&](std::size_t i) {
      return count[i] == cols_ ? std::uint64_t{cols_} : std::uint64_t{count[i]} + words_;
    };
    std::uint64_t budget = 0, used = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      budget += count[i];
      used += room(i);
    }
    // Rows left out, the largest first (the lowest among equals), until the
    // rest fit into one 8-byte word per candidate.
    WorkVector<bool> kept(rows, true);
    if (used > budget) {
      WorkVector<std::uint32_t> order(rows);
      for (std::size_t i = 0; i < rows; ++i) order[i] = static_cast<std::uint32_t>(i);
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return room(a) > room(b); });
      for (std::size_t k = 0; k < rows && used > budget; ++k) {
        kept[order[k]] = false;
        used -= room(order[k]);
      }
    }
    std::uint64_t values = 0, masks = 0;
    for (std::size_t i = 0; i < rows; ++i) {
      if (!kept[i]) continue;
      valueStart_[i] = values;
      values += count[i];
      if (count[i] != cols_) {
        maskStart_[i] = masks;
        masks += words_;
      }
    }
    values_.resize(values);
    masks_.resize(masks);
    for (std::size_t i = 0; i < rows; ++i) {
      if (!kept[i]) continue;
      costs_.priceRow(i, buffer_.data());
      double* v = values_.data() + valueStart_[i];
      if (maskStart_[i] == kAbsent) {
        std::copy_n(buffer_.data(), cols_, v);
        continue;
      }
      std::uint64_t* mask = masks_.data() + maskStart_[i];
      std::size_t e = 0;
      for (std::size_t j = 0; j < cols_; ++j)
        if (buffer_[j] != kInfinity) {
          mask[j / 64] |= std::uint64_t{1} << (j % 64);
          v[e++] = buffer_[j];
        }
    }
  }

  const double* row(std::size_t i) noexcept {
    if (valueStart_[i] == kAbsent) {
      costs_.priceRow(i, buffer_.data());
      return buffer_.data();
    }
    const double* v = values_.data() + valueStart_[i];
    if (maskStart_[i] == kAbsent) return v;
    // Each candidate into its column, +infinity between them.
    expandRow(v, values_.size() - valueStart_[i], masks_.data() + maskStart_[i], cols_, buffer_.data());
    return buffer_.data();
  }
  double entry(std::size_t i, std::size_t j) const noexcept { return costs_.entry(i, j); }

 private:
  static constexpr std::uint64_t kAbsent = std::numeric_limits<std::uint64_t>::max();
  const DenseCosts& costs_;
  std::size_t cols_, words_;
  WorkVector<std::uint64_t> valueStart_, maskStart_;  // per row, or kAbsent
  WorkVector<double> values_;
  WorkVector<std::uint64_t> masks_;
  WorkVector<double> buffer_;
};

template <class Ops, class Rows>
class Lap {
  using V = typename Ops::V;
  // Split values go through the scans of dense_scan.h.
  static constexpr bool kSplit = std::is_same_v<Ops, Split>;

 public:
  Lap(Rows& table, std::size_t rows, std::size_t n, Ops ops)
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
      if (table_.entry(i, j) != kInfinity) out[i] = static_cast<std::int32_t>(j);
    }
    return out;
  }

 private:
  // Row i of the padded table; valid until the next call.
  const double* row(std::size_t i) noexcept { return i < rows_ ? table_.row(i) : zeros_.data(); }

  // Column reduction: v_j = least entry of column j, which goes to the row
  // of that entry (the lowest such row) unless the row already holds a
  // column; scanned from the last column so that a row keeps the lowest
  // column of its minima. Returns the number of rows without a column, listed
  // in free_ with the rows that hold a column and could do better.
  std::size_t reduceColumns() {
    // Column minima by rows, so that the table is read in its order; the
    // lowest row wins among equal entries.
    WorkVector<V> least(n_, Ops::far());
    WorkVector<std::int64_t> leastRow(n_, 0);
    bool first = true;
    for (std::size_t i = 0; i < n_; ++i) {
      if (i > rows_) break;  // the padding rows are alike: the first of them is enough
      const double* r = row(i);
      if constexpr (kSplit) {
        if (!first) {
          lowerColumnsSplit(r, least.data(), leastRow.data(), n_, static_cast<std::int64_t>(i), ops_.threshold);
          continue;
        }
      }
      for (std::size_t j = 0; j < n_; ++j) {
        const V c = ops_.entry(r[j]);
        if (first || ops_.less(c, least[j])) {
          least[j] = c;
          leastRow[j] = static_cast<std::int64_t>(i);
        }
      }
      first = false;
    }
    WorkVector<std::uint32_t> matches(n_, 0);
    for (std::size_t jj = n_; jj-- > 0;) {
      const auto best = static_cast<std::size_t>(leastRow[jj]);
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
        const double* r = row(i);
        V least = Ops::far();
        if constexpr (kSplit) {
          least = reducedRowSplit(r, v_.data(), n_, j1, ops_.threshold).least;
        } else {
          for (std::size_t j = 0; j < n_; ++j) {
            if (j == j1) continue;
            const V h = Ops::sub(ops_.entry(r[j]), v_[j]);
            if (ops_.less(h, least)) least = h;
          }
        }
        if (ops_.less(least, Ops::far())) v_[j1] = Ops::sub(ops_.entry(r[j1]), least);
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
      const double* r = row(i);
      V umin = Ops::sub(ops_.entry(r[0]), v_[0]), usub = Ops::far();
      std::size_t j1 = 0, j2 = 0;
      bool found = false;
      if constexpr (kSplit) {
        // The loop below leaves umin the least reduced cost (the lowest
        // column among equals) and, whenever the least of the others has
        // finite units, usub that least (the lowest column among equals):
        // the same two passes over the columns in lanes. Otherwise the loop.
        const SplitScanResult best = reducedRowSplit(r, v_.data(), n_, n_, ops_.threshold);
        if (best.at < n_) {
          const SplitScanResult second = reducedRowSplit(r, v_.data(), n_, best.at, ops_.threshold);
          if (second.at < n_) {
            umin = best.least;
            j1 = best.at;
            usub = second.least;
            j2 = second.at;
            found = true;
          }
        }
      }
      for (std::size_t j = 1; j < n_ && !found; ++j) {
        const V h = Ops::sub(ops_.entry(r[j]), v_[j]);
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
    settled_.clear();
    // The least tentative distance, the lowest column among equals; after
    // the first, each scan finds the next one as it goes.
    V least = far;
    std::size_t at = n_;
    if constexpr (kSplit) {
      const SplitScanResult first = startRowSplit(row(f), v_.data(), shadow_.data(), d_.data(), pred_.data(), n_,
                                                  static_cast<std::int64_t>(f), ops_.threshold);
      least = first.least;
      at = first.at;
    } else {
      const double* r = row(f);
      for (std::size_t j = 0; j < n_; ++j) {
        shadow_[j] = v_[j];
        d_[j] = Ops::sub(ops_.entry(r[j]), v_[j]);
        pred_[j] = static_cast<std::int64_t>(f);
      }
      for (std::size_t j = 0; j < n_; ++j)
        if (ops_.less(d_[j], least)) {
          least = d_[j];
          at = j;
        }
    }
    while (y_[at] != kNone) {
      settled_.push_back({at, least});
      d_[at] = far;
      shadow_[at] = closed;
      const auto i = static_cast<std::size_t>(y_[at]);
      const double* r = row(i);
      const V u1 = Ops::sub(Ops::sub(ops_.entry(r[at]), v_[at]), least);
      const auto owner = static_cast<std::int64_t>(i);
      if constexpr (!kSplit) {
        const ScanResult next = scanRow(r, shadow_.data(), d_.data(), pred_.data(), n_, u1, owner);
        least = next.least;
        at = next.at;
      } else {
        const SplitScanResult next =
            scanRowSplit(r, shadow_.data(), d_.data(), pred_.data(), n_, u1, owner, ops_.threshold);
        least = next.least;
        at = next.at;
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

  Rows& table_;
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
  StoredRows stored(table, cols);
  if (capped) return Lap<Split, StoredRows>(stored, rows, cols, Split{threshold}).run();
  return Lap<Plain, StoredRows>(stored, rows, cols, Plain{threshold}).run();
}

WorkVector<std::int32_t> solveDense(const DenseCosts& costs, std::span<const std::uint32_t> count) {
  const std::size_t rows = costs.rows(), cols = costs.cols();
  if (rows == 0) return {};
  bool capped = false;
  for (std::size_t i = 0; i < rows; ++i) capped = capped || count[i] != cols;
  PricedRows priced(costs, count);
  if (capped) return Lap<Split, PricedRows>(priced, rows, cols, Split{costs.threshold()}).run();
  return Lap<Plain, PricedRows>(priced, rows, cols, Plain{costs.threshold()}).run();
}

DenseCosts::DenseCosts(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                       std::size_t n2, const distance::CostModel& model, double threshold,
                       const Categories& categories)
    : points1_(points1),
      points2_(points2),
      n1_(n1),
      n2_(n2),
      model_(model),
      threshold_(threshold),
      categories_(categories),
      transposed_(n1 > n2),
      lanes_(std::all_of(model.dimKinds.begin(), model.dimKinds.end(), [](std::int32_t k) { return k != 0; })) {}

double DenseCosts::pairCost(std::size_t i, std::size_t j) const noexcept {
  double c = distance::pointCost(points1_.data() + i, n1_, points2_.data() + j, n2_, model_);
  if (categories_.present() && categories_.first[i] != categories_.second[j]) c = c + categories_.labelCost;
  return c;
}

double DenseCosts::entry(std::size_t r, std::size_t s) const noexcept {
  const double c = transposed_ ? pairCost(s, r) : pairCost(r, s);
  return threshold_ > c ? c : kInfinity;
}

void DenseCosts::priceRow(std::size_t r, double* out) const noexcept {
  const std::size_t n = cols();
  if (!lanes_) {
    for (std::size_t s = 0; s < n; ++s) out[s] = entry(r, s);
    return;
  }
  // pointCost with every coordinate Euclidean: the sum of (w w) d d over k
  // ascending from 0.0, d = (first pattern's coordinate) - (second's), its
  // root, raised to the power unless that is 1, + 0.0 (the separate sum);
  // each step here is that step for every column of the row. The root in
  // lanes adds the 0.0 at once; a root is never -0.0 (the sum starts at
  // +0.0), so the power of it is the power of the root.
  const std::size_t nDims = model_.nDims();
  for (std::size_t k = 0; k < nDims; ++k) {
    const double w = model_.dimWeights[k];
    const double ww = w * w;
    if (!transposed_) {
      const double x = points1_[r + k * n1_];
      const double* y = points2_.data() + k * n2_;
      if (k == 0)
        for (std::size_t s = 0; s < n; ++s) {
          const double d = x - y[s];
          out[s] = 0.0 + ww * d * d;
        }
      else
        for (std::size_t s = 0; s < n; ++s) {
          const double d = x - y[s];
          out[s] = out[s] + ww * d * d;
        }
    } else {
      const double* x = points1_.data() + k * n1_;
      const double y = points2_[r + k * n2_];
      if (k == 0)
        for (std::size_t s = 0; s < n; ++s) {
          const double d = x[s] - y;
          out[s] = 0.0 + ww * d * d;
        }
      else
        for (std::size_t s = 0; s < n; ++s) {
          const double d = x[s] - y;
          out[s] = out[s] + ww * d * d;
        }
    }
  }
  if (nDims == 0) std::fill(out, out + n, 0.0);
  squareRoots(out, n);
  if (model_.power != 1.0) {
    const double p = model_.power;
    for (std::size_t s = 0; s < n; ++s) out[s] = std::pow(out[s], p) + 0.0;
  }
  if (categories_.present()) {
    for (std::size_t s = 0; s < n; ++s) {
      const std::size_t i = transposed_ ? s : r, j = transposed_ ? r : s;
      if (categories_.first[i] != categories_.second[j]) out[s] = out[s] + categories_.labelCost;
    }
  }
  for (std::size_t s = 0; s < n; ++s) out[s] = threshold_ > out[s] ? out[s] : kInfinity;
}

std::uint64_t DenseCosts::candidates(std::span<std::uint32_t> count, double* scratch) const noexcept {
  std::uint64_t total = 0;
  const std::size_t n = cols();
  for (std::size_t r = 0; r < rows(); ++r) {
    priceRow(r, scratch);
    std::uint32_t c = 0;
    for (std::size_t s = 0; s < n; ++s) c += scratch[s] != kInfinity;
    count[r] = c;
    total += c;
  }
  return total;
}

}  // namespace pointproto::optimal
