// The sparse solver against its plain form (tests/reference/optimal_reference.h)
// on inputs full of ties and near-ties: the same matching, pair entries, pair
// costs and duals to the bit, in both cost layouts, on every vector target the
// pricing runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "optimal/candidates.h"
#include "optimal/roots.h"
#include "optimal/solver.h"
#include "optimal_reference.h"
#include "optimal_support.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// How the two patterns are drawn.
enum class Shape {
  lattices,  // a shuffled square (or cubic) lattice against its copy offset by half a spacing
  repeated,  // the lattices, each point of the first pattern twice and a tenth of the second left out
  integers,  // integer coordinates on [0, range]
};

struct TieCase {
  const char* name;
  Shape shape;
  Model model;
  int size;         // lattice points per side, or range of the integers
  double spacing;   // of the lattices; 0.1 and 1/sqrt(2000) tie only to the rounding
  std::size_t n;    // points of each pattern (integers)
  double insertCost, deleteCost;
  double labelCost;  // < 0: no categories
};

const double kIrrational = 1.0 / std::sqrt(2000.0);

const TieCase kCases[] = {
    {"lattices, exact ties", Shape::lattices, {{1, 1}, {1, 1}, 1.0}, 36, 1.0, 0, 1.34, 1.34, -1},
    {"lattices, near-ties", Shape::lattices, {{1, 1}, {1, 1}, 1.0}, 40, kIrrational, 0, 0.03, 0.03, -1},
    {"lattices, spacing 0.1, unequal costs", Shape::lattices, {{1, 1}, {1, 1}, 1.0}, 34, 0.1, 0, 0.2, 0.07, -1},
    {"lattices, categories", Shape::lattices, {{1, 1}, {1, 1}, 1.0}, 30, kIrrational, 0, 0.03, 0.03, 0.01},
    {"lattices, squared costs", Shape::lattices, {{1, 1}, {1, 1}, 2.0}, 32, 0.1, 0, 0.02, 0.02, -1},
    {"cubic lattices", Shape::lattices, {{1, 1, 1}, {1, 1, 1}, 1.0}, 11, 0.1, 0, 0.15, 0.15, -1},
    {"repeated points", Shape::repeated, {{1, 1}, {1, 1}, 1.0}, 24, kIrrational, 0, 0.04, 0.03, -1},
    {"repeated points, categories", Shape::repeated, {{1, 1}, {1, 1}, 1.0}, 20, 1.0, 0, 1.5, 1.5, 0.5},
    {"integers, 2-D", Shape::integers, {{1, 1}, {1, 1}, 1.0}, 30, 0, 900, 1.5, 1.5, -1},
    {"integers, 2-D, categories", Shape::integers, {{1, 1}, {1, 1}, 1.0}, 25, 0, 700, 2.0, 1.0, 0.5},
    {"integers, line, forbidden categories", Shape::integers, {{1}, {1}, 1.0}, 400, 0, 600, 2.0, 1.0, kInf},
    {"integers, separate terms, power 0.5", Shape::integers, {{1, 2}, {0, 0}, 0.5}, 12, 0, 500, 1.0, 1.25, -1},
    {"integers, threshold 1e17 above the costs", Shape::integers, {{1, 2}, {0, 0}, 1.0}, 15, 0, 150, 1e17, 0.0, -1},
};

// A lattice of side^d points (d = 2 or 3), offset by `offset` spacings in
// every coordinate, in shuffled order, column-major.
Pattern lattice(std::mt19937& rng, std::size_t d, int side, double spacing, double offset) {
  std::vector<std::vector<double>> points;
  const int count = d == 3 ? side * side * side : side * side;
  for (int k = 0; k < count; ++k) {
    std::vector<double> x(d);
    int rest = k;
    for (std::size_t a = 0; a < d; ++a, rest /= side) x[a] = spacing * (static_cast<double>(rest % side) + offset);
    points.push_back(std::move(x));
  }
  std::shuffle(points.begin(), points.end(), rng);
  Pattern p{points.size(), std::vector<double>(points.size() * d)};
  for (std::size_t i = 0; i < p.n; ++i)
    for (std::size_t a = 0; a < d; ++a) p.coords[i + a * p.n] = points[i][a];
  return p;
}

// The points of p at the positions `keep`, in that order.
Pattern subset(const Pattern& p, std::size_t d, const std::vector<std::size_t>& keep) {
  Pattern out{keep.size(), std::vector<double>(keep.size() * d)};
  for (std::size_t i = 0; i < keep.size(); ++i)
    for (std::size_t a = 0; a < d; ++a) out.coords[i + a * out.n] = p.coords[keep[i] + a * p.n];
  return out;
}

std::pair<Pattern, Pattern> patternsOf(const TieCase& c, std::mt19937& rng) {
  const std::size_t d = c.model.weights.size();
  if (c.shape == Shape::integers) return {randomPattern(rng, c.n, d, c.size), randomPattern(rng, c.n, d, c.size)};
  Pattern first = lattice(rng, d, c.size, c.spacing, 0.0);
  Pattern second = lattice(rng, d, c.size, c.spacing, 0.5);
  if (c.shape == Shape::repeated) {
    std::vector<std::size_t> twice, most;
    for (std::size_t i = 0; i < first.n; ++i) twice.insert(twice.end(), {i, i});
    std::shuffle(twice.begin(), twice.end(), rng);
    for (std::size_t j = 0; j < second.n; ++j)
      if (j % 10 != 3) most.push_back(j);
    first = subset(first, d, twice);
    second = subset(second, d, most);
  }
  return {std::move(first), std::move(second)};
}

template <class T>
std::vector<std::uint64_t> bitsOf(const WorkVector<T>& values) {
  std::vector<std::uint64_t> bits;
  for (T v : values) {
    if constexpr (sizeof(T) == 8)
      bits.push_back(std::bit_cast<std::uint64_t>(v));
    else
      bits.push_back(static_cast<std::uint64_t>(v));
  }
  return bits;
}

TEST(OptimalSolver, SameResultsAsThePlainSolverOnTies) {
  forEachTarget(optimal::rootsTarget, [](const std::string& target) {
    std::mt19937 rng(2612);
    for (const TieCase& c : kCases)
      for (int round = 0; round < 2; ++round) {
        const auto [first, second] = patternsOf(c, rng);
        Labels labels;
        if (c.labelCost >= 0) {
          std::uniform_int_distribution<int> label(0, 2);
          for (std::size_t i = 0; i < first.n; ++i) labels.first.push_back(label(rng));
          for (std::size_t j = 0; j < second.n; ++j) labels.second.push_back(label(rng));
          labels.labelCost = c.labelCost;
        }
        const optimal::Categories categories = c.labelCost >= 0 ? labels.view() : optimal::Categories{};
        const double threshold = c.insertCost + c.deleteCost;
        for (const optimal::CostLayout layout : {optimal::CostLayout::recomputed, optimal::CostLayout::stored}) {
          const std::string where = target + ", " + c.name + ", round " + std::to_string(round) +
                                    (layout == optimal::CostLayout::stored ? ", stored" : ", recomputed");
          const optimal::Candidates g = optimal::candidatePairs(first.coords, first.n, second.coords, second.n,
                                                                c.model.view(), threshold, categories, layout);
          ASSERT_GT(g.pairs(), 2 * first.n) << where;
          const optimal::Solution got = optimal::solveMatching(g, first.n, second.n, threshold);
          const optimal::Solution want = reference::optimal::solveMatching(g, first.n, second.n, threshold);
          ASSERT_EQ(bitsOf(got.match1), bitsOf(want.match1)) << where;
          ASSERT_EQ(bitsOf(got.match2), bitsOf(want.match2)) << where;
          ASSERT_EQ(bitsOf(got.pairOf), bitsOf(want.pairOf)) << where;
          ASSERT_EQ(bitsOf(got.pairCost), bitsOf(want.pairCost)) << where;
          ASSERT_EQ(bitsOf(got.rowDual), bitsOf(want.rowDual)) << where;
          ASSERT_EQ(bitsOf(got.colDual), bitsOf(want.colDual)) << where;
        }
      }
  });
}

}  // namespace
}  // namespace pointproto::testing
