/*
 * Checks two marginal routines on inputs small enough to work out by hand: one thins the points'
 * coordinates to a table of candidate values, the other scores such values against the points that
 * are still unmatched. Helpers allocate the output buffers, fill them with -99 and return what the
 * routine left there, so an entry that was never written fails the comparison. The point lists
 * given to getPTC hold the first coordinate of every point, then the second of every point, and so
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "marginal/candidates.h"
#include "marginal/marginal_support.h"

namespace pointproto::testing {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// The values of all coordinates lie end to end in one list; start[d] is the position where those
// of coordinate d begin, and n is the total that getPTC returned.
struct Table {
  std::vector<double> values;
  std::vector<std::int32_t> start;
  std::size_t n = 0;
};

Table runGetPTC(const std::vector<double>& points, std::size_t nPoints, std::size_t nDims,
                const std::vector<double>& tolerance) {
  Table t;
  // No coordinate can yield more values than there are points, so nPoints * nDims entries are
  // enough for every tolerance.
  t.values.assign(nPoints * nDims, -99.0);
  t.start.assign(nDims, -99);
  t.n = marginal::getPTC(points, nPoints, nDims, tolerance, t.values, t.start);
  // Cuts off the unused tail, so that a test can compare the whole list with the expected one.
  t.values.resize(t.n);
  return t;
}

// Compares value lists, a NaN matching a NaN.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

// ---------------------------------------------------------------------------
// getPTC

TEST(GetPTC, OneCoordinateCases) {
  // A value is dropped only if it lies strictly closer than the tolerance to a value already kept.
  // With 0, 0.6, 1.2 and tolerance 1, 0.6 goes because of 0, and 1.2 stays because 0.6 is no
  // longer there to compare with. Tolerance 0 drops nothing, since no distance is below 0, and a
  // comparison with a NaN is false, so both NaNs stay.
  struct Case {
    const char* name;
    std::vector<double> values;
    double tolerance;
    std::vector<double> kept;
  };
  const Case cases[] = {
      {"tolerance 0 keeps exact repeats", {1, 1, 2, 1}, 0.0, {1, 1, 2, 1}},
      {"negative tolerance keeps everything", {3, 3}, -1.0, {3, 3}},
      {"compared only with kept values", {0, 0.6, 1.2}, 1.0, {0, 1.2}},
      {"distance equal to the tolerance keeps", {0, 1}, 1.0, {0, 1}},
      {"order of first appearance", {5, 1, 5, 3}, 0.5, {5, 1, 3}},
      {"all points agree", {2, 2, 2}, 0.1, {2}},
      {"one point", {7}, 1.0, {7}},
      {"not a number is never a duplicate", {1, nan, nan, 1.5}, 1.0, {1, nan, nan}},
  };
  for (const auto& c : cases) {
    const Table t = runGetPTC(c.values, c.values.size(), 1, {c.tolerance});
    EXPECT_TRUE(sameValues(t.values, c.kept)) << c.name;
    EXPECT_EQ(t.start, std::vector<std::int32_t>{0}) << c.name;
  }
}

TEST(GetPTC, CoordinatesFollowEachOtherWithTheirOwnTolerance) {
  // Points (0, 10), (0.5, 10), (2, 11), (0, 10.2); tolerances 1 and 0.5.
  const std::vector<double> points{0, 0.5, 2, 0, 10, 10, 11, 10.2};
  // Coordinate 0 drops 0.5 and the second 0, leaving 0 and 2. Coordinate 1 drops the second 10 and
  // also 10.2, which is 0.2 from 10, leaving 10 and 11. The second list therefore starts at
  // position 2.
  const Table t = runGetPTC(points, 4, 2, {1.0, 0.5});
  EXPECT_EQ(t.values, (std::vector<double>{0, 2, 10, 11}));
  EXPECT_EQ(t.start, (std::vector<std::int32_t>{0, 2}));

  const Table single = runGetPTC({4, 5, 6}, 1, 3, {1, 1, 1});
  EXPECT_EQ(single.values, (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(single.start, (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(GetPTC, NoCoordinatesOrNoPoints) {
  EXPECT_EQ(runGetPTC({}, 3, 0, {}).n, 0u);
  // Without points each coordinate still gets its start entry, 0, which describes an empty range.
  const Table empty = runGetPTC({}, 0, 2, {1, 1});
  EXPECT_EQ(empty.n, 0u);
  EXPECT_EQ(empty.start, (std::vector<std::int32_t>{0, 0}));
}

// ---------------------------------------------------------------------------
// margKernWMatch

std::vector<double> scores(const TestCollection& c, const std::vector<std::int32_t>& protoMatch,
                           const std::vector<double>& candValues, const std::vector<std::int32_t>& candStart,
                           const std::vector<double>& dimWeights, double insertCost, double deleteCost) {
  // One score for each candidate value, in the order of the table.
  std::vector<double> out(candValues.size(), -99.0);
  marginal::margKernWMatch(c.view(), protoMatch, {candValues, candStart}, dimWeights, insertCost, deleteCost, out);
  return out;
}

// One coordinate of weight 0.5; pattern 1 holds 1, pattern 2 holds 5 and 6;
// pattern weights 1 and 2; insertCost 1, deleteCost 1.5.
TestCollection scoreCollection() { return collection(1, {1, 2}, {{1, {1}}, {2, {5}}, {2, {6}}}); }

// A pattern contributes its weight times the smaller of deleteCost and the weighted distance to
// its nearest unmatched point less insertCost. For value 1 with nothing matched, pattern 1 gives 0
// - 1 = -1 and pattern 2 gives 2 x (0.5 x 4 - 1) = 2, in total 1. Once 5 is matched, pattern 2 has
// to use 6: 2 x (0.5 x 5 - 1) = 3, in total 2.
TEST(MargKernWMatch, WorkedCases) {
  const TestCollection c = scoreCollection();
  struct Case {
    const char* name;
    std::vector<std::int32_t> protoMatch;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"nothing matched", {-1, -1, -1}, {1, -1}},
      {"the point 5 matched", {-1, 0, -1}, {2, 0}},
      {"everything matched: deleteCost times the weight sum", {0, 1, 2}, {4.5, 4.5}},
  };
  for (const auto& k : cases) EXPECT_EQ(scores(c, k.protoMatch, {1, 5}, {0}, {0.5}, 1, 1.5), k.expected) << k.name;
}

TEST(MargKernWMatch, WeightsEmptyPatternsAndStrayLabels) {
  // Zero coordinate weight: every value scores the same,
  // pattern-wise min(deleteCost, -insertCost).
  EXPECT_EQ(scores(scoreCollection(), {-1, -1, -1}, {1, 5, 9}, {0}, {0.0}, 1, 1.5), (std::vector<double>{-3, -3, -3}));

  // An empty third pattern of weight 4 adds 4 x deleteCost; a zero pattern
  // weight removes pattern 2.
  const TestCollection withEmpty = collection(1, {1, 0, 4}, {{1, {1}}, {2, {5}}, {2, {6}}});
  // Value 1 gives -1 + 0 + 4 x 1.5 = 5, and value 5 gives 1 + 0 + 6 = 7.
  EXPECT_EQ(scores(withEmpty, {-1, -1, -1}, {1, 5}, {0}, {0.5}, 1, 1.5), (std::vector<double>{5, 7}));

  // Points labelled 0 or beyond nPatterns take part in no pattern.
  const TestCollection stray = collection(1, {1, 2}, {{0, {1}}, {1, {1}}, {2, {5}}, {3, {5}}, {2, {6}}, {-4, {1}}});
  // The result must be that of the collection without the four stray points.
  EXPECT_EQ(scores(stray, {-1, -1, -1, -1, -1, -1}, {1, 5}, {0}, {0.5}, 1, 1.5), (std::vector<double>{1, -1}));
}

// The first two scores use only coordinate 0 and the last two only coordinate 1. Value 20 gives
// 0.1 x 10 - 1 = 0 for pattern 1 and -1 for pattern 2, in total -1.
TEST(MargKernWMatch, EachCoordinateUsesItsOwnValuesAndWeight) {
  // Points (0, 10) in pattern 1 and (4, 20) in pattern 2; weights 1 and 0.1.
  const TestCollection c = collection(2, {1, 1}, {{1, {0, 10}}, {2, {4, 20}}});
  // Coordinate 0 values 0, 4; coordinate 1 values 10, 20. insertCost 1, deleteCost 3.
  // Value 0: pattern 1 -> -1, pattern 2 -> min(3, 4 - 1) = 3; and so on.
  EXPECT_EQ(scores(c, {-1, -1}, {0, 4, 10, 20}, {0, 2}, {1.0, 0.1}, 1, 3), (std::vector<double>{2, 2, -1, -1}));
}

}  // namespace
}  // namespace pointproto::testing
