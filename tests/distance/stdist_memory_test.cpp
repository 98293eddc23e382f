// Working memory of one stdist call, counted through the global allocation
// functions of this test program (a binary of its own, so that no other test
// runs with them).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "distance/counting_allocation.h"
#include "distance/stdist_support.h"
#include "distance_reference.h"

namespace pointproto::testing {
namespace {

using allocation::liveBytes;
using allocation::peakBytes;
using distance::MatchSettings;

// Peak working memory of one call, in n1 x n2 tables of doubles.
template <class Call>
double peakTables(std::size_t n1, std::size_t n2, Call&& call) {
  const std::size_t before = liveBytes;
  peakBytes = liveBytes;
  call();
  const double table = static_cast<double>(n1 * n2 * sizeof(double));
  return static_cast<double>(peakBytes - before) / table;
}

struct MemoryCase {
  std::int32_t searchDepth, greedyOnly;
  double atLeast, atMost;  // in tables
};

TEST(StdistMemory, OneTableWithoutPathSearchAtMostThreeWithIt) {
  const std::size_t n = 300;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(0.0, 17.0);
  Pattern a{n, std::vector<double>(2 * n)}, b{n, std::vector<double>(2 * n)};
  for (double& v : a.coords) v = coord(rng);
  for (double& v : b.coords) v = coord(rng);
  const Model model{{1, 1}, {1, 1}, 1.0};
  std::vector<std::int32_t> match1(n), match2(n);

  const MemoryCase cases[] = {
      {0, 1, 1.0, 1.1}, {0, 0, 1.0, 1.1}, {-1, 0, 1.0, 1.1}, {1, 0, 1.0, 3.1}, {2, 0, 1.0, 3.1}, {3, 1, 1.0, 3.1},
  };
  for (const MemoryCase& c : cases) {
    const MatchSettings s{1.2, 1.2, 0.0, c.searchDepth, c.greedyOnly};
    SCOPED_TRACE(c.searchDepth);
    const double tables = peakTables(n, n, [&] {
      distance::stdist(a.coords, n, b.coords, n, model.view(), s, match1, match2);
    });
    EXPECT_GE(tables, c.atLeast) << "depth " << c.searchDepth << " greedy " << c.greedyOnly;
    EXPECT_LE(tables, c.atMost) << "depth " << c.searchDepth << " greedy " << c.greedyOnly;
  }

  // With finite costs and a tolerance of at least 0 a search of depth 2
  // needs no path table (arrays of n1 or n2 entries are the rest); a negative
  // tolerance does.
  for (const auto& [tolerance, atLeast, atMost] : {std::tuple{0.0, 1.0, 1.3}, {0.25, 1.0, 1.3}, {-0.25, 2.0, 2.3}}) {
    const MatchSettings s{1.2, 1.2, tolerance, 2, 0};
    const double tables = peakTables(n, n, [&] {
      distance::stdist(a.coords, n, b.coords, n, model.view(), s, match1, match2);
    });
    EXPECT_GE(tables, atLeast) << "depth 2, tolerance " << tolerance;
    EXPECT_LE(tables, atMost) << "depth 2, tolerance " << tolerance;
  }

  // The count sees the plain path's path table and level snapshot (on the
  // first hundred points of each pattern, to keep it quick).
  const std::size_t few = 100;
  const Pattern a100{few, std::vector<double>(a.coords.begin(), a.coords.begin() + 2 * few)};
  const Pattern b100{few, std::vector<double>(b.coords.begin(), b.coords.begin() + 2 * few)};
  const MatchSettings deep{1.2, 1.2, 0.0, 1, 0};
  const double plainTables = peakTables(few, few, [&] {
    reference::distance::stdist(a100.coords, few, b100.coords, few, model.view(), deep, match1, match2);
  });
  EXPECT_GE(plainTables, 3.0);
}

}  // namespace
}  // namespace pointproto::testing
