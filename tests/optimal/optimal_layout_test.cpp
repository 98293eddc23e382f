// The sparse solver with only the columns of its candidate pairs (each cost
// priced again where it is read) against the same solver with every cost
// stored: the same candidates, the same matching, distance and duals to the
// bit, on inputs full of equal costs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <string>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "optimal/candidates.h"
#include "optimal/roots.h"
#include "optimal_support.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

// Two tests run their bodies on each vector target through the local forEachTarget. The first
// checks the in-place square roots alone; the second takes each entry of kCases through random
// patterns, optional labels, two candidate lists and two full solves. Results are compared as bit
// patterns rather than within a tolerance, so one differently rounded operation fails the test.
// Each body seeds its own generator, so the targets start from the same random sequence.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bit patterns keep 0.0 and -0.0 apart, which == on doubles would treat as equal.
std::vector<std::uint64_t> bitsOf(const pointproto::WorkVector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (double v : values) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

// The number of weights in model sets the dimension of the points, and insertCost + deleteCost is
// the threshold below which a pair is a candidate.
struct LayoutCase {
  const char* name;
  Model model;
  int range;  // integer coordinates on [0, range]: many equal costs
  double insertCost, deleteCost;
  // kInf also passes the >= 0 test, so that case still gets labels.
  double labelCost;  // < 0: no categories
};

// Ranges are small against the 111 to 231 points of a pattern: range 60 on a line leaves 61
// positions for at least 111 points, so points must coincide. In the last case neighbouring
// doubles near 1e17 are 16 apart, so small costs added to the threshold would be rounded away.
const LayoutCase kCases[] = {
    {"euclidean 2-D", {{1, 1}, {1, 1}, 1.0}, 12, 1.5, 1.5, -1},
    {"euclidean 2-D, categories", {{1, 1}, {1, 1}, 1.0}, 12, 1.5, 1.5, 0.5},
    {"euclidean 3-D, weighted", {{1, 0.5, 3}, {1, 1, 1}, 1.0}, 5, 2.0, 2.5, -1},
    {"line, forbidden categories", {{1}, {1}, 1.0}, 60, 2.0, 1.0, kInf},
    {"mixed, power 2", {{1, 0.5, 2}, {1, 1, 0}, 2.0}, 6, 4.0, 3.0, -1},
    {"power 0.5, a zero weight", {{1, 0, 1}, {1, 1, 0}, 0.5}, 8, 1.0, 1.25, 0.25},
    {"separate terms, threshold 1e17 above the costs", {{1, 2}, {0, 0}, 1.0}, 10, 1e17, 0.0, -1},
};

// The qualified name reaches the two-argument function; unqualified lookup would stop at this
// one-argument template.
template <class Body>
void forEachTarget(Body body) {
  testing::forEachTarget(optimal::rootsTarget, body);
}

// The roots of the recomputed costs, in vector lanes, against the scalar
// root: runs of every length up to a few vectors, values from 0 and
// subnormals to the largest double and +infinity.
TEST(OptimalLayout, RootsHaveTheScalarBitsOnEveryTarget) {
  forEachTarget([](const std::string& target) {
    std::mt19937_64 rng(2613);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The second and third values are subnormal, and the one before kInf is the largest finite
    // double.
    const double special[] = {0.0, 4.9e-324, 2.2e-308, 1e-300, 0.25, 2.0, 1e300, 1.7976931348623157e308, kInf};
    // Length 0 covers the empty call, and the consecutive lengths cover the leftover elements
    // after the last full vector.
    for (std::size_t n = 0; n <= 41; ++n) {
      std::vector<double> values(n);
      // About a third of the values are special; the others are scaled by 2^-100 to 2^99. The cast
      // to int comes before the subtraction, which would wrap around in unsigned arithmetic.
      for (std::size_t k = 0; k < n; ++k)
        values[k] = rng() % 3 == 0 ? special[rng() % std::size(special)]
                                   : unit(rng) * std::ldexp(1.0, int(rng() % 200) - 100);
      // squareRoots overwrites its input, so the originals stay in values for the scalar check.
      std::vector<double> got = values;
      optimal::squareRoots(got.data(), n);
      for (std::size_t k = 0; k < n; ++k)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(std::sqrt(values[k]) + 0.0))
            << target << ", n " << n << ", value " << values[k];
    }
  });
}

TEST(OptimalLayout, RecomputedCostsGiveTheStoredResultsToTheBit) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(2612);
    for (const LayoutCase& c : kCases)
      for (int round = 0; round < 4; ++round) {
        const std::size_t d = c.model.weights.size();
        // n1 runs 120, 157, 194, 231 while n2 runs 180, 157, 134, 111, so the rounds cover fewer,
        // equally many and more first points than second.
        const std::size_t n1 = 120 + 37 * static_cast<std::size_t>(round),
                          n2 = 180 - 23 * static_cast<std::size_t>(round);
        const Problem p{randomPattern(rng, n1, d, c.range), randomPattern(rng, n2, d, c.range), c.model, c.insertCost,
                        c.deleteCost};
        // Declared outside the branch because l points to it until the last solve.
        Labels labels;
        if (c.labelCost >= 0) {
          std::uniform_int_distribution<int> label(0, 2);
          for (std::size_t i = 0; i < n1; ++i) labels.first.push_back(label(rng));
          for (std::size_t j = 0; j < n2; ++j) labels.second.push_back(label(rng));
          labels.labelCost = c.labelCost;
        }
        const Labels* l = c.labelCost >= 0 ? &labels : nullptr;
        const optimal::Categories categories = l ? l->view() : optimal::Categories{};
        const double threshold = c.insertCost + c.deleteCost;

        const optimal::Candidates stored = optimal::candidatePairs(p.first.coords, n1, p.second.coords, n2,
                                                                   c.model.view(), threshold, categories,
                                                                   optimal::CostLayout::stored);
        const optimal::Candidates recomputed = optimal::candidatePairs(p.first.coords, n1, p.second.coords, n2,
                                                                       c.model.view(), threshold, categories,
                                                                       optimal::CostLayout::recomputed);
        // Guards against a vacuous comparison: the lists must hold more than one pair per row on
        // average.
        ASSERT_GT(stored.pairs(), n1) << target << ", " << c.name;
        // These four checks are fatal because the loop below uses positions from the stored list
        // to index the recomputed one.
        ASSERT_EQ(recomputed.rowPoint, stored.rowPoint) << target << ", " << c.name;
        ASSERT_EQ(recomputed.columnPoint, stored.columnPoint) << target << ", " << c.name;
        ASSERT_EQ(recomputed.rowStart, stored.rowStart) << target << ", " << c.name;
        ASSERT_EQ(recomputed.column, stored.column) << target << ", " << c.name;
        EXPECT_TRUE(recomputed.cost.empty()) << target << ", " << c.name;
        // Entries rowStart[r] to rowStart[r + 1] - 1 belong to row r. pairCost takes the row and
        // column numbers of the list, not the points' original indices.
        for (std::size_t r = 0; r < n1; ++r)
          for (std::uint64_t e = stored.rowStart[r]; e < stored.rowStart[r + 1]; ++e)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(recomputed.pairCost(r, recomputed.column[e])),
                      std::bit_cast<std::uint64_t>(stored.cost[e]))
                << target << ", " << c.name << ", row " << r;

        const optimal::OptimalMatching a = solve(p, l, optimal::Method::sparse);
        const optimal::OptimalMatching b = solve(p, l, optimal::Method::sparseStored);
        // With many equal costs several matchings can share the least distance, so equal distances
        // alone would not show that both solvers made the same choices.
        EXPECT_EQ(a.match1, b.match1) << target << ", " << c.name << ", round " << round;
        EXPECT_EQ(a.match2, b.match2) << target << ", " << c.name << ", round " << round;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.dist), std::bit_cast<std::uint64_t>(b.dist))
            << target << ", " << c.name;
        EXPECT_EQ(bitsOf(a.rowDual), bitsOf(b.rowDual)) << target << ", " << c.name;
        EXPECT_EQ(bitsOf(a.colDual), bitsOf(b.colDual)) << target << ", " << c.name;
        EXPECT_EQ(a.candidatePairs, stored.pairs()) << target << ", " << c.name;
      }
  });
}

}  // namespace
}  // namespace pointproto::testing
