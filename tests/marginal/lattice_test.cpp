/*
 * Checks how values are picked within one coordinate's interval and how the picks of several
 * coordinates combine into lattice points. The sample cases compare indices into the value table,
 * while the findLattice cases compare the values read back from the lattice. runFindLattice gives
 * findLattice exactly the room that latticeCapacity computes from the sizes, filled with -99, and
 * returns that buffer together with the number of points. Fixed tables pin down the rules for
 * ties, bounds and spacing, and a random run checks the limits that hold whatever the input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <vector>

#include "marginal/lattice.h"

namespace pointproto::testing {
namespace {

// ---------------------------------------------------------------------------
// sample

struct SampleCase {
  const char* name;
  std::vector<double> values;
  double lower, upper;
  // Indices already chosen before the call; they stay in front and count towards nToChoose.
  std::vector<std::int32_t> chosen;
  std::int64_t nToChoose;
  // The whole selection after the call, including the indices that were there before it.
  std::vector<std::int32_t> expected;
};

TEST(Sample, Cases) {
  // In the first case 0 is the first value inside (-1, 5), 4 is farthest from it, and then 2 is 2
  // away from both while 1 and 3 are only 1 away. In the fifth case the preset 10 lies outside (1,
  // 9) yet still repels: 4 is 6 away and 6 only 4, so index 2 is taken.
  const SampleCase cases[] = {
      {"first inside, then farthest, ties to the lowest index", {0, 1, 2, 3, 4}, -1, 5, {}, 3, {0, 4, 2}},
      {"the first choice is made even with nothing to choose", {9, 2, 3}, 1, 4, {}, 0, {1}},
      {"a value equal to a chosen one is never taken", {1, 1, 1}, 0, 2, {}, 3, {0}},
      {"bounds are open", {0, 5}, 0, 5, {}, 2, {}},
      {"chosen values outside the interval count", {0, 10, 4, 6}, 1, 9, {1}, 2, {1, 2}},
      {"stops at the number to choose", {0, 1, 2, 3, 4}, -1, 5, {2}, 2, {2, 0}},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> chosen = c.chosen;
    // The buffer needs one place even when nothing is to be chosen, because the first choice is
    // made regardless; the second case relies on this.
    chosen.resize(std::max<std::size_t>(
                      {static_cast<std::size_t>(std::max<std::int64_t>(c.nToChoose, 0)), c.chosen.size(), 1}),
                  -7);
    const std::size_t n = marginal::sample(c.values, c.lower, c.upper, chosen, c.chosen.size(), c.nToChoose);
    // The returned count includes the preset indices, so cutting to it leaves the complete
    // selection and drops the -7 filler.
    chosen.resize(n);
    EXPECT_EQ(chosen, c.expected) << c.name;
  }
}

TEST(Sample, NeverWritesBeyondItsRoom) {
  std::vector<std::int32_t> chosen(2, -7);
  // Five values are wanted but there is room for two, so the choice ends after index 0 and the
  // farthest value, index 4.
  EXPECT_EQ(marginal::sample(std::vector<double>{0, 1, 2, 3, 4}, -1, 5, chosen, 0, 5), 2u);
  EXPECT_EQ(chosen, (std::vector<std::int32_t>{0, 4}));
}

// ---------------------------------------------------------------------------
// findLattice

struct LatticeInput {
  // The coordinates' tables lie one after another, and scores runs parallel to values. A lower
  // score is preferred.
  std::vector<double> values, scores;
  // start[d] is where coordinate d begins; with {0, 2} the first two values belong to coordinate 0
  // and the rest to coordinate 1.
  std::vector<std::int32_t> start, sizes;
  std::vector<double> lower, upper, spacingFrac;
};

struct LatticeResult {
  std::size_t n = 0;
  std::vector<double> points;  // point-major; exactly the room the sizes give
};

LatticeResult runFindLattice(const LatticeInput& in) {
  const marginal::LatticeSettings settings{in.sizes, in.spacingFrac};
  LatticeResult r;
  // latticeCapacity counts points, so it is multiplied by the number of coordinates, taken from
  // start.
  r.points.assign(marginal::latticeCapacity(in.sizes) * in.start.size(), -99.0);
  r.n = marginal::findLattice(in.lower, in.upper, {in.values, in.start}, in.scores, settings, r.points);
  return r;
}

// One coordinate: the chosen values in lattice order.
std::vector<double> chosenValues(const LatticeInput& in) {
  LatticeResult r = runFindLattice(in);
  // With one coordinate a point is a single number, so the point count is also the length to keep.
  r.points.resize(r.n);
  return r.points;
}

LatticeInput oneCoordinate(std::vector<double> values, std::vector<double> scores, double lower, double upper,
                           std::int32_t size, double spacingFrac) {
  return {std::move(values), std::move(scores), {0}, {size}, {lower}, {upper}, {spacingFrac}};
}

TEST(FindLattice, OdometerOrderLastCoordinateFastest) {
  // Every value taken through the closed box: a0, a1 and b0, b1, b2.
  const LatticeInput in{{1, 2, 10, 20, 30}, {0, 0, 0, 0, 0}, {0, 2}, {2, 3}, {0, 0}, {5, 50}, {0.1, 0.1}};
  const LatticeResult r = runFindLattice(in);
  EXPECT_EQ(r.n, 6u);
  EXPECT_EQ(r.points, (std::vector<double>{1, 10, 1, 20, 1, 30, 2, 10, 2, 20, 2, 30}));
}

TEST(FindLattice, OneCoordinateChoices) {
  struct Case {
    const char* name;
    LatticeInput in;
    std::vector<double> expected;
  };
  // In the three closed-box cases no more values lie strictly inside than the size asks for;
  // between 1 and 3, for example, only 2 does. In the cases after them more lie inside than are
  // wanted, so scores and spacing decide. Equal lowest scores go to the later value. The spacing
  // is the fraction times the box width: 0.25 x 6 = 1.5.
  const Case cases[] = {
      {"a box of one value takes that value", oneCoordinate({3, 4, 5}, {0, 0, 0}, 4, 4, 2, 0.1), {4}},
      {"closed box when enough is wanted: bound values too",
       oneCoordinate({0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, 1, 3, 3, 0.1),
       {1, 2, 3}},
      {"closed box: at most the wanted number, in position order",
       oneCoordinate({3, 0, 1, 2, 4}, {0, 0, 0, 0, 0}, 1, 3, 2, 0.1),
       {3, 1}},
      {"closed box with exact repeats: the first ones",
       oneCoordinate({2, 1, 2, 1, 2}, {0, 0, 0, 0, 0}, 1, 2, 2, 0.1),
       {2, 1}},
      {"first choice: scores 1, 3, 1 give the third", oneCoordinate({1, 2, 3}, {1, 3, 1}, 0, 4, 1, 0.1), {3}},
      {"first choice: scores 3, 1, 3 give the second", oneCoordinate({1, 2, 3}, {3, 1, 3}, 0, 4, 1, 0.1), {2}},
      {"first choice ignores values on the bounds", oneCoordinate({0, 1, 2, 4}, {-5, 2, 1, -5}, 0, 4, 1, 0.1), {2}},
      {"spacing 0 repeats the best value", oneCoordinate({1, 2, 3, 4}, {2, 1, 3, 4}, 0, 5, 3, 0.0), {2, 2, 2}},
      // Spacing 1.5: after 2, only 4 and 5 qualify and 4 scores lower; then
      // nothing qualifies and the farthest value (1, first of three at
      // distance 1) completes the choice.
      {"spacing passes, then the farthest-point fallback",
       oneCoordinate({1, 2, 3, 4, 5}, {5, 1, 2, 3, 4}, 0, 6, 3, 0.25),
       {2, 4, 1}},
      {"fallback finds nothing when every value equals a chosen one",
       oneCoordinate({2, 2, 2, 2}, {0, 0, 0, 0}, 0, 4, 2, 0.1),
       {2}},
      {"a size below 1 chooses nothing", oneCoordinate({1, 2, 3}, {0, 0, 0}, 0, 4, 0, 0.1), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(chosenValues(c.in), c.expected) << c.name;
}

TEST(FindLattice, ACoordinateWithoutValuesEmptiesTheLattice) {
  // Coordinate 1 has no value in its box.
  const LatticeInput in{{1, 2, 10, 20}, {0, 0, 0, 0}, {0, 2}, {2, 2}, {0, 30}, {5, 40}, {0.1, 0.1}};
  const LatticeResult r = runFindLattice(in);
  EXPECT_EQ(r.n, 0u);
  // Coordinate 0 does have two values in its box, so this also shows that no partly filled points
  // are left behind.
  EXPECT_TRUE(std::all_of(r.points.begin(), r.points.end(), [](double v) { return v == -99.0; }));
  // No coordinates: nothing to enumerate.
  EXPECT_EQ(runFindLattice({{}, {}, {}, {}, {}, {}, {}}).n, 0u);
}

// On random tables full of repeats and boxes whose bounds sit on candidate
// values or midpoints, the lattice stays within the sizes (its buffer has
// exactly that room) and every value lies in the closed box.
TEST(FindLattice, RandomBoxesStayWithinTheSizes) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> dims(1, 3), count(0, 8), value(0, 6), size(1, 4), pick(0, 3);
  for (int trial = 0; trial < 3000; ++trial) {
    LatticeInput in;
    const int nDims = dims(rng);
    for (int d = 0; d < nDims; ++d) {
      // The start is recorded before the values are appended, so a coordinate that draws no values
      // gets an empty range.
      in.start.push_back(static_cast<std::int32_t>(in.values.size()));
      const int n = count(rng);
      for (int i = 0; i < n; ++i) {
        in.values.push_back(value(rng));
        in.scores.push_back(pick(rng));
      }
      // Adding 0.5 puts this bound between two integer candidates; otherwise it falls on one. The
      // swap keeps lower <= upper, and equal bounds remain possible.
      double a = value(rng) + (pick(rng) == 0 ? 0.5 : 0.0), b = value(rng);
      if (a > b) std::swap(a, b);
      in.lower.push_back(a);
      in.upper.push_back(b);
      in.sizes.push_back(size(rng));
      in.spacingFrac.push_back(pick(rng) == 0 ? 0.0 : 0.2);
    }
    std::ostringstream where;
    where << "trial " << trial << " values";
    for (double v : in.values) where << ' ' << v;
    const LatticeResult r = runFindLattice(in);
    // This must end the test on failure, because the loop below reads r.n points from a buffer
    // with room for just the capacity.
    ASSERT_LE(r.n, marginal::latticeCapacity(in.sizes)) << where.str();
    for (std::size_t t = 0; t < r.n; ++t)
      for (int d = 0; d < nDims; ++d) {
        const double v = r.points[t * static_cast<std::size_t>(nDims) + static_cast<std::size_t>(d)];
        EXPECT_TRUE(in.lower[static_cast<std::size_t>(d)] <= v && v <= in.upper[static_cast<std::size_t>(d)])
            << where.str();
      }
  }
}

TEST(LatticeCapacity, ProductInSixtyFourBits) {
  // 65536 x 65536 is 2^32, which would wrap to 0 in 32-bit arithmetic.
  EXPECT_EQ(marginal::latticeCapacity(std::vector<std::int32_t>{65536, 65536}), std::size_t{1} << 32);
  EXPECT_EQ(marginal::latticeCapacity(std::vector<std::int32_t>{5, 0, 5}), 0u);
  // A product over no coordinates is 1, not 0; an empty lattice in that case has to come from
  // findLattice itself.
  EXPECT_EQ(marginal::latticeCapacity(std::vector<std::int32_t>{}), 1u);
}

}  // namespace
}  // namespace pointproto::testing
