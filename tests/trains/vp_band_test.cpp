// The banded edit distance against the full table: within its proven bound
// everywhere, to the bit where every sum is exact, on trains full of ties
// and on gaps of exactly (insert + delete) / q and one ulp either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "simd_targets.h"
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


// ---- Many pairs: the lane scan and the gathered full tables --------------


// Pairs of every kind in one batch: trains full of ties on a coarse grid
// (times k * step, so gaps of exactly the width occur), gaps of the width
// and one ulp either side, long trains whose open segments go to the
// tables, and the pairs that go to the full table whole (empty, unsorted,
// NaN, a width of many mean gaps, no gap wide enough).
struct Batch {
  std::vector<Train> a, b;
  void add(Train x, Train y) {
    a.push_back(std::move(x));
    b.push_back(std::move(y));
  }
};

// A Poisson train of n times at 20 per second.
Train poissonTrain(std::mt19937& rng, std::size_t n) {
  std::exponential_distribution<double> gap(20.0);
  Train t(n);
  double x = 0;
  for (double& v : t) v = x += gap(rng);
  return t;
}

Batch mixedBatch(std::mt19937& rng, double q, double ins, double del) {
  Batch m;
  const double w = (ins + del) / q;
  for (int k = 0; k < 40; ++k) {
    // Ties and exact multiples of the width.
    Train x = randomTrain(rng, rng() % 30, 60, true), y = randomTrain(rng, rng() % 30, 60, true);
    for (double& v : x) v *= w / 2;
    for (double& v : y) v *= w / 2;
    m.add(x, y);
    m.add(poissonTrain(rng, rng() % 120), poissonTrain(rng, rng() % 120));
  }
  for (const double d : {w, std::nextafter(w, 0.0), std::nextafter(w, 1e300)}) {
    m.add({0, d, 2 * d, 3 * d}, {d / 2, 3 * d});
    m.add({1, 1 + d}, {1 + d, 1 + 2 * d, 1 + 3 * d});
  }
  // Two clusters of real times, the first ending at c, the second starting
  // at 2c, for c = (ins + del) / q * (1 + 1e-12), the least gap that cuts:
  // 2c - c = c exactly, and whether the scan cuts there changes the
  // rounding.
  const double c = (ins + del) / q * (1.0 + 1e-12);
  std::uniform_real_distribution<double> before(0.0, c), after(2 * c, 5 * c);
  for (int k = 0; k < 30; ++k) {
    Train x, y;
    for (int t = 0; t < 6; ++t) (t % 2 ? x : y).push_back(before(rng));
    (k % 2 ? x : y).push_back(c);
    (k % 3 ? x : y).push_back(2 * c);
    for (int t = 0; t < 5; ++t) (t % 2 ? x : y).push_back(after(rng));
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    m.add(x, y);
  }
  // Open segments of more than the cells computed where they are found.
  m.add(poissonTrain(rng, 400), poissonTrain(rng, 400));
  // Whole pairs to the full table.
  m.add({}, {1, 2});
  m.add({3, 1, 2}, {1, 2.5});
  m.add({1, std::nan("")}, {1, 2});
  m.add({0, 1e-9, 2e-9}, {0.5e-9, 1.5e-9});
  return m;
}

TEST(VpBandedMany, EqualsTheSingleBandedDistanceOnEveryTarget) {
  struct Costs {
    double q, ins, del;
  };
  const Costs cases[] = {{200, 1, 1}, {20, 1, 1}, {50, 0.3, 0.7}, {1, 1, 1}, {1000, 1.1, 0.3}};
  forEachTarget([] { return trains::vpBandedTargetName(); }, [&](const std::string& target) {
    for (const Costs& c : cases) {
      std::mt19937 rng(static_cast<std::uint32_t>(c.q * 7 + c.ins * 3));
      const Batch m = mixedBatch(rng, c.q, c.ins, c.del);
      const trains::VpCosts k{c.q, c.ins, c.del};
      // Several batch sizes, so that groups of lanes end part-filled.
      for (const std::size_t count : {m.a.size(), std::size_t{1}, std::size_t{7}, std::size_t{13}}) {
        std::vector<std::span<const double>> first, second;
        for (std::size_t p = 0; p < count; ++p) {
          first.emplace_back(m.a[p]);
          second.emplace_back(m.b[p]);
        }
        std::vector<double> out(count, -1.0);
        trains::vpDistanceBandedMany(first, second, k, out);
        for (std::size_t p = 0; p < count; ++p) {
          const double single = trains::vpDistanceBanded(m.a[p], m.b[p], k);
          ASSERT_EQ(bits(out[p]), bits(single))
              << target << " q " << c.q << " pair " << p << ": " << show(m.a[p]) << " " << show(m.b[p]);
          if (!std::isnan(single)) {
            const double f = full(m.a[p], m.b[p], k);
            ASSERT_LE(std::fabs(single - f), trains::vpBandedRelativeBound(m.a[p].size(), m.b[p].size()) * f)
                << target << " pair " << p;
          }
        }
      }
    }
  });
}

// The pairs the banded distance gives to the full table whole come back
// with vpDistance's bits, through the gathered tables as one by one.
TEST(VpBandedMany, PairsForTheFullTableKeepItsBits) {
  std::mt19937 rng(5);
  std::exponential_distribution<double> gap(20.0);
  std::vector<Train> a, b;
  for (int p = 0; p < 21; ++p) {
    for (std::vector<Train>* t : {&a, &b}) {
      Train x(50 + rng() % 60);
      double s = 0;
      for (double& v : x) v = s += gap(rng);
      t->push_back(std::move(x));
    }
  }
  a.push_back({2, 1});  // unsorted
  b.push_back({1, 2, 3});
  std::vector<std::span<const double>> first(a.begin(), a.end()), second(b.begin(), b.end());
  // q = 1: a width of 40 mean gaps, every pair to the full table.
  const trains::VpCosts k{1.0, 1.0, 1.0};
  forEachTarget([] { return trains::vpBandedTargetName(); }, [&](const std::string& target) {
    std::vector<double> out(a.size());
    trains::vpDistanceBandedMany(first, second, k, out);
    for (std::size_t p = 0; p < a.size(); ++p) {
      ASSERT_EQ(bits(out[p]), bits(full(a[p], b[p], k))) << target << " pair " << p;
      ASSERT_EQ(bits(out[p]), bits(trains::vpDistanceBanded(a[p], b[p], k))) << target << " pair " << p;
    }
  });
}

// Pairs too long for the lane scan's log are scanned one by one among the
// others of their batch, with the same result.
TEST(VpBandedMany, LongPairsAmongShortOnes) {
  std::mt19937 rng(8);
  std::vector<Train> a, b;
  for (const std::size_t n : {std::size_t{60}, std::size_t{4500}, std::size_t{90}, std::size_t{5000}}) {
    a.push_back(poissonTrain(rng, n));
    b.push_back(poissonTrain(rng, n + 7));
  }
  std::vector<std::span<const double>> first(a.begin(), a.end()), second(b.begin(), b.end());
  for (const double q : {50.0, 200.0}) {
    const trains::VpCosts k{q, 1.0, 1.0};
    std::vector<double> out(a.size());
    trains::vpDistanceBandedMany(first, second, k, out);
    for (std::size_t p = 0; p < a.size(); ++p)
      ASSERT_EQ(bits(out[p]), bits(trains::vpDistanceBanded(a[p], b[p], k))) << "q " << q << " pair " << p;
  }
}

}  // namespace
}  // namespace pointproto::testing
