/*
 * Checks how candidate coordinates are collected and combined into a grid. candidateValues scans
 * each column in point order and lists a value unless it lies closer than the tolerance to one
 * already listed, until a positive limit is reached; makeGrid then forms the product of the lists.
 * Fixed cases pin down ties, limits, NaN, empty input and sizes too large to allocate. The random
 * test rebuilds both steps from their definition and compares. Points and candidates are both
 * stored by column, so coordinate d of entry j is at j + d * count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "grid/candidate_grid.h"
#include "grid_support.h"

namespace pointproto::testing {
namespace {

using grid::CandidateValues;

// Copies the list of coordinate d in the order its values were accepted, which is part of what the
// tests compare.
std::vector<double> listOf(const CandidateValues& v, std::size_t d) {
  std::vector<double> out;
  for (std::size_t k = 0; k < v.count(d); ++k) out.push_back(v.value(d, k));
  return out;
}

// Equal as lists, NaN matching NaN.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
  // The length check comes first because the loop indexes b by the size of a.
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!(a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])))) return false;
  return true;
}

// One column with the settings for it and the list expected, in order of first acceptance rather
// than sorted.
struct ListCase {
  const char* name;
  std::vector<double> column;
  double tolerance;
  std::int32_t maxValues;
  std::vector<double> expected;
};

// Closeness is strict: with tolerance 0.5 the column 0, 0.5, 0.25, 1 keeps 0.5, exactly 0.5 from
// 0, and drops 0.25. For the same reason tolerance 0 drops nothing, not even repeats. In 0, 2,
// 1.9, 0.1, 5 the value 0.1 is far from the latest listed 2 but near 0, so comparing with the last
// value alone would not do.
TEST(CandidateValues, OneCoordinateLists) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ListCase cases[] = {
      {"3.05 lies within 0.1 of 3", {3, 1, 3.05, 2}, 0.1, 5, {3, 1, 2}},
      {"the scan ends once two values are listed", {3, 1, 3.05, 2}, 0.1, 2, {3, 1}},
      {"tolerance 0 lists repeated values", {2, 2, 1, 2}, 0, 5, {2, 2, 1, 2}},
      {"tolerance 0, limit reached by repeats", {2, 2, 1, 2}, 0, 2, {2, 2}},
      {"a limit of 1 keeps the first point", {7, 1, 9}, 0, 1, {7}},
      {"exactly the tolerance away is accepted", {0, 0.5, 0.25, 1}, 0.5, 9, {0, 0.5, 1}},
      {"every listed value is compared", {0, 2, 1.9, 0.1, 5}, 0.5, 9, {0, 2, 5}},
      {"rejected values do not end the scan", {1, 1, 1, 2, 3}, 0.5, 2, {1, 2}},
      {"a difference that is not a number rejects nothing", {nan, 1, nan, 1}, 1, 9, {nan, 1, nan}},
      {"limit 0 sets no limit", {1, 2, 3, 4, 5}, 0, 0, {1, 2, 3, 4, 5}},
      {"a negative limit sets no limit", {1, 2, 3, 4, 5}, 0.5, -3, {1, 2, 3, 4, 5}},
      {"no points, no values", {}, 0.5, 3, {}},
  };
  for (const auto& c : cases) {
    const std::vector<double> tolerance{c.tolerance};
    const std::vector<std::int32_t> maxValues{c.maxValues};
    const CandidateValues v = grid::candidateValues(c.column, c.column.size(), tolerance, maxValues);
    ASSERT_EQ(v.nDims(), 1u) << c.name;
    EXPECT_TRUE(sameValues(listOf(v, 0), c.expected)) << c.name;
    // With one coordinate the grid is the list itself, so the sizes agree, down to 0 for no
    // points.
    EXPECT_EQ(grid::gridSize(v), c.expected.size()) << c.name;
  }
}

TEST(CandidateGrid, EnumeratesTuplesWithTheLastCoordinateFastest) {
  // Column 0 lists (10, 20), column 1 lists (1, 2, 3).
  const std::vector<double> points = {10, 20, 10, 1, 2, 3};
  const std::vector<double> tolerance = {0.5, 0.5};
  const std::vector<std::int32_t> maxValues = {5, 5};
  const grid::CandidateGrid g = grid::makeGrid(points, 3, tolerance, maxValues);
  ASSERT_EQ(g.nCandidates, 6u);
  const double expected[6][2] = {{10, 1}, {10, 2}, {10, 3}, {20, 1}, {20, 2}, {20, 3}};
  for (std::size_t j = 0; j < 6; ++j) {
    EXPECT_EQ(g.coords[j], expected[j][0]) << "candidate " << j;
    EXPECT_EQ(g.coords[j + 6], expected[j][1]) << "candidate " << j;
  }
}

// The two kinds of empty input differ: a product over no lists has one element, while a product
// with an empty list has none.
TEST(CandidateGrid, EmptyCases) {
  const std::vector<double> none;
  const std::vector<std::int32_t> noLimits;
  // No coordinate: one candidate with no coordinates.
  const grid::CandidateGrid zeroDims = grid::makeGrid(none, 4, none, noLimits);
  EXPECT_EQ(zeroDims.nCandidates, 1u);
  EXPECT_TRUE(zeroDims.coords.empty());
  // No point: every list is empty and so is the grid.
  const std::vector<double> tolerance = {0.5, 0.5};
  const std::vector<std::int32_t> maxValues = {2, 2};
  const grid::CandidateGrid noPoints = grid::makeGrid(none, 0, tolerance, maxValues);
  EXPECT_EQ(noPoints.nCandidates, 0u);
  EXPECT_TRUE(noPoints.coords.empty());
}

TEST(CandidateGrid, WithoutLimitsTheStorageHoldsEveryValue) {
  // 3 coordinates of 9 distinct values each and no limit: 729 candidates.
  const std::size_t n = 9;
  std::vector<double> points(n * 3);
  // Neighbouring values are at least 1 apart, beyond the tolerance of 0.5, so all 9 are listed in
  // each coordinate.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < 3; ++d) points[i + d * n] = static_cast<double>(i * (d + 1));
  const std::vector<double> tolerance = {0.5, 0.5, 0.5};
  const std::vector<std::int32_t> maxValues = {0, -1, 0};
  const grid::CandidateGrid g = grid::makeGrid(points, n, tolerance, maxValues);
  ASSERT_EQ(g.nCandidates, 729u);
  // The last candidate takes the last value of each list, from point 8: 8 * 1, 8 * 2 and 8 * 3.
  // Reading it also shows that all three columns are filled to their end.
  const std::size_t last = 728;
  EXPECT_EQ(g.coords[last], 8.0);
  EXPECT_EQ(g.coords[last + 729], 16.0);
  EXPECT_EQ(g.coords[last + 2 * 729], 24.0);
}

// 300^8 is about 6.6e19, more than the 1.8e19 a 64-bit size can hold, so a plain product would
// wrap round to a wrong count. The call has to end in bad_alloc instead.
TEST(CandidateGrid, TooLargeAGridIsRefused) {
  // 300 distinct values in each of 8 unlimited coordinates: 300^8 points.
  const std::size_t n = 300, dims = 8;
  std::vector<double> points(n * dims);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<double>(i % n);
  const std::vector<double> tolerance(dims, 0.5);
  const std::vector<std::int32_t> maxValues(dims, 0);
  EXPECT_THROW(grid::makeGrid(points, n, tolerance, maxValues), std::bad_alloc);
}

// Oracle: on random collections every list is a subsequence of its column in
// which no two values lie closer than the tolerance, every skipped value
// before the last listed one lies within the tolerance of a value listed
// before it, and the grid equals the product enumerated recursively.
TEST(CandidateGrid, RandomListsAndProductAgreeWithTheirDefinition) {
  std::mt19937 rng(3101);
  for (int trial = 0; trial < 2000; ++trial) {
    const GridInstance g = randomGridInstance(rng, {});
    const std::size_t n = g.nPoints();
    const CandidateValues v = grid::candidateValues(g.points, n, g.dimTolerance, g.dimMaxValues);
    for (std::size_t d = 0; d < g.nDims; ++d) {
      const std::vector<double> list = listOf(v, d);
      const double tol = g.dimTolerance[d];
      const std::int32_t limit = g.dimMaxValues[d];
      if (limit > 0) {
        EXPECT_LE(list.size(), static_cast<std::size_t>(limit)) << g.describe();
      }
      // Walk the column alongside the list.
      std::size_t k = 0;
      // Replays the scan: k counts the listed values met so far. The walk stops with the list,
      // because points after the last value of a full list were never considered.
      for (std::size_t i = 0; i < n && k < list.size(); ++i) {
        const double x = g.coord(i, d);
        bool near = false;
        // Only the first k values count, those listed before this point. With tolerance 0 nothing
        // is near, so repeats have to appear in the list.
        for (std::size_t m = 0; m < k; ++m) near = near || std::fabs(list[m] - x) < tol;
        if (near) continue;
        EXPECT_EQ(list[k], x) << "coordinate " << d << " point " << i << '\n' << g.describe();
        ++k;
      }
      // A smaller k means that some listed value was not found in the column in this order.
      EXPECT_EQ(k, list.size()) << g.describe();
      // A list below its limit has seen every point: nothing more was acceptable.
      if (limit <= 0 || list.size() < static_cast<std::size_t>(limit)) {
        for (std::size_t i = 0; i < n; ++i) {
          bool near = false;
          // The equality test is needed for tolerance 0, where a difference of 0 is not below the
          // tolerance although the value is listed.
          for (double value : list) near = near || value == g.coord(i, d) || std::fabs(value - g.coord(i, d)) < tol;
          EXPECT_TRUE(near) << "coordinate " << d << " point " << i << '\n' << g.describe();
        }
      }
    }
    const grid::CandidateGrid grid = grid::makeGrid(g.points, n, g.dimTolerance, g.dimMaxValues);
    std::vector<std::vector<double>> product;
    std::vector<double> tuple(g.nDims);
    // A std::function, since the lambda calls itself by name. All levels write to the one shared
    // tuple, which is copied when complete; the deepest level is the last coordinate, so that one
    // changes fastest, as in makeGrid.
    std::function<void(std::size_t)> enumerate = [&](std::size_t d) {
      if (d == g.nDims) {
        product.push_back(tuple);
        return;
      }
      for (std::size_t k = 0; k < v.count(d); ++k) {
        tuple[d] = v.value(d, k);
        enumerate(d + 1);
      }
    };
    enumerate(0);
    // Must hold before the loop below, which indexes the grid by the size of the product. The
    // values there are compared exactly, as both sides take them from the same lists.
    ASSERT_EQ(grid.nCandidates, product.size()) << g.describe();
    for (std::size_t j = 0; j < product.size(); ++j)
      for (std::size_t d = 0; d < g.nDims; ++d)
        ASSERT_EQ(grid.coords[j + d * grid.nCandidates], product[j][d]) << "candidate " << j << '\n' << g.describe();
  }
}

}  // namespace
}  // namespace pointproto::testing
