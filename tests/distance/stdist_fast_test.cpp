// The library's stdist against the plain reference: identical matchings and
// distances, to the last bit, on random inputs full of ties.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "distance/cost_table.h"
#include "distance/exchange.h"
#include "distance/fix_matching.h"
#include "distance/stdist_support.h"
#include "distance_reference.h"

namespace pointproto::testing {
namespace {

using distance::MatchSettings;

// What the generator may put into an instance.
struct Mix {
  std::size_t minSize, maxSize;
  bool specialValues;  // NaN and infinite coordinates and costs
};

Instance randomInstance(std::mt19937& rng, const Mix& mix) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Instance r;
  const auto nDims = static_cast<std::size_t>(pick(1, 3));
  const int range = std::array<int, 4>{1, 2, 4, 8}[static_cast<std::size_t>(pick(0, 3))];
  auto size = [&] {
    return static_cast<std::size_t>(pick(static_cast<int>(mix.minSize), static_cast<int>(mix.maxSize)));
  };
  r.a = randomPattern(rng, size(), nDims, range);
  r.b = randomPattern(rng, size(), nDims, range);
  const double weights[] = {1, 1, 2, 0.5, -1};
  for (std::size_t k = 0; k < nDims; ++k) {
    r.model.weights.push_back(weights[pick(0, 4)]);
    r.model.kinds.push_back(pick(0, 2) == 0 ? 0 : pick(1, 3));
  }
  const double powers[] = {1, 1, 2, 0.5, 0};
  r.model.power = powers[pick(0, 4)];
  const double costs[] = {0.5, 1, 1.5, 2, 3, 5};
  r.settings.insertCost = costs[pick(0, 5)];
  r.settings.deleteCost = pick(0, 1) ? r.settings.insertCost : costs[pick(0, 5)];
  const double tolerances[] = {0, 0, 0.25, 0.5, 1, -0.25};
  r.settings.tolerance = tolerances[pick(0, 5)];
  r.settings.searchDepth = pick(-1, 3);
  r.settings.greedyOnly = std::array<std::int32_t, 4>{0, 1, 1, 2}[static_cast<std::size_t>(pick(0, 3))];

  if (mix.specialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf};
    for (Pattern* p : {&r.a, &r.b})
      for (double& v : p->coords)
        if (pick(0, 9) == 0) v = special[pick(0, 2)];
    if (pick(0, 5) == 0) r.settings.insertCost = special[pick(0, 2)];
    if (pick(0, 9) == 0) r.settings.tolerance = special[pick(0, 2)];
  }
  return r;
}

void expectSameAsReference(const Instance& r) {
  const Result fast = runStdist(r.a, r.b, r.model, r.settings);
  const Result plain = plainStdist(r);
  ASSERT_EQ(fast.match1, plain.match1) << r.describe();
  ASSERT_EQ(fast.match2, plain.match2) << r.describe();
  ASSERT_TRUE(sameBits(fast.dist, plain.dist)) << fast.dist << " against " << plain.dist << "\n" << r.describe();
}

struct DifferentialCase {
  const char* name;
  unsigned seed;
  int trials;
  Mix mix;
};

TEST(StdistFast, SameAsPlainOnRandomInputs) {
  const DifferentialCase cases[] = {
      {"tiny, ties", 11, 12000, {0, 6, false}},
      {"small, ties", 12, 8000, {2, 12, false}},
      {"small, NaN and infinity", 13, 6000, {0, 12, true}},
      {"medium, ties", 14, 120, {30, 60, false}},
      {"medium, NaN and infinity", 15, 40, {30, 60, true}},
  };
  for (const DifferentialCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(c.seed);
    for (int trial = 0; trial < c.trials; ++trial) {
      const Instance r = randomInstance(rng, c.mix);
      expectSameAsReference(r);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Every searchDepth (none, 0 to 3) with every kind of greedyOnly (0, 1 and
// another value) and two tolerances, on the same medium-sized inputs with
// a few distinct coordinate values, where exchanges and chains are common.
TEST(StdistFast, SameAsPlainUnderEverySetting) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 12; ++trial) {
    Instance r = randomInstance(rng, {35, 50, false});
    for (std::int32_t depth = -1; depth <= 3; ++depth)
      for (std::int32_t greedy : {0, 1, 5})
        for (double tolerance : {0.0, 0.3}) {
          r.settings.searchDepth = depth;
          r.settings.greedyOnly = greedy;
          r.settings.tolerance = tolerance;
          expectSameAsReference(r);
          if (::testing::Test::HasFatalFailure()) return;
        }
  }
}

// A random n1 x n2 cost table for the exchange: small multiples of 0.5 (many
// equal changes), with NaN and infinities now and then in one table out of four.
std::vector<double> exchangeTable(std::mt19937& rng, std::size_t n1, std::size_t n2) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> cost(n1 * n2);
  const bool special = pick(0, 3) == 0;
  for (double& v : cost) {
    v = pick(0, 4) * (pick(0, 1) ? 1.0 : 0.5);
    if (special && pick(0, 9) == 0) v = std::array<double, 3>{nan, inf, -inf}[static_cast<std::size_t>(pick(0, 2))];
  }
  return cost;
}

// Pairs a random unmatched row with a random unmatched column in both
// matchings (noting it in `where`); returns the row.
std::size_t addRandomPair(std::mt19937& rng, std::vector<std::int32_t>& fast1, std::vector<std::int32_t>& fast2,
                          std::vector<std::int32_t>& plain1, std::vector<std::int32_t>& plain2,
                          std::ostringstream& where) {
  auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(rng));
  };
  std::size_t row, col;
  do row = pick(fast1.size());
  while (fast1[row] != -1);
  do col = pick(fast2.size());
  while (fast2[col] != -1);
  where << " (" << row << ',' << col << ')';
  fast1[row] = plain1[row] = static_cast<std::int32_t>(col);
  fast2[col] = plain2[col] = static_cast<std::int32_t>(row);
  return row;
}

// The exchange loop the construction runs, against fixMatching called until
// it makes no swap: the same matching after every loop, on tables full of
// equal costs, NaN and infinities, as the matching grows pair by pair.
TEST(StdistFast, ExchangeLoopMakesTheSwapsOfFixMatching) {
  std::mt19937 rng(31);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tolerances[] = {0, 0, 0.5, 1, -0.5, nan};
  for (int trial = 0; trial < 4000; ++trial) {
    const auto n1 = static_cast<std::size_t>(pick(2, 12)), n2 = static_cast<std::size_t>(pick(2, 12));
    std::vector<double> cost = exchangeTable(rng, n1, n2);
    const double tolerance = tolerances[pick(0, 5)];
    std::vector<std::int32_t> fast1(n1, -1), fast2(n2, -1);
    distance::Exchange exchange(cost, n1, n2, fast1, fast2, tolerance);
    std::vector<std::int32_t> plain1 = fast1, plain2 = fast2;
    std::ostringstream where;
    where << "n1 " << n1 << " n2 " << n2 << " tolerance " << tolerance << " cost";
    for (double v : cost) where << ' ' << v;
    where << "\n pairs:";
    for (std::size_t pairs = 0; pairs < std::min(n1, n2); ++pairs) {
      const std::size_t row = addRandomPair(rng, fast1, fast2, plain1, plain2, where);
      exchange.pairAdded(row);
      if (pick(0, 2) == 0) continue;  // sometimes several pairs before an exchange loop
      exchange.improve();
      while (distance::fixMatching(cost, n1, n2, plain1, plain2, tolerance)) {
      }
      ASSERT_EQ(fast1, plain1) << where.str();
      ASSERT_EQ(fast2, plain2) << where.str();
    }
  }
}

// The tolerance-0 loop that scans only the touched rows' couples, run after
// every pair but the first on one Exchange reset for table after table,
// against fixMatching called until it makes no swap.
TEST(StdistFast, ExchangeAroundTouchedRowsMakesTheSwapsOfFixMatching) {
  std::mt19937 rng(37);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<double> cost;
  std::vector<std::int32_t> fast1, fast2;
  distance::Exchange exchange(cost, 0, 0, fast1, fast2, 0.0);
  for (int trial = 0; trial < 4000; ++trial) {
    const auto n1 = static_cast<std::size_t>(pick(2, 12)), n2 = static_cast<std::size_t>(pick(2, 12));
    cost = exchangeTable(rng, n1, n2);
    fast1.assign(n1, -1);
    fast2.assign(n2, -1);
    exchange.reset(cost, n1, n2, fast1, fast2, pick(0, 1) == 0);
    std::vector<std::int32_t> plain1 = fast1, plain2 = fast2;
    std::ostringstream where;
    where << "n1 " << n1 << " n2 " << n2 << " cost";
    for (double v : cost) where << ' ' << v;
    where << "\n pairs:";
    for (std::size_t pairs = 0; pairs < std::min(n1, n2); ++pairs) {
      const std::size_t row = addRandomPair(rng, fast1, fast2, plain1, plain2, where);
      exchange.pairAdded(row);
      if (pairs == 0) continue;
      exchange.improveAround(row);
      while (distance::fixMatching(cost, n1, n2, plain1, plain2, 0.0)) {
      }
      ASSERT_EQ(fast1, plain1) << where.str();
      ASSERT_EQ(fast2, plain2) << where.str();
    }
  }
}

// The point-pair cost in its plain form, with the power function applied
// whatever the exponent (no shortcut for power 1).
double costWithPower(const double* x, std::size_t xStride, const double* y, std::size_t yStride,
                     const distance::CostModel& m) {
  double euclidean = 0.0, separate = 0.0;
  for (std::size_t k = 0; k < m.nDims(); ++k) {
    const double d = x[k * xStride] - y[k * yStride];
    if (m.dimKinds[k] != 0) euclidean = euclidean + (m.dimWeights[k] * m.dimWeights[k]) * d * d;
    else separate = separate + std::pow(std::fabs(d), m.power) * m.dimWeights[k];
  }
  return std::pow(std::sqrt(euclidean), m.power) + separate;
}

// The cost table equals that plain cost cell by cell, also with power 1
// (where the point-pair cost skips the power function), on coordinates of
// every magnitude.
TEST(StdistFast, CostTableEqualsTheWrittenCost) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-1070, 1020);
  for (double power : {1.0, 2.0, 0.5, 3.0, 0.0}) {
    for (int round = 0; round < 20; ++round) {
      const std::size_t n1 = 7, n2 = 9, nDims = 3;
      Model m{{mantissa(rng), 1.0, -2.5}, {1, round % 2, 0}, power};
      std::vector<double> a(n1 * nDims), b(n2 * nDims);
      for (double& v : a) v = std::ldexp(mantissa(rng), exponent(rng) % (round + 2) * 50);
      for (double& v : b) v = std::ldexp(mantissa(rng), exponent(rng) % (round + 2) * 50);
      const auto table = distance::costTable(a, n1, b, n2, m.view());
      for (std::size_t i = 0; i < n1; ++i)
        for (std::size_t j = 0; j < n2; ++j) {
          const double want = costWithPower(&a[i], n1, &b[j], n2, m.view());
          const double got = table[i * n2 + j];
          EXPECT_TRUE(sameBits(got, want) || (std::isnan(got) && std::isnan(want)))
              << "power " << power << " cell " << i << ' ' << j << ": " << got << " against " << want;
        }
    }
  }
}

}  // namespace
}  // namespace pointproto::testing
