#include "optimal/candidates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace pointproto::optimal {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Cells are wider than the bound by this relative margin, so that two points
// within the bound of each other never lie more than one cell apart, whatever
// the rounding of (x - lo) / side.
constexpr double kCellMargin = 1e-6;
constexpr std::size_t kMaxGridDims = 3;

struct GridDim {
  std::size_t k = 0;  // the coordinate
  double lo = 0.0;    // smallest value of either pattern on it
  double side = 0.0;  // cell width, at least the coordinate's bound
  std::uint64_t cells = 1;
};

// The second pattern's points sorted by grid cell (counting sort, so indexes
// ascend within a cell). With no grid coordinate it is one cell of every
// point. A point left out for a coordinate that is not finite on a grid
// coordinate (which has weight > 0 and power > 0) prices to inf or NaN against
// every point, so it is never a candidate.
struct Grid {
  std::array<GridDim, kMaxGridDims> dims{};
  std::size_t nDims = 0;
  WorkVector<std::uint64_t> cellStart;  // cells + 1 entries
  WorkVector<double> coords;            // the points' coordinates in cell order, point-major
};

// Picks the grid coordinates: the bounded ones on which the two patterns
// together span the most bounds (at least two), up to three, and splits a
// budget of max(64, 2 n2) cells among them. The range covers both patterns,
// so that first-pattern points far from the second's fall into empty cells
// rather than all into one.
void chooseGridDims(Grid& grid, const WorkVector<double>& points1, std::size_t n1, const WorkVector<double>& points2,
                    std::size_t n2, std::size_t nDims, std::span<const double> bounds) {
  struct Option {
    GridDim dim;
    double span;  // range / bound
    double range;
  };
  WorkVector<Option> options;
  for (std::size_t k = 0; k < nDims; ++k) {
    if (!std::isfinite(bounds[k]) || n2 == 0) continue;
    double lo = kInfinity, hi = -kInfinity;
    for (const auto& [points, n] : {std::pair{&points1, n1}, std::pair{&points2, n2}})
      for (std::size_t j = 0; j < n; ++j) {
        const double v = (*points)[j * nDims + k];
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    const double range = hi - lo;
    const double width = bounds[k] * (1.0 + kCellMargin);
    if (!std::isfinite(range) || !std::isfinite(width) || !(range / width >= 2.0)) continue;
    options.push_back({{k, lo, width, 1}, range / width, range});
  }
  std::sort(options.begin(), options.end(), [](const Option& a, const Option& b) {
    return a.span > b.span || (a.span == b.span && a.dim.k < b.dim.k);
  });
  if (options.size() > kMaxGridDims) options.resize(kMaxGridDims);

  double budget = std::max(64.0, 2.0 * static_cast<double>(n2));
  for (std::size_t o = 0; o < options.size(); ++o) {
    const double perDim = std::floor(std::pow(budget, 1.0 / static_cast<double>(options.size() - o)));
    const double wanted = std::floor(options[o].span) + 1.0;
    const double cells = std::min(wanted, perDim);
    if (cells < 3.0) continue;
    GridDim dim = options[o].dim;
    // Fewer cells than bounds: wider cells (cells <= range / width, so the
    // side stays above the width), `cells` of them.
    if (cells < wanted) dim.side = options[o].range / (cells - 0.5);
    dim.cells = static_cast<std::uint64_t>(std::floor(options[o].range / dim.side)) + 1;
    budget = std::floor(budget / static_cast<double>(dim.cells));
    grid.dims[grid.nDims++] = dim;
  }
}

constexpr std::uint64_t kNoCell = std::numeric_limits<std::uint64_t>::max();

// Cell of a point (its coordinates at x), clamped into the grid, or kNoCell
// for a coordinate that is not finite on a grid coordinate.
std::uint64_t cellOf(const Grid& grid, const double* x) {
  std::uint64_t id = 0;
  for (std::size_t g = 0; g < grid.nDims; ++g) {
    const GridDim& dim = grid.dims[g];
    const double v = x[dim.k];
    if (!std::isfinite(v)) return kNoCell;
    const double t = std::floor((v - dim.lo) / dim.side);
    id = id * dim.cells + (t <= 0.0 ? 0 : std::min(static_cast<std::uint64_t>(t), dim.cells - 1));
  }
  return id;
}

// The box of cells around a point (its coordinates at x), per grid
// coordinate from first[g] to last[g]; false when it holds no cell (the
// point is out of reach of every cell, or not finite).
bool cellBox(const Grid& grid, const double* x, std::array<std::uint64_t, kMaxGridDims>& first,
             std::array<std::uint64_t, kMaxGridDims>& last) {
  for (std::size_t g = 0; g < grid.nDims; ++g) {
    const GridDim& dim = grid.dims[g];
    const double t = (x[dim.k] - dim.lo) / dim.side;
    if (!(t > -2.0 && t < static_cast<double>(dim.cells) + 1.0)) return false;
    const auto f = static_cast<std::int64_t>(std::floor(t));
    const std::int64_t lo = std::max<std::int64_t>(f - 1, 0);
    const std::int64_t hi = std::min<std::int64_t>(f + 1, static_cast<std::int64_t>(dim.cells) - 1);
    if (lo > hi) return false;
    first[g] = static_cast<std::uint64_t>(lo);
    last[g] = static_cast<std::uint64_t>(hi);
  }
  return true;
}

std::uint64_t cellCount(const Grid& grid) {
  std::uint64_t cells = 1;
  for (std::size_t g = 0; g < grid.nDims; ++g) cells *= grid.dims[g].cells;
  return cells;
}

// The points of a pattern in cell order (counting sort, indexes ascending
// within a cell), the points without a cell last; cellStart gets the first
// position of every cell when asked for.
WorkVector<std::uint32_t> cellOrder(const Grid& grid, const WorkVector<double>& points, std::size_t n,
                                    std::size_t nDims, WorkVector<std::uint64_t>* cellStart) {
  const std::uint64_t cells = cellCount(grid);
  WorkVector<std::uint64_t> cellOfPoint(n);
  WorkVector<std::uint64_t> start(cells + 2, 0);  // the last slot counts the points without a cell
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t id = cellOf(grid, &points[j * nDims]);
    cellOfPoint[j] = id == kNoCell ? cells : id;
    ++start[cellOfPoint[j] + 1];
  }
  for (std::uint64_t c = 0; c <= cells; ++c) start[c + 1] += start[c];
  WorkVector<std::uint32_t> order(n);
  WorkVector<std::uint64_t> next(start.begin(), start.end() - 1);
  for (std::size_t j = 0; j < n; ++j) order[next[cellOfPoint[j]]++] = static_cast<std::uint32_t>(j);
  if (cellStart) {
    start.pop_back();
    *cellStart = std::move(start);
  }
  return order;
}

// Fills the grid with the second pattern's points that have a cell; returns
// every point of the second pattern in cell order, those without a cell last.
WorkVector<std::uint32_t> fillGrid(Grid& grid, const WorkVector<double>& points2, std::size_t n2, std::size_t nDims) {
  WorkVector<std::uint32_t> order = cellOrder(grid, points2, n2, nDims, &grid.cellStart);
  const std::uint64_t inCells = grid.cellStart.back();
  // A copy of the coordinates in cell order, so that a cell's points are read
  // one after the other.
  grid.coords.resize(inCells * nDims);
  for (std::size_t e = 0; e < inCells; ++e)
    std::copy_n(&points2[static_cast<std::size_t>(order[e]) * nDims], nDims, &grid.coords[e * nDims]);
  return order;
}

// Orders the points of each cell (a run of `order`, which is in cell order)
// by their grid coordinates, slowest first, then by index: so that, cell
// after cell, the points come in the order of a sweep across the pattern.
void sortWithinCells(const Grid& grid, const WorkVector<double>& points, std::size_t nDims,
                     WorkVector<std::uint32_t>& order) {
  if (grid.nDims == 0) return;
  auto before = [&](std::uint32_t a, std::uint32_t b) {
    const double* x = &points[static_cast<std::size_t>(a) * nDims];
    const double* y = &points[static_cast<std::size_t>(b) * nDims];
    for (std::size_t g = 0; g < grid.nDims; ++g) {
      const std::size_t k = grid.dims[g].k;
      if (x[k] < y[k]) return true;
      if (y[k] < x[k]) return false;
    }
    return a < b;
  };
  std::size_t begin = 0;
  while (begin < order.size()) {
    const std::uint64_t cell = cellOf(grid, &points[static_cast<std::size_t>(order[begin]) * nDims]);
    std::size_t end = begin + 1;
    while (end < order.size() && cellOf(grid, &points[static_cast<std::size_t>(order[end]) * nDims]) == cell) ++end;
    // Points without a cell (kNoCell, not finite) keep their order.
    if (cell != kNoCell)
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end),
                before);
    begin = end;
  }
}

WorkVector<std::uint32_t> identity(std::size_t n) {
  WorkVector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  return order;
}

WorkVector<double> pointMajor(std::span<const double> points, std::size_t n, std::size_t nDims) {
  WorkVector<double> out(n * nDims);
  for (std::size_t k = 0; k < nDims; ++k)
    for (std::size_t i = 0; i < n; ++i) out[i * nDims + k] = points[i + k * n];
  return out;
}

}  // namespace

void coordinateBounds(const distance::CostModel& model, double threshold, std::span<double> bounds) {
  const std::size_t nDims = model.nDims();
  std::fill(bounds.begin(), bounds.end(), kInfinity);
  const double p = model.power;
  // Costs near such a threshold are subnormal, with an absolute error that
  // no relative margin covers.
  constexpr double kSmallestThreshold = 0x1p-960;
  if (!(p > 0.0) || !std::isfinite(p) || !(threshold >= kSmallestThreshold) || !std::isfinite(threshold)) return;
  for (std::size_t k = 0; k < nDims; ++k)
    if (!(model.dimWeights[k] >= 0.0) || !std::isfinite(model.dimWeights[k])) return;
  constexpr double kNormal = std::numeric_limits<double>::min();
  for (std::size_t k = 0; k < nDims; ++k) {
    const double w = model.dimWeights[k];
    if (w == 0.0) continue;
    const bool euclidean = model.dimKinds[k] != 0;
    const double raw = euclidean ? std::pow(threshold, 1.0 / p) / w : std::pow(threshold / w, 1.0 / p);
    // The difference from which on every step of the term is a normal
    // double: (w w) d d for a Euclidean coordinate (w w itself normal, or
    // no bound), |d|^p and |d|^p w for a separate one. Twice that, for the
    // rounding of this estimate.
    double normalFrom = 0.0;
    if (euclidean) {
      const double ww = w * w;
      if (!(ww >= kNormal)) continue;
      normalFrom = 2.0 * std::max(kNormal / ww, std::sqrt(kNormal / ww));
    } else {
      normalFrom = 2.0 * std::max(std::pow(kNormal, 1.0 / p), std::pow(kNormal / w, 1.0 / p));
    }
    if (!std::isfinite(raw) || !std::isfinite(normalFrom) || !(raw <= 1e280)) continue;
    // The cost and this bound each carry a few roundings, which the power
    // and its inverse magnify by up to (1 + 1/p) and by the logarithms of the
    // values raised; the margin exceeds that by many orders of magnitude.
    const double margin = 1e-8 * (1.0 + 1.0 / p) * (2.0 + std::fabs(std::log(threshold)) + std::fabs(std::log(w)));
    const double bound = std::max(raw * (1.0 + margin), normalFrom);
    if (std::isfinite(bound)) bounds[k] = bound;
  }
}

Candidates candidatePairs(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                          std::size_t n2, const distance::CostModel& model, double threshold,
                          const Categories& categories, CostLayout layout) {
  // Matching vectors hold 32-bit signed indexes.
  constexpr std::size_t kMaxPoints = std::numeric_limits<std::int32_t>::max();
  if (n1 > kMaxPoints || n2 > kMaxPoints) throw std::bad_alloc();
  const std::size_t nDims = model.nDims();
  Candidates out;
  out.rowStart.assign(n1 + 1, 0);
  out.rowPoint = identity(n1);
  out.columnPoint = identity(n2);
  out.weights.assign(model.dimWeights.begin(), model.dimWeights.end());
  out.kinds.assign(model.dimKinds.begin(), model.dimKinds.end());
  out.power = model.power;
  out.euclideanPowerOne = model.power == 1.0 && std::all_of(model.dimKinds.begin(), model.dimKinds.end(),
                                                            [](std::int32_t k) { return k != 0; });
  out.labelCost = categories.labelCost;
  if (n1 == 0 || n2 == 0) return out;

  WorkVector<double> bounds(nDims);
  coordinateBounds(model, threshold, bounds);
  // With weights >= 0 every cost is >= 0 (or NaN): nothing is below a
  // threshold that is not positive.
  bool weightsNonNegative = true;
  for (std::size_t k = 0; k < nDims; ++k) weightsNonNegative = weightsNonNegative && model.dimWeights[k] >= 0.0;
  if (weightsNonNegative && !(threshold > 0.0)) return out;

  const bool labelled = categories.present();
  WorkVector<double> p1 = pointMajor(points1, n1, nDims);
  WorkVector<double> p2 = pointMajor(points2, n2, nDims);
  WorkVector<std::size_t> screened;  // the bounded coordinates
  for (std::size_t k = 0; k < nDims; ++k)
    if (std::isfinite(bounds[k])) screened.push_back(k);

  Grid grid;
  chooseGridDims(grid, p1, n1, p2, n2, nDims, bounds);
  // Internal numbers: columns in the grid's order (grid entry e is column
  // e), rows in the order of their own cells.
  out.columnPoint = fillGrid(grid, p2, n2, nDims);
  WorkVector<double>().swap(p2);  // the grid holds its own copy
  out.rowPoint = cellOrder(grid, p1, n1, nDims, nullptr);
  sortWithinCells(grid, p1, nDims, out.rowPoint);
  // The rows' coordinates in internal order, the same doubles.
  out.rowCoords.resize(n1 * nDims);
  for (std::size_t r = 0; r < n1; ++r)
    std::copy_n(&p1[static_cast<std::size_t>(out.rowPoint[r]) * nDims], nDims, &out.rowCoords[r * nDims]);
  WorkVector<double>().swap(p1);
  if (labelled) {
    out.rowLabel.resize(n1);
    for (std::size_t r = 0; r < n1; ++r) out.rowLabel[r] = categories.first[out.rowPoint[r]];
    out.columnLabel.resize(n2);
    for (std::size_t c = 0; c < n2; ++c) out.columnLabel[c] = categories.second[out.columnPoint[c]];
  }

  // Calls visit(c, cost, candidate) for the columns c around internal row r
  // that are screened, in ascending order (the cells of the box come in
  // ascending order, an odometer over the grid coordinates, the last fastest
  // as cell ids are formed, and a cell's columns are consecutive and
  // ascending), `candidate` telling whether (r, c) is a candidate pair.
  // kEvery: every column of the box is visited, the coordinate screen and
  // the threshold test evaluated without a branch (most of the box's columns
  // are within the bounds or close, and the outcome does not follow a
  // pattern); a column off the screen is never a candidate, whatever its
  // cost (coordinateBounds), so the same pairs are candidates. Otherwise
  // only the columns on the screen are priced (for costs with a power other
  // than 1, each priced pair is a few calls to the power function).
  auto forEachScreened = [&]<bool kEvery>(std::size_t r, auto&& visit) {
    const double* x = out.rowCoords.data() + r * nDims;
    // The box of cells around row r's point, per grid coordinate.
    std::array<std::uint64_t, kMaxGridDims> first{}, last{};
    bool any = cellBox(grid, x, first, last);
    std::array<std::uint64_t, kMaxGridDims> at = first;
    while (any) {
      std::uint64_t id = 0;
      for (std::size_t g = 0; g < grid.nDims; ++g) id = id * grid.dims[g].cells + at[g];
      for (std::uint64_t e = grid.cellStart[id]; e < grid.cellStart[id + 1]; ++e) {
        const auto j = static_cast<std::uint32_t>(e);
        const double* y = grid.coords.data() + e * nDims;
        bool near = true;
        if constexpr (kEvery) {
          for (std::size_t k : screened) near = near & (std::fabs(x[k] - y[k]) <= bounds[k]);
        } else {
          for (std::size_t k : screened)
            if (!(std::fabs(x[k] - y[k]) <= bounds[k])) {
              near = false;
              break;
            }
          if (!near) continue;
        }
        double c = distance::pointCost(x, 1, y, 1, model);
        if (labelled && out.rowLabel[r] != out.columnLabel[j]) c = c + categories.labelCost;
        visit(j, c, near & (threshold > c));
      }
      // Next cell of the box (an odometer over the grid coordinates).
      std::size_t g = grid.nDims;
      while (g > 0 && at[g - 1] == last[g - 1]) {
        at[g - 1] = first[g - 1];
        --g;
      }
      if (g == 0) break;
      ++at[g - 1];
    }
  };

  if (layout == CostLayout::recomputed) {
    // Count, then fill the lists allocated at their exact size (and one
    // slot more: each screened column is written at the row's next free
    // entry, which moves on only for a candidate; the slot after a row's
    // entries is the next row's first, or the spare one).
    auto rows = [&]<bool kEvery>() {
      for (std::size_t r = 0; r < n1; ++r) {
        std::uint64_t count = 0;
        forEachScreened.template operator()<kEvery>(r,
                                                    [&](std::uint32_t, double, bool candidate) { count += candidate; });
        out.rowStart[r + 1] = out.rowStart[r] + count;
      }
      out.column.resize(out.rowStart[n1] + 1);
      std::uint32_t* column = out.column.data();
      for (std::size_t r = 0; r < n1; ++r) {
        std::uint64_t e = out.rowStart[r];
        forEachScreened.template operator()<kEvery>(r, [&](std::uint32_t j, double, bool candidate) {
          column[e] = j;
          e += candidate;
        });
      }
      out.column.pop_back();
    };
    model.power == 1.0 ? rows.template operator()<true>() : rows.template operator()<false>();
  } else {
    WorkVector<std::pair<std::uint32_t, double>> row;
    for (std::size_t r = 0; r < n1; ++r) {
      row.clear();
      forEachScreened.template operator()<false>(r, [&](std::uint32_t j, double c, bool candidate) {
        if (candidate) row.emplace_back(j, c);
      });
      std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [j, c] : row) {
        out.column.push_back(j);
        out.cost.push_back(c);
      }
      out.rowStart[r + 1] = out.column.size();
    }
  }
  out.columnCoords = std::move(grid.coords);
  return out;
}

std::uint64_t screenedPairs(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                            std::size_t n2, const distance::CostModel& model, double threshold) {
  if (n1 == 0 || n2 == 0) return 0;
  const std::size_t nDims = model.nDims();
  WorkVector<double> bounds(nDims);
  coordinateBounds(model, threshold, bounds);
  const WorkVector<double> p1 = pointMajor(points1, n1, nDims);
  const WorkVector<double> p2 = pointMajor(points2, n2, nDims);
  Grid grid;
  chooseGridDims(grid, p1, n1, p2, n2, nDims, bounds);
  if (grid.nDims == 0) return static_cast<std::uint64_t>(n1) * n2;
  cellOrder(grid, p2, n2, nDims, &grid.cellStart);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n1; ++i) {
    const double* x = &p1[i * nDims];
    std::array<std::uint64_t, kMaxGridDims> first{}, last{};
    bool any = cellBox(grid, x, first, last);
    std::array<std::uint64_t, kMaxGridDims> at = first;
    while (any) {
      std::uint64_t id = 0;
      for (std::size_t g = 0; g < grid.nDims; ++g) id = id * grid.dims[g].cells + at[g];
      total += grid.cellStart[id + 1] - grid.cellStart[id];
      std::size_t g = grid.nDims;
      while (g > 0 && at[g - 1] == last[g - 1]) {
        at[g - 1] = first[g - 1];
        --g;
      }
      if (g == 0) break;
      ++at[g - 1];
    }
  }
  return total;
}

}  // namespace pointproto::optimal
