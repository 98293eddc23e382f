#include "optimal/optimal.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "optimal/candidates.h"
#include "optimal/dense.h"
#include "optimal/solver.h"

namespace pointproto::optimal {

double directSum(double pairCosts, std::size_t n1, std::size_t n2, std::size_t m, double insertCost,
                 double deleteCost) noexcept {
  double dist = pairCosts;
  if (n1 > m) dist = dist + static_cast<double>(n1 - m) * deleteCost;
  if (n2 > m) dist = dist + static_cast<double>(n2 - m) * insertCost;
  return dist;
}

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double pairCost(const double* x, std::size_t xStride, const double* y, std::size_t yStride,
                const distance::CostModel& model, const Categories& categories, std::size_t i, std::size_t j) {
  double c = distance::pointCost(x, xStride, y, yStride, model);
  if (categories.present() && categories.first[i] != categories.second[j]) c = c + categories.labelCost;
  return c;
}

// The capped table, rows the smaller pattern (the first when n1 <= n2):
// entry (r, s) is the pair cost when it is below the threshold, else
// +infinity; 8 bytes per pair. Method::denseStored solves on it.
WorkVector<double> cappedTable(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                               std::size_t n2, const distance::CostModel& model, double threshold,
                               const Categories& categories, bool transposed) {
  const std::size_t rows = transposed ? n2 : n1, cols = transposed ? n1 : n2;
  WorkVector<double> table(rows * cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t s = 0; s < cols; ++s) {
      const std::size_t i = transposed ? s : r, j = transposed ? r : s;
      const double c = pairCost(points1.data() + i, n1, points2.data() + j, n2, model, categories, i, j);
      table[r * cols + s] = threshold > c ? c : kInfinity;
    }
  return table;
}

// Whether the dense solver should run: both patterns have at least
// kDenseFrom points (below that the sparse solver is as fast, and its tie
// rules hold) and at least two thirds of the pairs are candidates (the
// screen of candidates.h bounds their number from above without pricing a
// pair; only when it leaves the question open are the pairs priced and
// counted).
constexpr std::size_t kDenseFrom = 100;

std::uint64_t denseShare(std::size_t n1, std::size_t n2) {
  const auto all = static_cast<std::uint64_t>(n1) * static_cast<std::uint64_t>(n2);
  return all - all / 3;
}

}  // namespace

OptimalMatching optimalMatching(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                                std::size_t n2, const distance::CostModel& model, double insertCost, double deleteCost,
                                const Categories& categories) {
  return optimalMatchingBy(Method::automatic, points1, n1, points2, n2, model, insertCost, deleteCost, categories);
}

OptimalMatching optimalMatchingBy(Method method, std::span<const double> points1, std::size_t n1,
                                  std::span<const double> points2, std::size_t n2, const distance::CostModel& model,
                                  double insertCost, double deleteCost, const Categories& categories) {
  if (categories.present() && (categories.first.size() != n1 || categories.second.size() != n2))
    throw std::invalid_argument("one category per point of each pattern");
  // The same sum stdist compares every pair against.
  const double threshold = insertCost + deleteCost;
  OptimalMatching out;
  double pairCosts = 0.0;
  std::size_t m = 0;

  // The dense solver, where it is asked for or most pairs are candidates.
  const bool forced = method == Method::dense || method == Method::denseStored;
  if (method != Method::sparse && method != Method::sparseStored && n1 > 0 && n2 > 0) {
    constexpr std::size_t kMaxPoints = std::numeric_limits<std::int32_t>::max();
    if (n1 > kMaxPoints || n2 > kMaxPoints) throw std::bad_alloc();
    const std::uint64_t least = forced ? 0 : denseShare(n1, n2);
    // With a threshold that is not positive no pair is a candidate (the
    // weights are not negative): the dense table would hold nothing.
    const bool worth = forced || (threshold > 0.0 && n1 >= kDenseFrom && n2 >= kDenseFrom &&
                                  screenedPairs(points1, n1, points2, n2, model, threshold) >= least);
    const DenseCosts costs(points1, n1, points2, n2, model, threshold, categories);
    std::uint64_t count = 0;
    WorkVector<std::uint32_t> rowCount;
    if (worth) {
      WorkVector<double> scratch(costs.cols());
      rowCount.resize(costs.rows());
      count = costs.candidates(rowCount, scratch.data());
    }
    if (worth && count >= least) {
      const bool transposed = costs.transposed();
      const std::size_t rows = costs.rows();
      WorkVector<std::int32_t> partner;
      if (method == Method::denseStored) {
        const WorkVector<double> table =
            cappedTable(points1, n1, points2, n2, model, threshold, categories, transposed);
        partner = solveDense(table, rows, costs.cols(), threshold);
      } else {
        partner = solveDense(costs, rowCount);
      }
      out.match1.assign(n1, -1);
      out.match2.assign(n2, -1);
      for (std::size_t r = 0; r < rows; ++r) {
        if (partner[r] < 0) continue;
        const auto s = static_cast<std::size_t>(partner[r]);
        const std::size_t i = transposed ? s : r, j = transposed ? r : s;
        out.match1[i] = static_cast<std::int32_t>(j);
        out.match2[j] = static_cast<std::int32_t>(i);
      }
      for (std::size_t i = 0; i < n1; ++i) {
        if (out.match1[i] == -1) continue;
        const auto j = static_cast<std::size_t>(out.match1[i]);
        pairCosts = pairCosts + (transposed ? costs.entry(j, i) : costs.entry(i, j));
        ++m;
      }
      out.candidatePairs = static_cast<std::size_t>(count);
      out.dist = directSum(pairCosts, n1, n2, m, insertCost, deleteCost);
      return out;
    }
  }

  // Only the columns of the pairs are kept (4 bytes a pair), their costs
  // priced again where they are read (candidates.h).
  const Candidates candidates = candidatePairs(points1, n1, points2, n2, model, threshold, categories,
                                               method == Method::sparseStored ? CostLayout::stored
                                                                              : CostLayout::recomputed);
  Solution solution = solveMatching(candidates, n1, n2, threshold);
  out.candidatePairs = candidates.pairs();
  for (std::size_t i = 0; i < n1; ++i)
    if (solution.match1[i] != -1) {
      pairCosts = pairCosts + solution.pairCost[i];
      ++m;
    }
  out.dist = directSum(pairCosts, n1, n2, m, insertCost, deleteCost);
  out.match1 = std::move(solution.match1);
  out.match2 = std::move(solution.match2);
  out.rowDual = std::move(solution.rowDual);
  out.colDual = std::move(solution.colDual);
  return out;
}

}  // namespace pointproto::optimal
