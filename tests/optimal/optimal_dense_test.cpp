// The dense solver keeping at most 8 bytes per candidate pair (rows priced
// again from the coordinates, rows with a cap kept as their candidates and a
// bit per column) against the same solver on the whole capped table stored:
// the same entries, matching and distance to the bit, on inputs full of equal
// costs, on every vector target the CPU runs (EMU128 forced included).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "optimal/dense.h"
#include "optimal/dense_scan.h"
#include "optimal/roots.h"
#include "optimal_support.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// How the points of a case are laid out; every kind repeats costs.
enum class Layout {
  integers,  // integer coordinates on [0, range]
  lattice,   // both patterns on one square lattice of spacing 1, shuffled
  repeated,  // a handful of positions, each taken by many points
  tiny,      // integer coordinates times 1e-160: sums of squares subnormal
};

Pattern makePattern(std::mt19937& rng, Layout layout, std::size_t n, std::size_t nDims, int range) {
  Pattern p{n, std::vector<double>(n * nDims)};
  std::uniform_int_distribution<int> coord(0, range);
  if (layout == Layout::lattice) {
    const auto side = static_cast<std::size_t>(std::ceil(std::pow(static_cast<double>(n), 1.0 / nDims)));
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = order[i];
      for (std::size_t k = 0; k < nDims; ++k, at /= side) p.coords[i + k * n] = static_cast<double>(at % side);
    }
  } else if (layout == Layout::repeated) {
    std::vector<double> spots(5 * nDims);
    for (double& v : spots) v = coord(rng);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t s = rng() % 5;
      for (std::size_t k = 0; k < nDims; ++k) p.coords[i + k * n] = spots[s * nDims + k];
    }
  } else {
    for (double& v : p.coords) v = layout == Layout::tiny ? 1e-160 * coord(rng) : coord(rng);
  }
  return p;
}

struct DenseCase {
  const char* name;
  Model model;
  Layout layout;
  int range;
  double labelCost;  // < 0: no categories
};

const DenseCase kCases[] = {
    {"euclidean 2-D, integers", {{1, 1}, {1, 1}, 1.0}, Layout::integers, 12, -1},
    {"euclidean 2-D, lattice, categories", {{1, 1}, {1, 1}, 1.0}, Layout::lattice, 0, 0.5},
    {"euclidean 2-D, repeated points", {{1, 1}, {1, 1}, 1.0}, Layout::repeated, 9, -1},
    {"euclidean 3-D, weighted, tiny", {{1, 0.5, 3}, {1, 1, 1}, 1.0}, Layout::tiny, 5, -1},
    {"euclidean 2-D, power 2, lattice", {{1, 1}, {1, 1}, 2.0}, Layout::lattice, 0, -1},
    {"euclidean 2-D, power 0.5, categories", {{2, 1}, {1, 1}, 0.5}, Layout::integers, 8, 0.25},
    {"mixed, power 2", {{1, 0.5, 2}, {1, 1, 0}, 2.0}, Layout::integers, 6, -1},
    {"separate terms, forbidden categories", {{1, 2}, {0, 0}, 1.0}, Layout::repeated, 10, kInf},
};

// Every pair's cost (category term included), row-major n1 x n2.
std::vector<double> pairCosts(const Problem& p, const Labels* labels) {
  return labels ? labelledCosts(p, *labels) : denseCosts(p);
}

// A threshold with about `share` of the pairs below it: every pair when
// share is 1 (twice the largest finite cost, or 1 without one).
double thresholdFor(std::vector<double> costs, double share) {
  std::erase_if(costs, [](double c) { return !std::isfinite(c); });
  if (costs.empty()) return 1.0;
  std::sort(costs.begin(), costs.end());
  if (share >= 1.0) return std::max(2.0 * costs.back(), 1e-300);
  const double t = costs[static_cast<std::size_t>(share * static_cast<double>(costs.size()))];
  return t > 0.0 ? t : 1e-300;
}

struct Instance {
  Problem problem;
  Labels labels;
  bool labelled = false;
  const Labels* view() const { return labelled ? &labels : nullptr; }
};

Instance makeInstance(std::mt19937& rng, const DenseCase& c, std::size_t n1, std::size_t n2, double share) {
  const std::size_t d = c.model.weights.size();
  Instance out;
  out.problem = {makePattern(rng, c.layout, n1, d, c.range), makePattern(rng, c.layout, n2, d, c.range), c.model};
  if (c.labelCost >= 0) {
    std::uniform_int_distribution<int> label(0, 2);
    for (std::size_t i = 0; i < n1; ++i) out.labels.first.push_back(label(rng));
    for (std::size_t j = 0; j < n2; ++j) out.labels.second.push_back(label(rng));
    out.labels.labelCost = c.labelCost;
    out.labelled = true;
  }
  const double t = thresholdFor(pairCosts(out.problem, out.view()), share);
  out.problem.insertCost = 0.5 * t;
  out.problem.deleteCost = 0.5 * t;
  return out;
}

// Each row as the solver reads it, in lanes, against the scalar pair cost
// capped at the threshold: every entry to the bit, in both orientations and
// for rows of every length up to a few vectors.
TEST(DenseCosts, RowsHaveTheBitsOfThePairCostOnEveryTarget) {
  forEachTarget(optimal::rootsTarget, [](const std::string& target) {
    std::mt19937 rng(2631);
    for (const DenseCase& c : kCases)
      for (std::size_t n = 1; n <= 37; n += 4) {
        // n1 < n2 and n1 > n2: rows the first pattern, then the second.
        for (const auto& [n1, n2] : {std::pair{n, n + 3}, std::pair{n + 5, n}}) {
          const Instance in = makeInstance(rng, c, n1, n2, 0.6);
          const Problem& p = in.problem;
          const std::vector<double> cost = pairCosts(p, in.view());
          const double threshold = p.insertCost + p.deleteCost;
          const optimal::DenseCosts costs(p.first.coords, n1, p.second.coords, n2, p.model.view(), threshold,
                                          in.labelled ? in.labels.view() : optimal::Categories{});
          ASSERT_EQ(costs.transposed(), n1 > n2);
          std::vector<double> row(costs.cols());
          std::uint64_t candidates = 0;
          for (std::size_t r = 0; r < costs.rows(); ++r) {
            costs.priceRow(r, row.data());
            for (std::size_t s = 0; s < costs.cols(); ++s) {
              const std::size_t i = n1 > n2 ? s : r, j = n1 > n2 ? r : s;
              const double want = threshold > cost[i * n2 + j] ? cost[i * n2 + j] : kInf;
              ASSERT_EQ(bits(row[s]), bits(want)) << target << ", " << c.name << ", pair " << i << " " << j;
              ASSERT_EQ(bits(costs.entry(r, s)), bits(want)) << target << ", " << c.name;
              candidates += want != kInf;
            }
          }
          std::vector<std::uint32_t> count(costs.rows());
          EXPECT_EQ(costs.candidates(count, row.data()), candidates) << target << ", " << c.name;
        }
      }
  });
}

// The matching of the dense solver keeping 8 bytes per candidate pair, forced
// and chosen automatically, against the dense solver on the stored table:
// every pair a candidate (the table kept whole), about three quarters (the
// automatic choice; rows with a cap kept as their candidates, a few priced
// again at every read) and a third (forced only).
TEST(DenseCosts, SameMatchingAsTheStoredTableToTheBit) {
  forEachTarget(optimal::scanTarget, [](const std::string& target) {
    std::mt19937 rng(2632);
    for (const DenseCase& c : kCases)
      for (const double share : {1.0, 0.75, 0.3})
        for (const auto& [n1, n2] : {std::pair<std::size_t, std::size_t>{104, 131}, {127, 100}}) {
          const Instance in = makeInstance(rng, c, n1, n2, share);
          const std::string where = target + ", " + c.name + ", share " + std::to_string(share) + ", " +
                                    in.problem.describe();
          const optimal::OptimalMatching stored = solve(in.problem, in.view(), optimal::Method::denseStored);
          const optimal::OptimalMatching dense = solve(in.problem, in.view(), optimal::Method::dense);
          EXPECT_EQ(dense.match1, stored.match1) << where;
          EXPECT_EQ(dense.match2, stored.match2) << where;
          EXPECT_EQ(bits(dense.dist), bits(stored.dist)) << where;
          EXPECT_EQ(dense.candidatePairs, stored.candidatePairs) << where;
          EXPECT_TRUE(dense.rowDual.empty()) << where;
          const double all = static_cast<double>(n1) * static_cast<double>(n2);
          if (static_cast<double>(stored.candidatePairs) >= all - std::floor(all / 3)) {
            const optimal::OptimalMatching chosen = solve(in.problem, in.view());
            EXPECT_TRUE(chosen.rowDual.empty()) << "the dense solver is the automatic choice, " << where;
            EXPECT_EQ(chosen.match1, stored.match1) << where;
            EXPECT_EQ(bits(chosen.dist), bits(stored.dist)) << where;
          }
          // The least distance, for the stored table too.
          if (share == 1.0 && c.layout == Layout::integers) {
            EXPECT_TRUE(nearlyEqual(stored.dist, denseAssignment(in.problem, pairCosts(in.problem, in.view())), 1e-12))
                << where;
          }
        }
  });
}

}  // namespace
}  // namespace pointproto::testing
