// The banded edit distance against the full table: within its proven bound
// everywhere, to the bit where every sum is exact, on trains full of ties
// and on gaps of exactly (insert + delete) / q and one ulp either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "trains/vp_band.h"
#include "trains_reference.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

namespace ref = pointproto::reference::trains;

double full(const Train& a, const Train& b, const trains::VpCosts& k) {
  std::vector<std::int32_t> m1(a.size()), m2(b.size());
  return ref::vpAlg(a, b, k, m1, m2);
}

void expectWithinBound(const Train& a, const Train& b, const trains::VpCosts& k) {
  const double f = full(a, b, k), banded = trains::vpDistanceBanded(a, b, k);
  ASSERT_LE(std::fabs(banded - f), trains::vpBandedRelativeBound(a.size(), b.size()) * f)
      << show(a) << " " << show(b) << " q " << k.shiftCost << " ins " << k.insertCost << " del " << k.deleteCost;
}

TEST(VpBanded, EqualsTheFullTableWhereSumsAreExact) {
  // Quarters and dyadic costs: every sum exact, so the same bits.
  std::mt19937 rng(17);
  static const double dyadic[] = {1, 0.5, 2, 0.25};
  for (int trial = 0; trial < 2000; ++trial) {
    Train a = randomTrain(rng, rng() % 40, 160, true), b = randomTrain(rng, rng() % 40, 160, true);
    for (double& x : a) x /= 4;
    for (double& x : b) x /= 4;
    const trains::VpCosts k{dyadic[rng() % 4] * 4, dyadic[rng() % 4], dyadic[rng() % 4]};
    ASSERT_EQ(bits(trains::vpDistanceBanded(a, b, k)), bits(full(a, b, k))) << show(a) << " " << show(b);
  }
}

TEST(VpBanded, WithinItsBoundOnSpreadTimesAndCosts) {
  std::mt19937 rng(23);
  std::exponential_distribution<double> gap(20.0);
  static const double shifts[] = {1, 20, 50, 200, 1000};
  static const double costs[] = {1, 0.3, 0.7, 1.1};
  for (int trial = 0; trial < 600; ++trial) {
    Train a(rng() % 80), b(rng() % 80);
    double t = 0;
    for (double& x : a) x = t += gap(rng);
    t = 0;
    for (double& x : b) x = t += gap(rng);
    expectWithinBound(a, b, {shifts[rng() % 5], costs[rng() % 4], costs[rng() % 4]});
  }
}

// Gaps of exactly w = (ins + del) / q as computed, one ulp below and above,
// between spikes of either train, with costs whose sums round.
TEST(VpBanded, BorderlineGaps) {
  for (const double q : {3.0, 7.0, 200.0, 0.3})
    for (const double ins : {1.0, 0.1, 0.7}) {
      const double del = 0.3;
      const double w = (ins + del) / q;
      for (const double d : {w, std::nextafter(w, 0.0), std::nextafter(w, 1e300), w * (1 + 1e-12), w * (1 - 1e-12)}) {
        const std::vector<std::pair<Train, Train>> cases = {
            {{0}, {d}},
            {{0, 10}, {d, 10 + d}},
            {{0, d, 2 * d}, {d / 2, d + d / 2}},
            {{1, 1 + d}, {1 + d, 1 + 2 * d, 1 + 3 * d}},
        };
        for (const auto& [a, b] : cases) {
          expectWithinBound(a, b, {q, ins, del});
          expectWithinBound(b, a, {q, ins, del});
        }
      }
    }
}

TEST(VpBanded, FallsBackToTheFullTable) {
  const Train unsorted = {3, 1, 2}, b = {1, 2.5};
  for (const trains::VpCosts& k : {trains::VpCosts{0, 1, 1}, trains::VpCosts{1, -1, 1}, trains::VpCosts{1, 1, 1}}) {
    EXPECT_EQ(bits(trains::vpDistanceBanded(unsorted, b, k)), bits(full(unsorted, b, k)));
  }
  const Train nan = {1, std::nan("")};
  EXPECT_EQ(bits(trains::vpDistanceBanded(nan, b, {1, 1, 1})), bits(full(nan, b, {1, 1, 1})));
}

}  // namespace
}  // namespace pointproto::testing
