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
#include <memory>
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

// One random row of split values for the scans: entries, shadow prices
// (also the prices v of the reductions), tentative distances, predecessors.
struct SplitRow {
  std::vector<double> row;
  std::vector<optimal::SplitValue> shadow, d;
  std::vector<std::int64_t> pred;
  optimal::SplitValue u1;
};

SplitRow makeSplitRow(std::mt19937& rng, const SplitRows& c, std::size_t n) {
  using optimal::SplitValue;
  auto rest = [&] { return c.rests[rng() % c.rests.size()]; };
  auto units = [&] { return static_cast<double>(static_cast<int>(rng() % 4) - 1); };
  SplitRow out{std::vector<double>(n), std::vector<SplitValue>(n), std::vector<SplitValue>(n),
               std::vector<std::int64_t>(n), {}};
  for (std::size_t j = 0; j < n; ++j) {
    out.row[j] = rng() % 4 == 0 ? kInf : std::abs(rest());
    out.shadow[j] = rng() % 5 == 0 ? SplitValue{-kInf, 0.0} : SplitValue{units(), rest()};
    // A key equal to another one with other units: rest - units * threshold.
    const double u = units();
    out.d[j] = rng() % 4 == 0   ? SplitValue{kInf, 0.0}
               : rng() % 2 == 0 ? SplitValue{u, rest() - u * c.threshold}
                                : SplitValue{u, rest()};
    out.pred[j] = static_cast<std::int64_t>(rng() % 9);
  }
  out.u1 = {units(), rest()};
  return out;
}

void expectSameBits(const std::vector<optimal::SplitValue>& got, const std::vector<optimal::SplitValue>& want,
                    const std::string& where) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (std::size_t j = 0; j < got.size(); ++j) {
    ASSERT_EQ(bits(got[j].units), bits(want[j].units)) << where << ", column " << j;
    ASSERT_EQ(bits(got[j].rest), bits(want[j].rest)) << where << ", column " << j;
  }
}

void expectSameResult(const optimal::SplitScanResult& got, const optimal::SplitScanResult& want,
                      const std::string& where) {
  ASSERT_EQ(got.at, want.at) << where;
  ASSERT_EQ(bits(got.least.units), bits(want.least.units)) << where;
  ASSERT_EQ(bits(got.least.rest), bits(want.least.rest)) << where;
}

// Each scan of split values against its scalar reference, on the same rows:
// every value, predecessor and least column to the bit.
TEST(DenseScan, SplitScansHaveTheBitsOfTheScalarLoopsOnEveryTarget) {
  using optimal::SplitValue;
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(2303);
    for (const SplitRows& c : kSplitRows)
      for (std::size_t n = 0; n <= 70; n += n < 20 ? 1 : 7)
        for (int round = 0; round < 12; ++round) {
          const SplitRow in = makeSplitRow(rng, c, n);
          const std::string where = target + ", threshold " + std::to_string(c.threshold) + ", n " + std::to_string(n);
          {  // the augmentation's scan
            SplitRow got = in, want = in;
            expectSameResult(optimal::scanRowSplit(got.row.data(), got.shadow.data(), got.d.data(), got.pred.data(),
                                                   n, in.u1, 77, c.threshold),
                             optimal::scanRowSplitScalar(want.row.data(), want.shadow.data(), want.d.data(),
                                                         want.pred.data(), n, in.u1, 77, c.threshold),
                             where + ", scan");
            expectSameBits(got.d, want.d, where + ", scan");
            ASSERT_EQ(got.pred, want.pred) << where << ", scan";
          }
          {  // the least reduced cost, one column skipped or none
            const std::size_t skip = rng() % (n + 1);
            expectSameResult(optimal::reducedRowSplit(in.row.data(), in.shadow.data(), n, skip, c.threshold),
                             optimal::reducedRowSplitScalar(in.row.data(), in.shadow.data(), n, skip, c.threshold),
                             where + ", reduced, skip " + std::to_string(skip));
          }
          {  // the search's first row, over stale contents
            SplitRow got = in, want = in;
            expectSameResult(optimal::startRowSplit(got.row.data(), in.d.data(), got.shadow.data(), got.d.data(),
                                                    got.pred.data(), n, 5, c.threshold),
                             optimal::startRowSplitScalar(want.row.data(), in.d.data(), want.shadow.data(),
                                                          want.d.data(), want.pred.data(), n, 5, c.threshold),
                             where + ", start");
            expectSameBits(got.d, want.d, where + ", start");
            expectSameBits(got.shadow, want.shadow, where + ", start");
            ASSERT_EQ(got.pred, want.pred) << where << ", start";
          }
          {  // column minima
            SplitRow got = in, want = in;
            optimal::lowerColumnsSplit(got.row.data(), got.d.data(), got.pred.data(), n, 3, c.threshold);
            optimal::lowerColumnsSplitScalar(want.row.data(), want.d.data(), want.pred.data(), n, 3, c.threshold);
            expectSameBits(got.d, want.d, where + ", columns");
            ASSERT_EQ(got.pred, want.pred) << where << ", columns";
          }
        }
  });
}

// The row reduction finds the least and second least reduced costs by two
// passes of reducedRowSplit (the least, then the least of the other
// columns) where the second has finite units; this is the one-pass loop
// written here, value and column, on rows full of equal keys.
TEST(DenseScan, TwoLeastPassesGiveTheOnePassLoop) {
  using optimal::SplitValue;
  std::mt19937 rng(2304);
  int compared = 0;
  for (const SplitRows& c : kSplitRows)
    for (std::size_t n = 1; n <= 40; ++n)
      for (int round = 0; round < 20; ++round) {
        SplitRow in = makeSplitRow(rng, c, n);
        for (SplitValue& v : in.shadow)
          if (v.units == -kInf) v = {0.0, 0.0};  // prices are finite
        const double* r = in.row.data();
        auto h = [&](std::size_t j) {
          const SplitValue e = r[j] == kInf ? SplitValue{1.0, 0.0} : SplitValue{0.0, r[j]};
          return SplitValue{e.units - in.shadow[j].units, e.rest - in.shadow[j].rest};
        };
        auto less = [&](SplitValue a, SplitValue b) { return optimal::splitLess(a, b, c.threshold); };
        SplitValue umin = h(0), usub{kInf, 0.0};
        std::size_t j1 = 0, j2 = 0;
        for (std::size_t j = 1; j < n; ++j) {
          const SplitValue x = h(j);
          if (less(x, usub)) {
            if (!less(x, umin)) {
              usub = x;
              j2 = j;
            } else {
              usub = umin;
              umin = x;
              j2 = j1;
              j1 = j;
            }
          }
        }
        const optimal::SplitScanResult best = optimal::reducedRowSplit(r, in.shadow.data(), n, n, c.threshold);
        ASSERT_LT(best.at, n);
        const optimal::SplitScanResult second = optimal::reducedRowSplit(r, in.shadow.data(), n, best.at, c.threshold);
        const std::string where = "threshold " + std::to_string(c.threshold) + ", n " + std::to_string(n);
        expectSameResult(best, {umin, j1}, where + ", least");
        if (second.at == n) continue;  // the solver runs the loop itself
        expectSameResult(second, {usub, j2}, where + ", second");
        ++compared;
      }
  EXPECT_GT(compared, 1000);
}

// A row kept as its candidates and a bit per column, written out whole in
// lanes, against the scalar reference: every share of set bits, lengths
// around the lanes and the 64-bit words, the values ending exactly where
// the last set bit takes the last one (nothing read past them).
TEST(DenseScan, ExpandedRowsHaveTheScalarEntriesOnEveryTarget) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(2305);
    for (std::size_t cols = 0; cols <= 200; cols += cols < 70 ? 1 : 13)
      for (const unsigned share : {0u, 1u, 2u, 3u, 4u}) {  // quarters of the columns set
        std::vector<std::uint64_t> mask((cols + 63) / 64, 0);
        std::vector<double> values;
        for (std::size_t j = 0; j < cols; ++j)
          if (rng() % 4 < share) {
            mask[j / 64] |= std::uint64_t{1} << (j % 64);
            values.push_back(0.25 * static_cast<double>(values.size() + 1));
          }
        // The values on the heap, exactly as many as the set bits.
        const std::unique_ptr<double[]> exact(new double[values.size()]);
        std::copy(values.begin(), values.end(), exact.get());
        std::vector<double> got(cols, -1.0), want(cols, -2.0);
        optimal::expandRow(exact.get(), values.size(), mask.data(), cols, got.data());
        optimal::expandRowScalar(exact.get(), mask.data(), cols, want.data());
        for (std::size_t j = 0; j < cols; ++j)
          ASSERT_EQ(bits(got[j]), bits(want[j])) << target << ", " << cols << " columns, column " << j;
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
