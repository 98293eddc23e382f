// Working memory of the optimal matching, through the counting allocation
// functions of this test program (a binary of its own): its peak grows with
// the points and candidate pairs, never with n1 x n2, and every failed
// allocation is reported as POINTPROTO_OUT_OF_MEMORY with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "distance/counting_allocation.h"
#include "optimal/optimal.h"
#include "pointproto_batch.h"

namespace {

using namespace pointproto::testing::allocation;

// Two uniform 2-D patterns of n points at 2000 points per unit of area.
struct Patterns {
  std::vector<double> first, second;
  explicit Patterns(std::size_t n) : first(2 * n), second(2 * n) {
    std::mt19937_64 rng(1605 + n);
    std::uniform_real_distribution<double> coord(0.0, std::sqrt(static_cast<double>(n) / 2000.0));
    for (double& v : first) v = coord(rng);
    for (double& v : second) v = coord(rng);
  }
};

int32_t call(const Patterns& p, std::size_t n, std::vector<int32_t>& match1, std::vector<int32_t>& match2, double& dist,
             double cost = 0.03) {
  char message[128];
  return pointproto_optimalDistance(p.first.data(), static_cast<int64_t>(n), p.second.data(), static_cast<int64_t>(n),
                                    2, nullptr, nullptr, 1.0, cost, cost, match1.data(), match2.data(), &dist, message,
                                    sizeof(message));
}

TEST(OptimalMemory, PeakFollowsThePointsNotTheirProduct) {
  for (std::size_t n : {2000u, 20000u}) {
    const Patterns p(n);
    std::vector<int32_t> match1(n), match2(n);
    double dist = 0.0;
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    ASSERT_EQ(call(p, n, match1, match2, dist), POINTPROTO_OK);
    const double perPoint = static_cast<double>(peakBytes - before) / static_cast<double>(n);
    // About 22 candidate pairs per point at 4 bytes each, a grid, point
    // copies and the solver's arrays; an n x n table would be 8 n bytes per point.
    EXPECT_LT(perPoint, 1000.0) << "n " << n;
  }
}

// Every pair a candidate: the dense solver's table of 8 bytes per pair and
// O(n) besides.
TEST(OptimalMemory, EveryPairACandidateTakesEightBytesAPair) {
  const std::size_t n = 1200;
  const Patterns p(n);
  std::vector<int32_t> match1(n), match2(n);
  double dist = 0.0;
  const std::size_t before = liveBytes;
  peakBytes = liveBytes;
  ASSERT_EQ(call(p, n, match1, match2, dist, 1.0), POINTPROTO_OK);
  const double table = 8.0 * static_cast<double>(n) * static_cast<double>(n);
  EXPECT_LT(static_cast<double>(peakBytes - before), table + 400.0 * static_cast<double>(n));
  EXPECT_GE(static_cast<double>(peakBytes - before), table) << "the dense solver ran";
}

// The dense solver keeps at most 8 bytes per candidate pair and O(n)
// besides, with every pair a candidate and just above the share of
// candidates at which it is chosen (70 % of the pairs, the unmatched costs at
// that quantile of the pair costs), the cost as it is and squared; the
// stored capped table (8 bytes per pair of the table) exceeds that bound at
// the switch.
TEST(OptimalMemory, DenseSolverTakesAtMostEightBytesPerCandidatePair) {
  namespace opt = pointproto::optimal;
  const std::size_t n = 800;
  const Patterns p(n);
  const std::vector<double> weights{1.0, 1.0};
  const std::vector<std::int32_t> kinds{1, 1};
  std::vector<double> squared;  // every pair's squared distance
  squared.reserve(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double dx = p.first[i] - p.second[j], dy = p.first[i + n] - p.second[j + n];
      squared.push_back(dx * dx + dy * dy);
    }
  const auto at = squared.begin() + static_cast<std::ptrdiff_t>(0.7 * static_cast<double>(squared.size()));
  std::nth_element(squared.begin(), at, squared.end());
  const double switchSquared = *at;
  std::vector<double>().swap(squared);
  for (const double power : {1.0, 2.0}) {
    const pointproto::distance::CostModel model{weights, kinds, power};
    const double switchThreshold = power == 1.0 ? std::sqrt(switchSquared) : switchSquared;
    const double everyThreshold = power == 1.0 ? 2.0 : 4.0;  // above every cost on a square of side < 1
    for (const double threshold : {switchThreshold, everyThreshold})
      for (const auto method : {opt::Method::automatic, opt::Method::denseStored}) {
        const std::size_t before = liveBytes;
        peakBytes = liveBytes;
        const auto r = opt::optimalMatchingBy(method, p.first, n, p.second, n, model, 0.5 * threshold, 0.5 * threshold);
        const double peak = static_cast<double>(peakBytes - before);
        const double pairs = static_cast<double>(r.candidatePairs);
        const bool every = threshold == everyThreshold;
        ASSERT_TRUE(r.rowDual.empty()) << "the dense solver ran";
        ASSERT_GE(pairs, (every ? 1.0 : 0.67) * static_cast<double>(n * n));
        std::printf("power %g, %s, %s: peak %.2f bytes per candidate pair\n", power,
                    every ? "every pair a candidate" : "70 % of pairs candidates",
                    method == opt::Method::automatic ? "8-byte rows" : "stored table", peak / pairs);
        const bool within = peak <= 8.0 * pairs + 400.0 * static_cast<double>(n);
        if (method == opt::Method::automatic || every)
          EXPECT_TRUE(within) << "power " << power << ", threshold " << threshold << ": " << peak / pairs << " B/pair";
        else
          EXPECT_FALSE(within) << "the stored table is above the bound, power " << power;
      }
  }
}

// No pair a candidate, and a threshold so small that the coordinates bound
// nothing: no n x n table is made to find that out.
TEST(OptimalMemory, NoTableWhereFewPairsAreCandidates) {
  const std::size_t n = 1500;
  const Patterns p(n);
  std::vector<int32_t> match1(n), match2(n);
  for (const double cost : {0.0, 1e-300}) {
    double dist = -1.0;
    const std::size_t before = liveBytes;
    peakBytes = liveBytes;
    ASSERT_EQ(call(p, n, match1, match2, dist, cost), POINTPROTO_OK);
    EXPECT_LT(static_cast<double>(peakBytes - before) / static_cast<double>(n), 1000.0) << "cost " << cost;
    EXPECT_EQ(dist, 2.0 * static_cast<double>(n) * cost);
  }
}

// The sparse solver keeps 4 bytes per candidate pair, its lists allocated
// once at their size, and with powers in the cost a quarter of a cost per
// pair; the rest grows with the points. Two thresholds on the same points
// (about 22 and 88 candidate pairs per point): the growth of the peak per
// added pair is at most 8 bytes, and the peak itself at most 8 bytes per
// pair plus a fixed amount per point. With every cost stored the growth is
// 12 bytes a pair or more, which the first bound catches.
TEST(OptimalMemory, SparseSolverTakesAtMostEightBytesPerCandidatePair) {
  for (const double power : {1.0, 2.0}) {
    const std::size_t n = 20000;
    const Patterns p(n);
    const std::vector<double> weights{1.0, 1.0};
    const std::vector<std::int32_t> kinds{1, 1};
    const pointproto::distance::CostModel model{weights, kinds, power};
    struct Peak {
      double bytes, pairs;
    };
    auto peakOf = [&](pointproto::optimal::Method method, double cost) {
      const std::size_t before = liveBytes;
      peakBytes = liveBytes;
      const auto r = pointproto::optimal::optimalMatchingBy(method, p.first, n, p.second, n, model, cost, cost);
      return Peak{static_cast<double>(peakBytes - before), static_cast<double>(r.candidatePairs)};
    };
    for (const auto method : {pointproto::optimal::Method::sparse, pointproto::optimal::Method::sparseStored}) {
      const Peak few = peakOf(method, std::pow(0.03, power)), many = peakOf(method, std::pow(0.06, power));
      ASSERT_GT(many.pairs, 3.0 * few.pairs);
      const double perPair = (many.bytes - few.bytes) / (many.pairs - few.pairs);
      if (method == pointproto::optimal::Method::sparse) {
        EXPECT_LE(perPair, 8.0) << "power " << power;
        for (const Peak& peak : {few, many})
          EXPECT_LE(peak.bytes, 8.0 * peak.pairs + 400.0 * static_cast<double>(n)) << peak.pairs << " pairs";
      } else {
        EXPECT_GE(perPair, 12.0) << "power " << power;
      }
      std::printf("power %g, %s: %.2f bytes per added pair; peaks %.0f and %.0f bytes for %.0f and %.0f pairs\n", power,
                  method == pointproto::optimal::Method::sparse ? "columns alone" : "costs stored", perPair, few.bytes,
                  many.bytes, few.pairs, many.pairs);
    }
  }
}

TEST(OptimalMemory, EveryFailedAllocationIsReportedAndWritesNothing) {
  const std::size_t n = 300;
  const Patterns p(n);
  std::vector<int32_t> match1(n), match2(n);
  double dist = 0.0;
  // The sparse solver, then the dense one (every pair a candidate).
  for (const double cost : {0.03, 1.0}) {
    nothrowCalls = 0;
    ASSERT_EQ(call(p, n, match1, match2, dist, cost), POINTPROTO_OK);
    const std::size_t requests = nothrowCalls;
    ASSERT_GT(requests, 0u);
    for (std::size_t k = 0; k < requests; ++k) {
      std::vector<int32_t> m1(n, 99), m2(n, 99);
      double d = 123;
      nothrowCalls = 0;
      failAt = k;
      const int32_t status = call(p, n, m1, m2, d, cost);
      failAt = kNever;
      EXPECT_EQ(status, POINTPROTO_OUT_OF_MEMORY) << "cost " << cost << ", request " << k << " of " << requests;
      EXPECT_EQ(m1, std::vector<int32_t>(n, 99)) << "request " << k;
      EXPECT_EQ(m2, std::vector<int32_t>(n, 99)) << "request " << k;
      EXPECT_EQ(d, 123) << "request " << k;
    }
  }
}

}  // namespace
