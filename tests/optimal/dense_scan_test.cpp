// The dense solver's scans on every vector target the CPU runs (EMU128
// forced included): the same distances, predecessors and least column, bit
// for bit, as the scalar loops (written here for plain values, the scalar
// reference for split values); and the whole solver on each.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cmath>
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

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Rows of split values full of ties, for one threshold: entries +infinity or
// a few rests, settled columns (shadow {-inf, 0}), columns not reached
// ({+inf, 0}), and units and rests from small sets, so that equal keys with
// different units (and, at a huge threshold, keys that swallow the rest)
// are common.
struct SplitRows {
  double threshold;
  std::vector<double> rests;  // the rests drawn from (the entries' too)
};

const SplitRows kSplitRows[] = {
    {1.0, {0.0, 0.5, 1.0, 1.5, 2.0, -0.5, -1.0}},
    {3.0, {0.0, 1.5, 3.0, 4.5, -3.0, -1.5, 0.75}},
    {1e17, {0.0, 1.0, 2.0, 3.0, -2.0, 16.0, 1e17}},                  // rests below the key's spacing
    {1.0, {0.0, 1e-300, 2e-300, 5e-324, -1e-300, 1.0, 1.0 - 0x1p-53}},  // tiny rests
    {0.1, {0.0, 0.1, 0.2, 0.30000000000000004, 0.3, -0.1, 0.05}},    // keys rounded
};

TEST(DenseScan, SplitScanHasTheBitsOfTheScalarLoopOnEveryTarget) {
  using optimal::SplitValue;
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(2303);
    for (const SplitRows& c : kSplitRows)
      for (std::size_t n = 0; n <= 70; n += n < 20 ? 1 : 7)
        for (int round = 0; round < 12; ++round) {
          auto rest = [&] { return c.rests[rng() % c.rests.size()]; };
          auto units = [&] { return static_cast<double>(static_cast<int>(rng() % 4) - 1); };
          std::vector<double> row(n);
          std::vector<SplitValue> shadow(n), d(n);
          std::vector<std::int64_t> pred(n);
          for (std::size_t j = 0; j < n; ++j) {
            row[j] = rng() % 4 == 0 ? kInf : std::abs(rest());
            shadow[j] = rng() % 5 == 0 ? SplitValue{-kInf, 0.0} : SplitValue{units(), rest()};
            // A key equal to another one with other units: rest - units * threshold.
            const double u = units();
            d[j] = rng() % 4 == 0   ? SplitValue{kInf, 0.0}
                   : rng() % 2 == 0 ? SplitValue{u, rest() - u * c.threshold}
                                    : SplitValue{u, rest()};
            pred[j] = static_cast<std::int64_t>(rng() % 9);
          }
          const SplitValue u1{units(), rest()};
          std::vector<SplitValue> wantD = d;
          std::vector<std::int64_t> wantPred = pred;
          const optimal::SplitScanResult want = optimal::scanRowSplitScalar(
              row.data(), shadow.data(), wantD.data(), wantPred.data(), n, u1, 77, c.threshold);
          const optimal::SplitScanResult got =
              optimal::scanRowSplit(row.data(), shadow.data(), d.data(), pred.data(), n, u1, 77, c.threshold);
          const std::string where = target + ", threshold " + std::to_string(c.threshold) + ", n " + std::to_string(n);
          ASSERT_EQ(got.at, want.at) << where;
          ASSERT_EQ(bits(got.least.units), bits(want.least.units)) << where;
          ASSERT_EQ(bits(got.least.rest), bits(want.least.rest)) << where;
          for (std::size_t j = 0; j < n; ++j) {
            ASSERT_EQ(bits(d[j].units), bits(wantD[j].units)) << where << ", column " << j;
            ASSERT_EQ(bits(d[j].rest), bits(wantD[j].rest)) << where << ", column " << j;
          }
          ASSERT_EQ(pred, wantPred) << where;
        }
  });
}

// The scalar reference itself on a row small enough to follow by hand: at
// threshold 1, {0, 1} and {1, 0} have the same key and the fewer units come
// first; a settled column and a capped entry are never shorter.
TEST(DenseScan, SplitScanOrdersEqualKeysByUnits) {
  using optimal::SplitValue;
  const double row[] = {1.0, kInf, 0.5, 2.0};
  const SplitValue shadow[] = {{0, 0}, {0, 0}, {-kInf, 0}, {0, 0}};
  SplitValue d[] = {{kInf, 0}, {kInf, 0}, {kInf, 0}, {1, -1}};
  std::int64_t pred[] = {5, 5, 5, 5};
  // h: {0, 1}, {1, 0}, {+inf, 0.5}, {0, 2}; the last is not below d {1, -1} (key 0).
  forEachTarget([&](const std::string& target) {
    SplitValue dd[4];
    std::int64_t pp[4];
    std::copy(std::begin(d), std::end(d), dd);
    std::copy(std::begin(pred), std::end(pred), pp);
    const optimal::SplitScanResult r = optimal::scanRowSplit(row, shadow, dd, pp, 4, {0, 0}, 7, 1.0);
    EXPECT_EQ(r.at, 3u) << target;
    EXPECT_EQ(r.least.units, 1.0) << target;
    EXPECT_EQ(r.least.rest, -1.0) << target;
    EXPECT_EQ((std::vector<std::int64_t>(pp, pp + 4)), (std::vector<std::int64_t>{7, 7, 5, 5})) << target;
    EXPECT_EQ(dd[0].units, 0.0) << target;
    EXPECT_EQ(dd[1].units, 1.0) << target;
    EXPECT_EQ(dd[2].units, kInf) << target;
  });
}

// The dense solver on each target: the least distance on patterns full of
// equal costs, and the same matching on every target, with every pair a
// candidate (plain values) and with about a third of the pairs capped
// (split values; on EMU128 the scalar loop, so the vector scans give its
// matching).
TEST(DenseScan, SolverGivesTheSameMatchingOnEveryTarget) {
  for (const double cost : {9.0, 1.6}) {
    std::mt19937 rng(2302);
    const Problem p{randomPattern(rng, 90, 2, 6), randomPattern(rng, 110, 2, 6), {{1, 1}, {1, 1}, 1.0}, cost, cost};
    const std::vector<double> costs = denseCosts(p);
    const double least = denseAssignment(p, costs);
    std::vector<std::int32_t> first;
    std::uint64_t firstDist = 0;
    forEachTarget([&](const std::string& target) {
      const optimal::OptimalMatching r = solve(p, nullptr, optimal::Method::dense);
      const std::string where = target + ", unmatched cost " + std::to_string(cost);
      EXPECT_TRUE(nearlyEqual(r.dist, least, 1e-12)) << where;
      EXPECT_TRUE(r.rowDual.empty()) << where;
      const std::vector<std::int32_t> m(r.match1.begin(), r.match1.end());
      if (first.empty()) {
        first = m;
        firstDist = bits(r.dist);
      }
      EXPECT_EQ(m, first) << where;
      EXPECT_EQ(bits(r.dist), firstDist) << where;
    });
  }
}

}  // namespace
}  // namespace pointproto::testing
