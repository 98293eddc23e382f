// The dense solver's scan on every vector target the CPU runs (EMU128
// forced included): the same distances, predecessors and least column, bit
// for bit, as the scalar loop written here; and the whole solver on each.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <bit>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "optimal/dense_scan.h"
#include "optimal_support.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

template <class Body>
void forEachTarget(Body body) {
  testing::forEachTarget(optimal::scanTarget, body);
}

TEST(DenseScan, SameBitsAsTheScalarLoopOnEveryTarget) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(2301);
    for (std::size_t n = 0; n <= 41; ++n)
      for (int round = 0; round < 20; ++round) {
        // Small halves: many equal distances; closed columns (-inf shadow)
        // and columns not yet reached (+inf).
        auto value = [&] { return 0.5 * static_cast<double>(rng() % 7); };
        std::vector<double> row(n), shadow(n), d(n);
        std::vector<std::int64_t> pred(n);
        for (std::size_t j = 0; j < n; ++j) {
          row[j] = value();
          shadow[j] = rng() % 5 == 0 ? -kInf : value() - 1.0;
          d[j] = rng() % 4 == 0 ? kInf : value();
          pred[j] = static_cast<std::int64_t>(rng() % 9);
        }
        const double u1 = value() - 1.5;
        std::vector<double> wantD = d;
        std::vector<std::int64_t> wantPred = pred;
        double least = kInf;
        std::size_t at = n;
        for (std::size_t j = 0; j < n; ++j) {
          const double h = (row[j] - shadow[j]) - u1;
          if (h < wantD[j]) {
            wantD[j] = h;
            wantPred[j] = 77;
          }
          if (wantD[j] < least) {
            least = wantD[j];
            at = j;
          }
        }
        const optimal::ScanResult got = optimal::scanRow(row.data(), shadow.data(), d.data(), pred.data(), n, u1, 77);
        ASSERT_EQ(got.at, at) << target << ", n " << n;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(got.least), std::bit_cast<std::uint64_t>(least)) << target;
        for (std::size_t j = 0; j < n; ++j)
          ASSERT_EQ(std::bit_cast<std::uint64_t>(d[j]), std::bit_cast<std::uint64_t>(wantD[j])) << target << " " << j;
        ASSERT_EQ(pred, wantPred) << target;
      }
  });
}

// The dense solver on each target: the least distance on a lattice full of
// equal costs, and the same matching on every target.
TEST(DenseScan, SolverGivesTheSameMatchingOnEveryTarget) {
  std::mt19937 rng(2302);
  const Problem p{randomPattern(rng, 90, 2, 6), randomPattern(rng, 110, 2, 6), {{1, 1}, {1, 1}, 1.0}, 9.0, 9.0};
  const std::vector<double> cost = denseCosts(p);
  const double least = denseAssignment(p, cost);
  std::vector<std::int32_t> first;
  forEachTarget([&](const std::string& target) {
    const optimal::OptimalMatching r = solve(p, nullptr, optimal::Method::dense);
    EXPECT_TRUE(nearlyEqual(r.dist, least, 1e-12)) << target;
    const std::vector<std::int32_t> m(r.match1.begin(), r.match1.end());
    if (first.empty()) first = m;
    EXPECT_EQ(m, first) << target;
  });
}

}  // namespace
}  // namespace pointproto::testing
