// The van Rossum distance against the direct double sum of exponentials
// (the closed form of the integral of the filtered difference), its limits
// at tau = 0 and tau = +inf, and the multi-unit form against the sum over
// pairs of units weighted by the cosine between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "trains/van_rossum.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

// sum over i, j of exp(-|x_i - y_j| / tau), term by term.
double directK(const Train& x, const Train& y, double tau) {
  double s = 0.0;
  for (double a : x)
    for (double b : y) s += std::exp(-std::fabs(a - b) / tau);
  return s;
}

double directSquared(const Train& x, const Train& y, double tau) {
  return 0.5 * (directK(x, x, tau) + directK(y, y, tau) - 2.0 * directK(x, y, tau));
}

// Sorted times on a grid of 1/8 over [0, span): ties within and across
// trains when the span is short.
Train gridTrain(std::mt19937& rng, std::size_t n, int span) {
  Train t(n);
  for (double& x : t) x = static_cast<double>(rng() % (8 * span)) / 8;
  std::sort(t.begin(), t.end());
  return t;
}

TEST(VanRossum, EqualsTheDirectSumOfExponentials) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    const int span = 1 + static_cast<int>(rng() % 40);
    const Train x = gridTrain(rng, rng() % 60, span), y = gridTrain(rng, rng() % 60, span);
    const double tau = std::ldexp(1.0, static_cast<int>(rng() % 14) - 7);  // 1/128 ... 64
    const double expected = directSquared(x, y, tau);
    const double got = trains::vanRossumSquared(x, y, tau);
    // Both sums are exact to a few eps times the sums of the terms.
    const double scale = directK(x, x, tau) + directK(y, y, tau);
    ASSERT_NEAR(got, std::max(expected, 0.0), 1e-13 * scale) << show(x) << show(y) << " tau " << tau;
    if (expected > 1e-3 * scale) {
      ASSERT_NEAR(trains::vanRossumDistance(x, y, tau), std::sqrt(expected), 1e-12 * std::sqrt(expected));
    }
  }
}

// A few values by hand: one spike alone is sqrt(1/2) (the integral of
// exp(-2t / tau) / tau), two spikes d apart give D^2 = 1 - exp(-d / tau).
TEST(VanRossum, HandValues) {
  struct Case {
    Train x, y;
    double tau, squared;
  };
  const Case cases[] = {
      {{0}, {}, 1, 0.5},
      {{}, {}, 1, 0},
      {{3}, {3}, 2, 0},
      {{0}, {1}, 1, 1 - std::exp(-1.0)},
      {{0}, {2}, 0.5, 1 - std::exp(-4.0)},
      {{0, 1}, {}, 1, 1 + std::exp(-1.0)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(trains::vanRossumSquared(c.x, c.y, c.tau), c.squared, 1e-15) << show(c.x) << show(c.y);
    EXPECT_NEAR(trains::vanRossumSquared(c.y, c.x, c.tau), c.squared, 1e-15);
  }
}

// tau -> 0: the count of times with no coincident partner, over 2 (times
// distinct within each train); tau -> +inf: (n1 - n2)^2 / 2. Both at the
// limit itself and close to it.
TEST(VanRossum, LimitsOfTheTimeConstant) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 100; ++trial) {
    Train x = gridTrain(rng, rng() % 30, 5), y = gridTrain(rng, rng() % 30, 5);
    x.erase(std::unique(x.begin(), x.end()), x.end());
    y.erase(std::unique(y.begin(), y.end()), y.end());
    std::vector<double> common;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(common));
    const double unmatched = static_cast<double>(x.size() + y.size() - 2 * common.size());
    EXPECT_EQ(trains::vanRossumSquared(x, y, 0.0), unmatched / 2) << show(x) << show(y);
    EXPECT_NEAR(trains::vanRossumSquared(x, y, 1e-6), unmatched / 2, 1e-9);
    const double n1 = static_cast<double>(x.size()), n2 = static_cast<double>(y.size());
    EXPECT_EQ(trains::vanRossumSquared(x, y, kInf), (n1 - n2) * (n1 - n2) / 2);
    EXPECT_NEAR(trains::vanRossumSquared(x, y, 1e9), (n1 - n2) * (n1 - n2) / 2, 1e-5);
  }
}

// A train against itself or a nearly equal one: the difference of large
// sums may come out a little below 0; the distance is then 0, never NaN.
TEST(VanRossum, CancellationIsClampedAtZero) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> time(0.0, 10.0);
  for (int trial = 0; trial < 50; ++trial) {
    Train x(500);
    for (double& t : x) t = time(rng);
    std::sort(x.begin(), x.end());
    Train y = x;
    y[rng() % y.size()] = std::nextafter(y[0], -kInf);  // one time moved, order kept only at the front
    std::sort(y.begin(), y.end());
    for (const double tau : {0.1, 10.0, 1e4}) {
      EXPECT_EQ(trains::vanRossumDistance(x, x, tau), 0.0);
      const double d = trains::vanRossumDistance(x, y, tau);
      EXPECT_FALSE(std::isnan(d));
      EXPECT_GE(d, 0.0);
      EXPECT_LE(d, 1.5);
    }
  }
}

// The multi-unit distance against the form it stands for: units as unit
// vectors at cosine c, D^2 = 1/2 sum over units a, b of w_ab (K(u_a, u_b) +
// K(v_a, v_b) - K(u_a, v_b) - K(v_a, u_b)), w_aa = 1, w_ab = c.
TEST(VanRossum, MultiUnitEqualsTheCosineWeightedSumOverPairsOfUnits) {
  std::mt19937 rng(21);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t units = 1 + rng() % 4;
    std::vector<Train> u(units), v(units);
    for (std::size_t a = 0; a < units; ++a) {
      u[a] = gridTrain(rng, rng() % 12, 6);
      v[a] = gridTrain(rng, rng() % 12, 6);
    }
    const double tau = std::ldexp(1.0, static_cast<int>(rng() % 8) - 4);
    const std::vector<std::span<const double>> uu(u.begin(), u.end()), vv(v.begin(), v.end());
    for (const double c : {0.0, 0.25, 0.5, 1.0}) {
      double expected = 0.0;
      for (std::size_t a = 0; a < units; ++a)
        for (std::size_t b = 0; b < units; ++b)
          expected += (a == b ? 1.0 : c) * 0.5 *
                      (directK(u[a], u[b], tau) + directK(v[a], v[b], tau) - directK(u[a], v[b], tau) -
                       directK(v[a], u[b], tau));
      const double got = trains::vanRossumMultiUnitDistance(uu, vv, tau, c);
      ASSERT_NEAR(got * got, std::max(expected, 0.0), 1e-12 * (1 + expected)) << "units " << units << " c " << c;
    }
    // The two ends: the units apart, and one pooled train.
    double apart = 0.0;
    Train pu, pv;
    for (std::size_t a = 0; a < units; ++a) {
      apart += trains::vanRossumSquared(u[a], v[a], tau);
      pu.insert(pu.end(), u[a].begin(), u[a].end());
      pv.insert(pv.end(), v[a].begin(), v[a].end());
    }
    std::sort(pu.begin(), pu.end());
    std::sort(pv.begin(), pv.end());
    EXPECT_EQ(trains::vanRossumMultiUnitDistance(uu, vv, tau, 0.0), std::sqrt(apart));
    EXPECT_EQ(trains::vanRossumMultiUnitDistance(uu, vv, tau, 1.0), trains::vanRossumDistance(pu, pv, tau));
    // A unit missing on one side is an empty unit.
    const std::vector<std::span<const double>> shorter(uu.begin(), uu.end() - 1);
    std::vector<std::span<const double>> padded = shorter;
    padded.emplace_back();
    EXPECT_EQ(trains::vanRossumMultiUnitDistance(shorter, vv, tau, 0.5),
              trains::vanRossumMultiUnitDistance(padded, vv, tau, 0.5));
  }
}

// The windowed distance against the closed double sum over pairs of times
// before T: (1/2) sum over i, j of s_i s_j [exp(-|t_i - t_j| / tau) -
// exp(-(2T - t_i - t_j) / tau)], the integral of the squared filtered
// difference over (-inf, T] term by term.
double windowedDirect(const Train& x, const Train& y, double tau, double end) {
  std::vector<std::pair<double, double>> t;  // (time, sign)
  for (double a : x)
    if (a < end) t.emplace_back(a, 1.0);
  for (double b : y)
    if (b < end) t.emplace_back(b, -1.0);
  double s = 0.0;
  for (const auto& [ti, si] : t)
    for (const auto& [tj, sj] : t)
      s += si * sj * (std::exp(-std::fabs(ti - tj) / tau) - std::exp(-(2 * end - ti - tj) / tau));
  return 0.5 * s;
}

// The same by the integral itself: (f - g)^2 / tau by the midpoint rule on
// a fine grid between consecutive times (the difference is smooth there) up
// to T, 0 before the first time.
double windowedIntegral(const Train& x, const Train& y, double tau, double end) {
  Train cuts;
  for (double a : x)
    if (a < end) cuts.push_back(a);
  for (double b : y)
    if (b < end) cuts.push_back(b);
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(end);
  const int steps = 20000;
  double sum = 0.0;
  for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
    const double h = (cuts[p + 1] - cuts[p]) / steps;
    for (int k = 0; k < steps; ++k) {
      const double t = cuts[p] + (k + 0.5) * h;
      double d = 0.0;
      for (double a : x)
        if (a <= t) d += std::exp(-(t - a) / tau);
      for (double b : y)
        if (b <= t) d -= std::exp(-(t - b) / tau);
      sum += d * d * h;
    }
  }
  return sum / tau;
}

TEST(VanRossumWindow, EqualsTheClosedDoubleSumAndIgnoresLaterTimes) {
  std::mt19937 rng(17);
  for (int trial = 0; trial < 400; ++trial) {
    const int span = 1 + static_cast<int>(rng() % 20);
    const Train x = gridTrain(rng, rng() % 40, span), y = gridTrain(rng, rng() % 40, span);
    const double tau = std::ldexp(1.0, static_cast<int>(rng() % 12) - 6);
    // Ends on the grid of the times (a time exactly at T), between, before
    // every time and after every time.
    const double end = static_cast<double>(rng() % (8 * span + 16)) / 8 - 1 + (trial % 3 == 0 ? 1.0 / 16 : 0.0);
    const double expected = windowedDirect(x, y, tau, end);
    const double got = trains::vanRossumSquared(x, y, tau, end);
    const double scale = 1.0 + directK(x, x, tau) + directK(y, y, tau);
    ASSERT_NEAR(got, std::max(expected, 0.0), 1e-12 * scale) << show(x) << show(y) << " tau " << tau << " T " << end;
    // Times at T or after change nothing, to the bit.
    Train xl = x, yl = y;
    xl.push_back(end);
    yl.push_back(end + span);
    std::sort(xl.begin(), xl.end());
    EXPECT_EQ(bits(trains::vanRossumSquared(xl, yl, tau, end)), bits(got));
    EXPECT_EQ(trains::vanRossumDistance(x, y, tau, end), std::sqrt(got));
  }
}

TEST(VanRossumWindow, EqualsTheIntegralOnAFineGrid) {
  struct Case {
    Train x, y;
    double tau, end;
  };
  const Case cases[] = {
      {{0.0}, {}, 1.0, 1.0},           {{0.0}, {0.5}, 1.0, 2.0},           {{0.2, 1.1, 1.7}, {0.4, 1.5}, 0.3, 1.6},
      {{0.0, 0.25}, {1.0}, 2.0, 1.25}, {{1.0, 2.0}, {1.0, 2.5}, 0.5, 3.0},
  };
  for (const Case& c : cases) {
    const double oracle = windowedIntegral(c.x, c.y, c.tau, c.end);
    EXPECT_NEAR(trains::vanRossumSquared(c.x, c.y, c.tau, c.end), oracle, 1e-8) << show(c.x) << show(c.y);
  }
}

TEST(VanRossumWindow, LimitsOfTheEndAndTheTimeConstant) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> time(-50.0, 50.0);
  for (int trial = 0; trial < 200; ++trial) {
    Train x(rng() % 50), y(rng() % 50);
    for (double& t : x) t = time(rng);
    for (double& t : y) t = time(rng);
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    for (const double tau : {0.0, 0.01, 1.0, 100.0, kInf}) {
      // T = +inf: the unwindowed distance, bit for bit.
      EXPECT_EQ(bits(trains::vanRossumSquared(x, y, tau, kInf)), bits(trains::vanRossumSquared(x, y, tau)));
      EXPECT_EQ(bits(trains::vanRossumDistance(x, y, tau, kInf)), bits(trains::vanRossumDistance(x, y, tau)));
      // T = -inf or before every time: nothing observed.
      EXPECT_EQ(trains::vanRossumSquared(x, y, tau, -kInf), 0.0);
      EXPECT_EQ(trains::vanRossumSquared(x, y, tau, -60.0), 0.0);
    }
    const double end = time(rng);
    // tau = +inf with a finite end: 0; tau = 0: the count rule on the times
    // before the end (the times are distinct with probability 1).
    EXPECT_EQ(trains::vanRossumSquared(x, y, kInf, end), 0.0);
    const auto before = [&](const Train& t) {
      return std::count_if(t.begin(), t.end(), [&](double v) { return v < end; });
    };
    EXPECT_EQ(trains::vanRossumSquared(x, y, 0.0, end), static_cast<double>(before(x) + before(y)) / 2);
    EXPECT_NEAR(trains::vanRossumSquared(x, y, 1e-9, end), static_cast<double>(before(x) + before(y)) / 2, 1e-9);
    // An end far beyond every time: the whole line (within the decay of E).
    EXPECT_NEAR(trains::vanRossumSquared(x, y, 1.0, 1e3), trains::vanRossumSquared(x, y, 1.0), 1e-12);
  }
}

// Multi-unit: the same end for every unit and for the pooled trains.
TEST(VanRossumWindow, MultiUnitTakesTheEndPerUnitAndPooled) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 100; ++trial) {
    const std::size_t units = 1 + rng() % 4;
    std::vector<Train> u(units), v(units);
    Train pu, pv;
    for (std::size_t a = 0; a < units; ++a) {
      u[a] = gridTrain(rng, rng() % 12, 6);
      v[a] = gridTrain(rng, rng() % 12, 6);
      pu.insert(pu.end(), u[a].begin(), u[a].end());
      pv.insert(pv.end(), v[a].begin(), v[a].end());
    }
    std::sort(pu.begin(), pu.end());
    std::sort(pv.begin(), pv.end());
    const double tau = std::ldexp(1.0, static_cast<int>(rng() % 8) - 4);
    const double end = static_cast<double>(rng() % 56) / 8;
    const std::vector<std::span<const double>> uu(u.begin(), u.end()), vv(v.begin(), v.end());
    double apart = 0.0;
    for (std::size_t a = 0; a < units; ++a) apart += trains::vanRossumSquared(u[a], v[a], tau, end);
    const double pooled = trains::vanRossumSquared(pu, pv, tau, end);
    EXPECT_EQ(trains::vanRossumMultiUnitDistance(uu, vv, tau, 0.0, end), std::sqrt(apart));
    EXPECT_EQ(trains::vanRossumMultiUnitDistance(uu, vv, tau, 1.0, end), std::sqrt(pooled));
    EXPECT_EQ(trains::vanRossumMultiUnitDistance(uu, vv, tau, 0.5, end), std::sqrt(0.5 * apart + 0.5 * pooled));
    EXPECT_EQ(bits(trains::vanRossumMultiUnitDistance(uu, vv, tau, 0.5, kInf)),
              bits(trains::vanRossumMultiUnitDistance(uu, vv, tau, 0.5)));
  }
}

}  // namespace
}  // namespace pointproto::testing
