// The path search of stdist against the plain reference, on inputs made for
// it: patterns drawn from a small pool of integer points (so that duplicate
// points, zero costs and equal costs are everywhere), unmatched costs near
// the typical pair cost (so that chains decide many steps), depths 2 to 4,
// tolerances of 0 and above, mixed coordinate kinds and powers other than 1.
// Matchings and distances must agree to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "distance/path_search.h"
#include "distance/stdist_support.h"
#include "distance_reference.h"

namespace pointproto::testing {
namespace {

using distance::MatchSettings;

// n points, each a copy of one of `pool` random points with coordinates in
// 0..range: with a pool smaller than n most points have duplicates, in their
// own pattern and in the other one.
Pattern pooledPattern(std::mt19937& rng, const std::vector<double>& pool, std::size_t poolSize, std::size_t nDims,
                      std::size_t n) {
  std::uniform_int_distribution<std::size_t> pick(0, poolSize - 1);
  Pattern p{n, std::vector<double>(n * nDims)};
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = pick(rng);
    for (std::size_t k = 0; k < nDims; ++k) p.coords[i + k * n] = pool[from * nDims + k];
  }
  return p;
}

struct Mix {
  std::size_t minSize, maxSize;
  std::array<std::int32_t, 3> depths;
};

Instance randomCase(std::mt19937& rng, const Mix& mix) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Instance c;
  const auto nDims = static_cast<std::size_t>(std::array<int, 4>{1, 1, 2, 3}[static_cast<std::size_t>(pick(0, 3))]);
  // Mostly a grid of about resolution^nDims nodes per point of a pattern,
  // with the unmatched costs scaled by the resolution, where chains of
  // re-assignments pay off most often; a quarter of the cases put every
  // point on a grid of 2 to 4 nodes per coordinate.
  const double perPoint = std::pow(static_cast<double>(mix.maxSize), 1.0 / static_cast<double>(nDims));
  const int resolution = pick(1, 4);
  const int range = pick(0, 3) == 0 ? pick(1, 3) : static_cast<int>(perPoint * resolution);
  const auto poolSize = static_cast<std::size_t>(pick(2, 2 + 2 * static_cast<int>(mix.maxSize)));
  std::vector<double> pool(poolSize * nDims);
  for (double& v : pool) v = pick(0, range);
  auto size = [&] {
    return static_cast<std::size_t>(pick(static_cast<int>(mix.minSize), static_cast<int>(mix.maxSize)));
  };
  c.a = pooledPattern(rng, pool, poolSize, nDims, size());
  c.b = pooledPattern(rng, pool, poolSize, nDims, size());
  const double weights[] = {1, 1, 2, 0.5, 0};
  for (std::size_t k = 0; k < nDims; ++k) {
    c.model.weights.push_back(weights[pick(0, 4)]);
    c.model.kinds.push_back(pick(0, 2) == 0 ? 0 : 1);
  }
  c.model.power = std::array<double, 5>{1, 1, 2, 0.5, 3}[static_cast<std::size_t>(pick(0, 4))];
  // Unmatched costs around the typical pair cost, often equal to a pair
  // cost (integers and halves), sometimes zero.
  const double costs[] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 4, 6};
  const double scale = 0.5 * resolution;
  c.settings.insertCost = scale * costs[pick(0, 8)];
  c.settings.deleteCost = pick(0, 1) ? c.settings.insertCost : scale * costs[pick(0, 8)];
  c.settings.tolerance = std::array<double, 6>{0, 0, 0, 0.25, 0.5, 1}[static_cast<std::size_t>(pick(0, 5))];
  c.settings.searchDepth = mix.depths[static_cast<std::size_t>(pick(0, 2))];
  c.settings.greedyOnly = pick(0, 1);
  return c;
}

// Runs the cases of one mix; returns in how many the path search of the
// case's depth gave another matching than one level alone, so that a mix
// can show it exercises the deeper levels at all.
int expectSameAsPlain(unsigned seed, int trials, const Mix& mix) {
  std::mt19937 rng(seed);
  int deeperMatters = 0;
  for (int trial = 0; trial < trials; ++trial) {
    const Instance c = randomCase(rng, mix);
    const Result fast = runStdist(c.a, c.b, c.model, c.settings);
    const Result plain = plainStdist(c);
    EXPECT_EQ(fast.match1, plain.match1) << c.describe();
    EXPECT_EQ(fast.match2, plain.match2) << c.describe();
    EXPECT_TRUE(sameBits(fast.dist, plain.dist)) << fast.dist << " against " << plain.dist << "\n" << c.describe();
    if (::testing::Test::HasFailure()) return deeperMatters;
    MatchSettings one = c.settings;
    one.searchDepth = 1;
    if (runStdist(c.a, c.b, c.model, one).match1 != fast.match1) ++deeperMatters;
  }
  return deeperMatters;
}

TEST(PathSearch, SameAsPlainOnPooledPoints) {
  struct Run {
    const char* name;
    unsigned seed;
    int trials;
    Mix mix;
    int deeperAtLeast;  // cases where the deeper levels change the matching
  };
  const Run runs[] = {
      {"sizes 0 to 3", 41, 3000, {0, 3, {2, 3, 4}}, 0},     {"small", 42, 3000, {4, 16, {2, 3, 4}}, 5},
      {"medium, depth 2", 43, 300, {20, 60, {2, 2, 2}}, 1}, {"medium, depths 3 and 4", 44, 150, {20, 50, {3, 4, 4}}, 3},
      {"large, depth 2", 45, 12, {90, 130, {2, 2, 2}}, 1},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    const int deeper = expectSameAsPlain(r.seed, r.trials, r.mix);
    if (::testing::Test::HasFailure()) return;
    EXPECT_GE(deeper, r.deeperAtLeast) << "the inputs hardly exercise the deeper levels";
  }
}

// Uniform points with unmatched costs at about the nearest-neighbour
// distance, as in the benchmark: the steps late in the construction find
// their pairs through chains, with long runs of rows the screens must drop
// and the bounds kept from step to step changing at every exchange. Half
// the trials put the points on an integer grid of about nine nodes per
// point, where equal costs are common.
TEST(PathSearch, SameAsPlainOnUniformPoints) {
  std::mt19937 rng(46);
  int deeperMatters = 0;
  for (int trial = 0; trial < 8; ++trial) {
    const std::size_t n = 150;
    const bool grid = trial % 2 == 1;
    std::uniform_real_distribution<double> coord(0.0, 12.0);
    std::uniform_int_distribution<int> node(0, 36);
    Instance c;
    c.a = {n, std::vector<double>(2 * n)};
    c.b = {n, std::vector<double>(2 * n)};
    for (Pattern* p : {&c.a, &c.b})
      for (double& v : p->coords) v = grid ? node(rng) : coord(rng);
    c.model = {{1, 1}, {1, 1}, trial % 4 == 3 ? 2.0 : 1.0};
    const double unmatched = (grid ? 3.0 : 1.0) * (trial % 4 == 3 ? 1.5 : 1.2);
    c.settings = {unmatched, unmatched, trial % 4 < 2 ? 0.0 : 0.05, 2, 0};
    const Result fast = runStdist(c.a, c.b, c.model, c.settings);
    const Result plain = plainStdist(c);
    ASSERT_EQ(fast.match1, plain.match1) << c.describe();
    ASSERT_EQ(fast.match2, plain.match2) << c.describe();
    ASSERT_TRUE(sameBits(fast.dist, plain.dist)) << c.describe();
    MatchSettings one = c.settings;
    one.searchDepth = 1;
    if (runStdist(c.a, c.b, c.model, one).match1 != fast.match1) ++deeperMatters;
  }
  EXPECT_GE(deeperMatters, 4) << "the inputs hardly exercise the deeper levels";
}

// The least sums the screens keep from step to step, against the minimum
// worked out afresh: columns get matched one by one, owners swap, and terms
// rise and fall between steps, as the path search's terms do. Half the rows
// take their cost row from a column's owner (as the second-hop bounds do),
// so they change when the owner does.
TEST(PathSearch, KeptLeastSumsEqualTheMinimaWorkedOutAfresh) {
  std::mt19937 rng(47);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double inf = std::numeric_limits<double>::infinity();
  for (int trial = 0; trial < 300; ++trial) {
    const auto n1 = static_cast<std::size_t>(pick(1, 12)), n2 = static_cast<std::size_t>(pick(1, 12));
    std::vector<double> cost(n1 * n2);
    for (double& v : cost) v = pick(0, 6) * 0.5;
    distance::LeastSums sums;
    sums.reset(n1, n2);
    std::vector<std::size_t> matched, owners;  // columns ascending, their owners
    std::vector<double> term(n2, inf);
    std::vector<std::size_t> rowOf(n1);  // the cost row each row reads
    for (std::size_t r = 0; r < n1; ++r) rowOf[r] = r;
    std::vector<std::size_t> freeRows(n1);
    for (std::size_t r = 0; r < n1; ++r) freeRows[r] = r;
    std::shuffle(freeRows.begin(), freeRows.end(), rng);
    for (int step = 0; step < 20; ++step) {
      if (matched.size() < std::min(n1, n2) && pick(0, 2) != 0) {  // a new pair
        std::size_t col;
        do col = static_cast<std::size_t>(pick(0, static_cast<int>(n2) - 1));
        while (std::find(matched.begin(), matched.end(), col) != matched.end());
        const auto at = std::lower_bound(matched.begin(), matched.end(), col) - matched.begin();
        matched.insert(matched.begin() + at, col);
        owners.insert(owners.begin() + at, freeRows[matched.size() - 1]);
      }
      if (matched.size() >= 2 && pick(0, 2) == 0) {  // an exchange
        const auto a = static_cast<std::size_t>(pick(0, static_cast<int>(matched.size()) - 1));
        const auto b = static_cast<std::size_t>(pick(0, static_cast<int>(matched.size()) - 1));
        std::swap(owners[a], owners[b]);
      }
      for (std::size_t k : matched)
        if (pick(0, 2) == 0 || term[k] == inf) term[k] = pick(-4, 4) * 0.5;
      sums.takeTerms(matched, owners, [&](std::size_t t) { return term[matched[t]]; });
      for (std::size_t r = 0; r < n1; ++r) {
        bool afresh = false;
        if (r % 2 == 1 && !matched.empty()) {  // read the cost row of a column's owner
          const std::size_t owner = owners[r % matched.size()];
          afresh = owner != rowOf[r];
          rowOf[r] = owner;
        }
        sums.refresh(r, cost.data() + rowOf[r] * n2, afresh);
        double want = inf;
        for (std::size_t k : matched) want = std::min(want, cost[rowOf[r] * n2 + k] + term[k]);
        ASSERT_EQ(sums.least(r), want) << "trial " << trial << " step " << step << " row " << r;
      }
      sums.finish(matched);
    }
  }
}

}  // namespace
}  // namespace pointproto::testing
