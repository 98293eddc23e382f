/*
 * Tests the prototype search from its smallest step outwards: narrowing a box, adding one point,
 * and growing a whole prototype. Search holds the collection, the candidate values from getPTC and
 * the lattice settings that addPTPt reads, while each test owns the prototype and the box that
 * addPTPt changes in place. runMargPT starts from the bare collection and returns everything
 * margPT writes. Throughout, an unmatched pattern point costs insertCost and an unmatched
 * prototype point deleteCost, each times the pattern's weight, and the expected objectives follow
 * from that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "marginal/candidates.h"
#include "marginal/evaluation.h"
#include "marginal/marginal_support.h"
#include "marginal/search.h"

namespace pointproto::testing {
namespace {

using distance::MatchSettings;

// ---------------------------------------------------------------------------
// Box shrinking

TEST(ShrinkBox, EachSideMovesHalfwayToTheNearestLatticeValue) {
  struct Case {
    const char* name;
    double best;
    double lower, upper;
  };
  // Lattice values 0, 2, 4, 6 in one coordinate, box (-1, 7).
  const Case cases[] = {
      {"best inside", 4, 3, 5},
      {"best at the lowest value keeps the lower bound", 0, -1, 1},
      {"best at the highest value keeps the upper bound", 6, 5, 7},
  };
  const std::vector<double> lattice{0, 2, 4, 6};
  for (const auto& c : cases) {
    std::vector<double> lower{-1}, upper{7};
    // For best 4 the neighbours are 2 and 6, so the bounds become (2 + 4) / 2 = 3 and (4 + 6) / 2
    // = 5. At 0 there is no lower neighbour and -1 stays.
    marginal::shrinkBox(lattice, 4, std::vector<double>{c.best}, lower, upper);
    EXPECT_EQ(lower[0], c.lower) << c.name;
    EXPECT_EQ(upper[0], c.upper) << c.name;
  }
  // Coordinates shrink on their own; a bound never moves outward.
  std::vector<double> lower{-1, 3.5}, upper{7, 20};
  const std::vector<double> twoD{0, 2, 4, 10, 6, 30};  // points (0, 2), (4, 10), (6, 30)
  // Coordinate 0 has neighbours 0 and 6 around 4, giving 2 and 5. Coordinate 1 has 2 and 30 around
  // 10, giving 6 and 20, where the upper bound already was.
  marginal::shrinkBox(twoD, 3, std::vector<double>{4, 10}, lower, upper);
  EXPECT_EQ(lower, (std::vector<double>{2, 6}));
  EXPECT_EQ(upper, (std::vector<double>{5, 20}));
}

// ---------------------------------------------------------------------------
// addPTPt

struct Search {
  TestCollection c;
  std::vector<double> candValues;
  std::vector<std::int32_t> candStart;
  std::vector<std::int32_t> sizes;
  std::vector<double> spacing;

  Search(TestCollection collection, std::vector<std::int32_t> latticeSizes, std::vector<double> spacingFrac,
         double dimTolerance)
      : c(std::move(collection)), sizes(std::move(latticeSizes)), spacing(std::move(spacingFrac)) {
    // There can be at most one candidate per point and coordinate, so this is enough room; the
    // second resize cuts the table to the count getPTC returns.
    candValues.resize(c.nPoints() * c.nDims);
    candStart.resize(c.nDims);
    candValues.resize(marginal::getPTC(c.points, c.nPoints(), c.nDims, std::vector<double>(c.nDims, dimTolerance),
                                       candValues, candStart));
  }

  // The last point in workProto is the free place for the point to be added, so the vector must
  // hold at least one point. The result is the objective with that point included, or nothing if
  // the lattice is empty.
  std::optional<double> run(std::vector<double>& workProto, std::vector<double>& lower, std::vector<double>& upper,
                            const MatchSettings& s) const {
    // All collection points count as unmatched, even when workProto already has a point.
    const std::vector<std::int32_t> protoMatch(c.nPoints(), -1);
    // Leaves out the free place. An empty workProto would make this unsigned subtraction wrap
    // around.
    const std::size_t nWork = workProto.size() / c.nDims - 1;
    return marginal::addPTPt(c.view(), protoMatch, {candValues, candStart}, euclidean(c.nDims).view(), s,
                             {sizes, spacing}, workProto, nWork, lower, upper);
  }
};

TEST(AddPTPt, ASinglePointLatticeIsEvaluatedOnceAndWritten) {
  // Pattern 1 holds 1 and 5, pattern 2 holds 1.2; one value per coordinate.
  const Search search(collection(1, {1, 1}, {{1, {1}}, {1, {5}}, {2, {1.2}}}), {1}, {0.1}, 0.01);
  // The prototype already holds 3, and -99 marks the free place. All three candidates lie inside
  // the box, but the size allows one.
  std::vector<double> workProto{3, -99}, lower{0.9}, upper{5.1};
  const auto found = search.run(workProto, lower, upper, greedy(1, 1));
  ASSERT_TRUE(found);
  // Scores: 1 -> -1.8, 5 -> 0, 1.2 -> -1.8; the last inside value wins the
  // tie for the lowest score.
  EXPECT_EQ(workProto, (std::vector<double>{3, 1.2}));
  // The value must equal a fresh evaluation of 3 followed by 1.2. Pattern 1 costs 0.2 for 1 and 2
  // for 5, pattern 2 costs 1 for the unmatched 3, 3.2 in all.
  std::vector<double> expected(1);
  marginal::checkLattice(search.c.view(), std::vector<double>{1.2}, 1, std::vector<double>{3}, 1, euclidean(1).view(),
                         greedy(1, 1), expected);
  EXPECT_EQ(*found, expected[0]);
  EXPECT_EQ(lower[0], 0.9);  // no other lattice value: the box stays
  EXPECT_EQ(upper[0], 5.1);
}

TEST(AddPTPt, AnEmptyLatticeWritesNothing) {
  const Search search(collection(1, {1}, {{1, {1}}, {1, {5}}}), {2}, {0.1}, 0.01);
  // The candidates 1 and 5 both lie below the box from 6 to 9.
  std::vector<double> workProto{-99}, lower{6}, upper{9};
  EXPECT_FALSE(search.run(workProto, lower, upper, greedy(1, 1)));
  EXPECT_EQ(workProto[0], -99);
}

TEST(AddPTPt, ALatticeThatNeverShrinksStopsAtThePassLimit) {
  // Scores of 0, 1, 5 are -1, -2, 0. With spacing 0 both choices are the
  // value 1, so the lattice is (1, 1) in every pass and the box never moves.
  const Search search(collection(1, {1, 1}, {{1, {0}}, {1, {1}}, {2, {1}}, {2, {5}}}), {2}, {0.0}, 0.01);
  std::vector<double> workProto{-99}, lower{-1}, upper{6};
  const auto found = search.run(workProto, lower, upper, greedy(1, 1));
  ASSERT_TRUE(found);
  // With 1 as the prototype both patterns match it for nothing and leave one point unmatched, 0 in
  // the first and 5 in the second, so each costs 1.
  EXPECT_EQ(*found, 2.0);
  EXPECT_EQ(workProto[0], 1.0);
  EXPECT_EQ(lower[0], -1);
  EXPECT_EQ(upper[0], 6);
}

TEST(AddPTPt, SearchesAroundTheBestPointUntilOneIsLeft) {
  // Pattern 1 holds 0 and 10, pattern 2 holds 10.2: the box narrows to 10.
  const Search search(collection(1, {1, 1}, {{1, {0}}, {1, {10}}, {2, {10.2}}}), {3}, {0.1}, 0.01);
  // The first lattice is 0, 10, 10.2. The value 0 costs 3 and the other two about 1.2, and 10
  // comes first. The box shrinks to 5 and 10.1, where 10 is the only candidate left.
  std::vector<double> workProto{-99}, lower{-0.2}, upper{10.4};
  const auto found = search.run(workProto, lower, upper, greedy(1, 1));
  ASSERT_TRUE(found);
  EXPECT_EQ(workProto[0], 10.0);
  EXPECT_NEAR(*found, 1 + 0.2, 1e-12);  // pattern 1: one unmatched point; pattern 2: the pair
  EXPECT_LE(lower[0], 10.0);
  EXPECT_GE(upper[0], 10.0);
  // The box started 10.6 wide, so this shows that it did shrink.
  EXPECT_LT(upper[0] - lower[0], 10.6);
}

// ---------------------------------------------------------------------------
// margPT

struct ProtoRun {
  std::vector<double> proto;
  std::size_t nProto = 0;
  double objective = 0.0;
  std::vector<std::int32_t> protoMatch;
};

ProtoRun runMargPT(const TestCollection& c, const TestModel& m, const MatchSettings& s,
                   const std::vector<std::int32_t>& sizes, const std::vector<double>& spacing,
                   const std::vector<double>& dimTolerance, std::size_t maxSize) {
  ProtoRun r;
  // There is room for the largest allowed prototype; places beyond nProto keep -99, which lets a
  // test see whether a refused point was written.
  r.proto.assign(maxSize * c.nDims, -99.0);
  // 99 cannot be mistaken for -1 or for a prototype index in these small cases.
  r.protoMatch.assign(c.nPoints(), 99);
  const auto result = marginal::margPT(c.view(), m.view(), s, {sizes, spacing}, dimTolerance, maxSize, r.proto,
                                       r.protoMatch);
  r.nProto = result.nProto;
  r.objective = result.objective;
  return r;
}

TEST(MargPT, WorkedCase) {
  // Pattern 1 holds 1 and 5, pattern 2 holds 1.2 and 5.1.
  const TestCollection c = collection(1, {1, 1}, {{1, {1}}, {1, {5}}, {2, {1.2}}, {2, {5.1}}});
  // The empty prototype costs 4. Alone, 5 costs 1 + 1.1 = 2.1 and 1 costs 1 + 1.2 = 2.2, so 5
  // enters first. Adding 1 then leaves just the distances 0.2 and 0.1.
  const ProtoRun r = runMargPT(c, euclidean(1), greedy(1, 1), {3}, {0.1}, {0.01}, 2);
  EXPECT_EQ(r.nProto, 2u);
  EXPECT_EQ(r.proto, (std::vector<double>{5, 1}));
  EXPECT_NEAR(r.objective, 0.3, 1e-12);
  // Entries are numbered in the order points were added, so 1 and 1.2 refer to prototype point 1,
  // the value added second.
  EXPECT_EQ(r.protoMatch, (std::vector<std::int32_t>{1, 0, 1, 0}));

  // The first point alone, with its objective 2.1.
  const ProtoRun one = runMargPT(c, euclidean(1), greedy(1, 1), {3}, {0.1}, {0.01}, 1);
  EXPECT_EQ(one.nProto, 1u);
  EXPECT_EQ(one.proto, std::vector<double>{5});
  EXPECT_NEAR(one.objective, 2.1, 1e-12);
  EXPECT_EQ(one.protoMatch, (std::vector<std::int32_t>{-1, 0, -1, 0}));
}

TEST(MargPT, RefusedFirstPointLeavesThePrototypeEmpty) {
  // Two single-point patterns far apart: any point leaves one pattern with
  // deleteCost + insertCost = 2.5 against the empty prototype's 2.
  const TestCollection c = collection(1, {1, 1}, {{1, {0}}, {2, {100}}});
  const ProtoRun r = runMargPT(c, euclidean(1), greedy(1, 1.5), {2}, {0.1}, {0.01}, 3);
  EXPECT_EQ(r.nProto, 0u);
  EXPECT_EQ(r.objective, 2.0);
  EXPECT_EQ(r.protoMatch, (std::vector<std::int32_t>{-1, -1}));
  // The refused point must not appear in the caller's prototype, not even beyond nProto.
  EXPECT_EQ(r.proto, (std::vector<double>(3, -99.0)));
}

TEST(MargPT, AnEqualObjectiveIsAccepted) {
  // With insertCost = deleteCost = 1 the first two points leave the
  // objective at 2; a third would raise it to 4.
  const TestCollection c = collection(1, {1, 1}, {{1, {0}}, {2, {100}}});
  // With one point, one pattern matches for 0 and the other costs 1 + 1 = 2, the same as the empty
  // prototype. With both 0 and 100, each pattern matches one point and pays 1 for the other, again
  // 2.
  const ProtoRun r = runMargPT(c, euclidean(1), greedy(1, 1), {2}, {0.1}, {0.01}, 3);
  EXPECT_EQ(r.nProto, 2u);
  EXPECT_EQ(r.objective, 2.0);
  EXPECT_EQ(r.protoMatch, (std::vector<std::int32_t>{0, 1}));
}

TEST(MargPT, SizeLimitsAndSmallCollections) {
  const TestCollection c = collection(1, {1, 1}, {{1, {1}}, {1, {5}}, {2, {1.2}}, {2, {5.1}}});
  const ProtoRun none = runMargPT(c, euclidean(1), greedy(1, 1), {3}, {0.1}, {0.01}, 0);
  EXPECT_EQ(none.nProto, 0u);
  // Four points of weight 1 stay unmatched at insertCost 1 each.
  EXPECT_EQ(none.objective, 4.0);
  EXPECT_EQ(none.protoMatch, (std::vector<std::int32_t>{-1, -1, -1, -1}));

  // One point: every range has zero width and the prototype is that point.
  const TestCollection single = collection(2, {2}, {{1, {3, 4}}});
  // The empty prototype costs 2 here, the weight times insertCost. The point itself brings that to
  // 0, and a second one would add 2 x deleteCost, so the growth ends at one.
  const ProtoRun r = runMargPT(single, euclidean(2), greedy(1, 1), {2, 2}, {0.1, 0.1}, {0.01, 0.01}, 2);
  EXPECT_EQ(r.nProto, 1u);
  EXPECT_EQ(r.proto[0], 3);
  EXPECT_EQ(r.proto[1], 4);
  EXPECT_EQ(r.objective, 0.0);
  EXPECT_EQ(r.protoMatch, std::vector<std::int32_t>{0});
}

TEST(MargPT, NothingToSearch) {
  const TestCollection c = collection(1, {1, 1}, {{1, {1}}, {2, {5}}});
  struct Case {
    const char* name;
    TestCollection c;
  };
  TestCollection noPatterns = c;
  // The pattern count and the weights are cleared together to stay consistent; the labels remain,
  // so both points become strays.
  noPatterns.nPatterns = 0;
  noPatterns.weights.clear();
  TestCollection noDims = c;
  noDims.nDims = 0;
  // The labels stay, so the collection still counts two points, and each needs its -1 although
  // there are no coordinates.
  noDims.points.clear();
  const Case cases[] = {{"no points", collection(1, {1}, {})}, {"no patterns", noPatterns}, {"no coordinates", noDims}};
  for (const auto& k : cases) {
    const ProtoRun r = runMargPT(k.c, euclidean(k.c.nDims), greedy(1, 1), std::vector<std::int32_t>(k.c.nDims, 2),
                                 std::vector<double>(k.c.nDims, 0.1), std::vector<double>(k.c.nDims, 0.01), 2);
    EXPECT_EQ(r.nProto, 0u) << k.name;
    EXPECT_EQ(r.objective, 0.0) << k.name;
    // For the collection without points the matching is empty, and all_of is true on an empty
    // range.
    EXPECT_TRUE(std::all_of(r.protoMatch.begin(), r.protoMatch.end(), [](int v) { return v == -1; })) << k.name;
  }
}

TEST(MargPT, PointsOutsideEveryPatternAreIgnored) {
  // The worked case with two stray points (labels 0 and 3).
  const TestCollection c = collection(1, {1, 1}, {{1, {1}}, {0, {3}}, {1, {5}}, {2, {1.2}}, {3, {3}}, {2, {5.1}}});
  const ProtoRun r = runMargPT(c, euclidean(1), greedy(1, 1), {3}, {0.1}, {0.01}, 2);
  // Positions 1 and 4 are the two strays, both at 3; the four pattern points keep the values of
  // the worked case.
  EXPECT_EQ(r.protoMatch[1], -1);
  EXPECT_EQ(r.protoMatch[4], -1);
  // Against the empty prototype only the four pattern points count.
  const ProtoRun empty = runMargPT(c, euclidean(1), greedy(1, 1), {3}, {0.1}, {0.01}, 0);
  EXPECT_EQ(empty.objective, 4.0);
}

TEST(MargPT, UnavailableLatticeMemoryIsReported) {
  const TestCollection c = collection(2, {1}, {{1, {0, 0}}, {1, {1, 1}}});
  // Each size fits in 32 bits, but the lattice would have 2^40 points of two doubles, 16 TiB in
  // all. The test counts on that allocation failing and on the exception reaching the caller.
  const std::vector<std::int32_t> sizes{1 << 20, 1 << 20};
  EXPECT_THROW(runMargPT(c, euclidean(2), greedy(1, 1), sizes, {0.1, 0.1}, {0.01, 0.01}, 2), std::bad_alloc);
}

// On random small collections: the returned matching is the re-matching of
// the collection to the returned prototype, no prototype point has two
// partners in one pattern, every prototype coordinate is a value of the
// collection, and the objective never exceeds the empty prototype's.
TEST(MargPT, RandomCollectionsGiveAConsistentPrototype) {
  std::mt19937 rng(2718);
  // Lattice sizes start at 1, so a search can consist of a single point; a maximum size of 0 asks
  // for the empty prototype.
  std::uniform_int_distribution<int> pick(0, 3), size(1, 3), maxSize(0, 6);
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t nDims = 1 + static_cast<std::size_t>(pick(rng) % 2);
    const TestCollection c = randomCollection(rng, 4, 5, nDims, 4);
    TestModel m = euclidean(nDims);
    m.kinds[0] = pick(rng) % 2;
    const MatchSettings s{pick(rng) * 0.5 + 0.5, pick(rng) * 0.5 + 0.5, pick(rng) == 0 ? 0.25 : 0.0, pick(rng) - 1,
                          pick(rng) % 2};
    std::vector<std::int32_t> sizes;
    std::vector<double> spacing, tolerance;
    for (std::size_t d = 0; d < nDims; ++d) {
      sizes.push_back(size(rng));
      spacing.push_back(pick(rng) * 0.1);
      tolerance.push_back(pick(rng) * 0.5);
    }
    const std::size_t maxProto = static_cast<std::size_t>(maxSize(rng));
    const ProtoRun r = runMargPT(c, m, s, sizes, spacing, tolerance, maxProto);
    const std::string where = "trial " + std::to_string(trial) + "\n" + c.describe();

    // Ends the test on failure, because nProto sets how much of r.proto is copied next.
    ASSERT_LE(r.nProto, maxProto) << where;
    // Only the accepted points are passed on; the -99 places after them would otherwise count as
    // prototype points.
    const std::vector<double> proto(r.proto.begin(), r.proto.begin() + static_cast<std::ptrdiff_t>(r.nProto * nDims));
    std::vector<std::int32_t> rematched(c.nPoints(), 99);
    marginal::adjustMatch(c.view(), proto, r.nProto, m.view(), s, rematched);
    EXPECT_EQ(r.protoMatch, rematched) << where;

    std::set<std::pair<std::int32_t, std::int32_t>> partners;  // (label, prototype point)
    for (std::size_t j = 0; j < c.nPoints(); ++j) {
      const std::int32_t q = r.protoMatch[j];
      if (q == -1) continue;
      EXPECT_LT(q, static_cast<std::int32_t>(r.nProto)) << where;
      // insert reports false for a pair already in the set, which means two points of one pattern
      // share a prototype point. Points of different patterns may share one.
      EXPECT_TRUE(partners.insert({c.labels[j], q}).second) << "point " << j << "\n" << where;
    }
    for (std::size_t i = 0; i < r.nProto; ++i)
      for (std::size_t d = 0; d < nDims; ++d) {
        // Column d of the collection. Each coordinate is looked up on its own, so a prototype
        // point may combine values from different points without being one of them.
        const auto first = c.points.begin() + static_cast<std::ptrdiff_t>(d * c.nPoints());
        EXPECT_NE(std::find(first, first + static_cast<std::ptrdiff_t>(c.nPoints()), proto[i * nDims + d]),
                  first + static_cast<std::ptrdiff_t>(c.nPoints()))
            << where;
      }
    // Rebuilds the empty prototype's objective: each point in a valid pattern costs insertCost
    // times its weight, and strays cost nothing. The costs are multiples of 0.5 and the weights 0,
    // 1 or 2, so this sum is exact in any order.
    double empty = 0.0;
    for (std::size_t j = 0; j < c.nPoints(); ++j)
      if (c.labels[j] >= 1 && static_cast<std::size_t>(c.labels[j]) <= c.nPatterns)
        empty = empty + s.insertCost * c.weights[static_cast<std::size_t>(c.labels[j] - 1)];
    EXPECT_LE(r.objective, empty) << where;
  }
}

}  // namespace
}  // namespace pointproto::testing
