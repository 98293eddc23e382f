// Categories in the optimal matching: a pair of different categories costs
// labelCost more, none is made at +infinity, and labelCost 0 ignores them.
// Oracles: every partial matching on tiny inputs, the multi-unit edit
// distance by its dynamic programme over the prefixes of every unit, the
// per-unit edit distances (labelCost +infinity) and the edit distance of the
// merged train (labelCost 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "optimal_support.h"
#include "trains/vp_alg.h"

namespace pointproto::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::int32_t> randomLabels(std::mt19937& rng, std::size_t n, int categories) {
  std::vector<std::int32_t> out(n);
  for (auto& v : out) v = static_cast<std::int32_t>(rng() % static_cast<unsigned>(categories));
  return out;
}

TEST(OptimalCategories, WorkedCases) {
  struct Case {
    const char* name;
    std::vector<double> first, second;
    std::vector<std::int32_t> cat1, cat2;
    double labelCost;
    std::vector<std::int32_t> match1;
    double dist;
  };
  // insertCost = deleteCost = 1: a pair is made when its cost is below 2.
  const Case cases[] = {
      {"same place, other category, forbidden", {0}, {0}, {1}, {2}, kInf, {-1}, 2},
      {"same place, other category, free", {0}, {0}, {1}, {2}, 0, {0}, 0},
      {"same place, other category, priced", {0}, {0}, {1}, {2}, 0.5, {0}, 0.5},
      {"the label cost reaches the threshold", {0}, {0}, {1}, {2}, 2, {-1}, 2},
      {"the same category wins over a nearer other", {0}, {0.1, 0.9}, {7}, {3, 7}, 1, {1}, 0.9 + 1},
      {"a nearer other category wins when cheap", {0}, {0.1, 0.9}, {7}, {3, 7}, 0.25, {0}, (0.1 + 0.25) + 1},
      {"categories swap the partners", {0, 1}, {0, 1}, {1, 2}, {2, 1}, kInf, {1, 0}, 1 + 1},
      {"negative and large categories", {0, 5}, {0, 5}, {-4, 2147483647}, {2147483647, -4}, kInf, {-1, -1}, 4},
  };
  for (const Case& c : cases) {
    const Problem p{line(c.first), line(c.second), lineModel(), 1.0, 1.0};
    const Labels labels{c.cat1, c.cat2, c.labelCost};
    const optimal::OptimalMatching r = solve(p, &labels);
    EXPECT_EQ(std::vector<std::int32_t>(r.match1.begin(), r.match1.end()), c.match1) << c.name;
    EXPECT_EQ(r.dist, c.dist) << c.name;
    ASSERT_NO_FATAL_FAILURE(expectCertified(p, labelledCosts(p, labels), r)) << c.name;
  }
  // One category per point of each pattern, or none.
  const Problem p{line({0, 1}), line({0}), lineModel(), 1.0, 1.0};
  const Labels wrong{{1}, {1}, 1.0};
  EXPECT_THROW(solve(p, &wrong), std::invalid_argument);
}

// Tiny patterns, two and three categories, every label cost from free to
// forbidden: the least distance over every partial matching.
TEST(OptimalCategories, EqualsEnumerationOfEveryPartialMatching) {
  const Model models[] = {lineModel(), {{1, 1}, {1, 1}, 1.0}, {{1, 0.5}, {1, 0}, 2.0}};
  const double labelCosts[] = {0.0, 0.3, 1.0, 1.7, 2.0, kInf};
  std::mt19937 rng(2101);
  for (const Model& model : models)
    for (double k : labelCosts)
      for (int round = 0; round < 30; ++round) {
        const std::size_t d = model.weights.size();
        Problem p{randomPattern(rng, rng() % 7, d, 3), randomPattern(rng, rng() % 7, d, 3), model,
                  0.5 + 0.5 * (round % 3), 1.0};
        const int categories = 2 + round % 2;
        const Labels labels{randomLabels(rng, p.first.n, categories), randomLabels(rng, p.second.n, categories), k};
        const std::vector<double> cost = labelledCosts(p, labels);
        const double least = bruteForceDistance(p, cost);
        for (const optimal::Method method : kSolvers) {
          const optimal::OptimalMatching r = solve(p, &labels, method);
          ASSERT_NO_FATAL_FAILURE(expectCertified(p, cost, r)) << p.describe() << " labelCost " << k;
          EXPECT_TRUE(nearlyEqual(r.dist, least, 1e-12))
              << nameOf(method) << ", " << p.describe() << " labelCost " << k;
        }
      }
}

// A multi-unit spike train: the times of each unit, sorted.
using Units = std::vector<std::vector<double>>;

// The multi-unit edit distance by the dynamic programme over the prefixes of
// every unit of both trains: from the state (a_1..a_L, b_1..b_L), delete the
// last spike of a unit of the first train (1), insert the last of a unit of
// the second (1), or pair the last spike of unit l of the first with the
// last of unit l' of the second (q |dt|, plus k when l != l').
double multiUnitProgramme(const Units& first, const Units& second, double q, double k) {
  const std::size_t units = first.size();
  std::vector<std::size_t> radix;  // the digits: a_1..a_L, then b_1..b_L
  for (const auto& u : first) radix.push_back(u.size() + 1);
  for (const auto& u : second) radix.push_back(u.size() + 1);
  std::vector<std::size_t> stride(radix.size());
  std::size_t states = 1;
  for (std::size_t g = 0; g < radix.size(); ++g) {
    stride[g] = states;
    states *= radix[g];
  }
  std::vector<double> best(states, kInf);
  best[0] = 0.0;
  std::vector<std::size_t> digit(radix.size(), 0);
  for (std::size_t s = 1; s < states; ++s) {
    for (std::size_t g = 0, rest = s; g < radix.size(); ++g, rest /= radix[g - 1]) digit[g] = rest % radix[g];
    double v = kInf;
    for (std::size_t g = 0; g < radix.size(); ++g)
      if (digit[g] > 0) v = std::min(v, best[s - stride[g]] + 1.0);
    for (std::size_t l = 0; l < units; ++l)
      for (std::size_t m = 0; m < units; ++m) {
        const std::size_t a = digit[l], b = digit[units + m];
        if (a == 0 || b == 0 || (l != m && std::isinf(k))) continue;
        const double shift = q * std::fabs(first[l][a - 1] - second[m][b - 1]) + (l != m ? k : 0.0);
        v = std::min(v, best[s - stride[l] - stride[units + m]] + shift);
      }
    best[s] = v;
  }
  return best[states - 1];
}

Units randomUnits(std::mt19937& rng, std::size_t units, double duration) {
  std::uniform_real_distribution<double> time(0.0, duration);
  Units out(units);
  for (auto& u : out) {
    u.resize(rng() % 7);
    for (double& t : u) t = time(rng);
    // Now and then a time shared with the other units.
    if (!u.empty() && rng() % 3 == 0) u[0] = 0.5;
    std::sort(u.begin(), u.end());
  }
  return out;
}

// The pattern of a multi-unit train: its times (one coordinate) and the unit
// of each.
void flatten(const Units& train, Pattern& times, std::vector<std::int32_t>& unit) {
  times = {};
  unit.clear();
  for (std::size_t l = 0; l < train.size(); ++l)
    for (double t : train[l]) {
      times.coords.push_back(t);
      unit.push_back(static_cast<std::int32_t>(l));
    }
  times.n = unit.size();
}

// The optimal matching of (time with weight q, unit with cost k), insert and
// delete 1: the multi-unit edit distance, for 1 to 3 units of up to 6 spikes.
TEST(OptimalCategories, MultiUnitEditDistance) {
  const double shiftCosts[] = {0.5, 2.0, 8.0};
  const double labelCosts[] = {0.0, 0.5, 1.0, 1.5, 2.0, kInf};
  std::mt19937 rng(2102);
  for (std::size_t units = 1; units <= 3; ++units)
    for (double q : shiftCosts)
      for (double k : labelCosts)
        for (int round = 0; round < (units == 3 ? 3 : 8); ++round) {
          const Units a = randomUnits(rng, units, 1.5), b = randomUnits(rng, units, 1.5);
          Problem p{{}, {}, {{q}, {0}, 1.0}, 1.0, 1.0};
          Labels labels;
          labels.labelCost = k;
          flatten(a, p.first, labels.first);
          flatten(b, p.second, labels.second);
          const optimal::OptimalMatching r = solve(p, &labels,
                                                   round % 2 ? optimal::Method::dense : optimal::Method::sparse);
          const double programme = multiUnitProgramme(a, b, q, k);
          EXPECT_TRUE(nearlyEqual(r.dist, programme, 1e-12))
              << units << " units, q " << q << ", k " << k << ": " << r.dist << " against " << programme;
          ASSERT_NO_FATAL_FAILURE(expectCertified(p, labelledCosts(p, labels), r));

          if (std::isinf(k)) {
            // Each unit on its own: the sum of the per-unit edit distances.
            double sum = 0.0;
            for (std::size_t l = 0; l < units; ++l) sum += trains::vpDistance(a[l], b[l], {q, 1.0, 1.0});
            EXPECT_TRUE(nearlyEqual(r.dist, sum, 1e-12)) << units << " units, q " << q;
          }
          if (k == 0.0) {
            // The units pooled: the edit distance of the merged trains.
            std::vector<double> ma = p.first.coords, mb = p.second.coords;
            std::sort(ma.begin(), ma.end());
            std::sort(mb.begin(), mb.end());
            EXPECT_TRUE(nearlyEqual(r.dist, trains::vpDistance(ma, mb, {q, 1.0, 1.0}), 1e-12))
                << units << " units, q " << q;
          }
        }
}

}  // namespace
}  // namespace pointproto::testing
