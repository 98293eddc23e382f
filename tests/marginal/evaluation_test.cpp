/*
 * Runs checkLattice and adjustMatch on small labelled collections and compares the results with
 * hand-worked numbers and with stdist applied to one pattern at a time. The wrappers objectives
 * and rematch own the output vectors, fill them beforehand with a value no case expects, and
 * derive the prototype size from the vector's length, so nDims must not be 0. In the random trials
 * gather cuts one pattern out of the collection and columns turns the point-major prototype into
 * the column-major layout that stdist reads. Results are compared exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

#include "marginal/evaluation.h"
#include "marginal/marginal_support.h"

namespace pointproto::testing {
namespace {

using distance::MatchSettings;

std::vector<double> objectives(const TestCollection& c, const std::vector<double>& lattice, std::size_t nLattice,
                               const std::vector<double>& workProto, const TestModel& m, const MatchSettings& s) {
  // The fill of -99 makes an entry that checkLattice leaves unwritten fail the comparison, since
  // the expected sums are not negative.
  std::vector<double> out(nLattice, -99.0);
  marginal::checkLattice(c.view(), lattice, nLattice, workProto, workProto.size() / c.nDims, m.view(), s, out);
  return out;
}

std::vector<std::int32_t> rematch(const TestCollection& c, const std::vector<double>& proto, const TestModel& m,
                                  const MatchSettings& s) {
  // 99 is neither -1 nor an index into these small prototypes, so a point that adjustMatch skips
  // shows up as a mismatch.
  std::vector<std::int32_t> out(c.nPoints(), 99);
  marginal::adjustMatch(c.view(), proto, proto.size() / c.nDims, m.view(), s, out);
  return out;
}

// Pattern p (1-based label) of a collection as its own column-major pattern,
// with the collection index of each point.
struct Gathered {
  std::vector<double> coords;
  // Ascending positions in the collection; they lead a result for pattern point l back to point
  // index[l].
  std::vector<std::size_t> index;
};

Gathered gather(const TestCollection& c, std::int32_t label) {
  Gathered g;
  for (std::size_t j = 0; j < c.nPoints(); ++j)
    if (c.labels[j] == label) g.index.push_back(j);
  // A label that no point carries gives n = 0 and two empty vectors, which is how an empty pattern
  // reaches stdist.
  const std::size_t n = g.index.size();
  g.coords.resize(n * c.nDims);
  // The strides differ: n in the copy, nPoints in the collection. With points 1 and 3 of four
  // gathered in two dimensions, coordinate 1 of the second one moves from 3 + 1 * 4 = 7 to 1 + 1 *
  // 2 = 3.
  for (std::size_t l = 0; l < n; ++l)
    for (std::size_t d = 0; d < c.nDims; ++d) g.coords[l + d * n] = c.points[g.index[l] + d * c.nPoints()];
  return g;
}

// Point-major prototype points to the column-major layout of the distance.
std::vector<double> columns(const std::vector<double>& pointMajor, std::size_t nDims) {
  // The points (0, 2) and (4, 10), stored as {0, 2, 4, 10}, come out as {0, 4, 2, 10}. An empty
  // prototype stays empty.
  const std::size_t n = pointMajor.size() / nDims;
  std::vector<double> out(pointMajor.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < nDims; ++d) out[i + d * n] = pointMajor[i * nDims + d];
  return out;
}

// ---------------------------------------------------------------------------
// checkLattice

TEST(CheckLattice, WorkedCases) {
  // Pattern 1 holds 0, pattern 2 holds 10; lattice points 0 and 5.
  const TestCollection two = collection(1, {1, 1}, {{1, {0}}, {2, {10}}});
  // At 0, pattern 1 matches for nothing, while pattern 2 is 10 away and costs less unmatched, 1 +
  // 1 = 2. At 5 both patterns are 5 away, so each costs 2 and the sum is 4.
  EXPECT_EQ(objectives(two, {0, 5}, 2, {}, euclidean(1), greedy(1, 1)), (std::vector<double>{2, 4}));
  // An empty third pattern of weight 0.5 adds 0.5 x deleteCost.
  const TestCollection three = collection(1, {1, 1, 0.5}, {{1, {0}}, {2, {10}}});
  EXPECT_EQ(objectives(three, {0, 5}, 2, {}, euclidean(1), greedy(1, 1)), (std::vector<double>{2.5, 4.5}));
  // With two prototype points already, the empty pattern costs 3 x deleteCost.
  const TestCollection lone = collection(1, {1, 2}, {{1, {0}}});
  // The prototype becomes 0, 7, 0. Pattern 1 matches one of the zeros and leaves two points at 1.5
  // each, which is 3; the empty pattern leaves three, 4.5 times its weight 2, which is 9.
  EXPECT_EQ(objectives(lone, {0}, 1, {0, 7}, euclidean(1), greedy(1, 1.5)), (std::vector<double>{3 + 9}));
}

TEST(CheckLattice, NoPatternsOrNoLatticePoints) {
  // The collection still holds a point with label 1, but without weights there is no pattern 1, so
  // the sums must be written as 0.
  const TestCollection none = collection(1, {}, {{1, {0}}});
  EXPECT_EQ(objectives(none, {0, 5}, 2, {}, euclidean(1), greedy(1, 1)), (std::vector<double>{0, 0}));
  const TestCollection two = collection(1, {1, 1}, {{1, {0}}, {2, {10}}});
  EXPECT_TRUE(objectives(two, {}, 0, {3}, euclidean(1), greedy(1, 1)).empty());
}

// Independent oracle: each objective is the weighted sum of the distances
// that stdist gives, pattern by pattern (empty patterns included), for the
// prototype followed by the lattice point.
TEST(CheckLattice, EqualsTheDistancesPatternByPattern) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> pick(0, 3), coord(0, 4), protoSize(0, 4), latticeSize(1, 4);
  // The seed is fixed, so a failing trial comes back with the same number under the same standard
  // library.
  for (int trial = 0; trial < 600; ++trial) {
    const std::size_t nDims = 1 + static_cast<std::size_t>(pick(rng) % 2);
    const TestCollection c = randomCollection(rng, 4, 5, nDims, 4);
    TestModel m = euclidean(nDims);
    // Coordinate 0 takes kind 0 or 1, so the comparison is not limited to the setting that
    // euclidean gives.
    m.kinds[0] = pick(rng) % 2;
    m.power = pick(rng) == 0 ? 2.0 : 1.0;
    // Braced initialisers are evaluated from left to right, which keeps the order of the random
    // draws defined. Both costs range from 0.5 to 2 in steps of 0.5.
    const MatchSettings s{pick(rng) * 0.5 + 0.5, pick(rng) * 0.5 + 0.5, pick(rng) == 0 ? 0.25 : 0.0, pick(rng) - 1,
                          pick(rng) % 2};
    std::vector<double> workProto(static_cast<std::size_t>(protoSize(rng)) * nDims);
    for (double& v : workProto) v = coord(rng);
    const std::size_t nLattice = static_cast<std::size_t>(latticeSize(rng));
    std::vector<double> lattice(nLattice * nDims);
    for (double& v : lattice) v = coord(rng);

    const std::vector<double> got = objectives(c, lattice, nLattice, workProto, m, s);
    for (std::size_t t = 0; t < nLattice; ++t) {
      // The lattice point goes last, behind the working prototype, so the trial prototype has at
      // least one point even when workProto is empty.
      std::vector<double> trialProto = workProto;
      trialProto.insert(trialProto.end(), lattice.begin() + static_cast<std::ptrdiff_t>(t * nDims),
                        lattice.begin() + static_cast<std::ptrdiff_t>((t + 1) * nDims));
      const std::vector<double> first = columns(trialProto, nDims);
      const std::size_t n1 = trialProto.size() / nDims;
      double total = 0.0;
      // Going by pattern number rather than by the labels present brings in the empty patterns,
      // which still cost deleteCost for each prototype point. Points with a label outside 1 to
      // nPatterns are not gathered.
      for (std::size_t p = 0; p < c.nPatterns; ++p) {
        const Gathered g = gather(c, static_cast<std::int32_t>(p + 1));
        std::vector<std::int32_t> m1(n1), m2(g.index.size());
        const double d = distance::stdist(first, n1, g.coords, g.index.size(), m.view(), s, m1, m2);
        // Weighted distances are added in pattern order because the comparison below is exact, and
        // another order of additions could round differently.
        total = total + d * c.weights[p];
      }
      EXPECT_EQ(got[t], total) << "trial " << trial << " lattice point " << t << "\n" << c.describe();
    }
  }
}

// ---------------------------------------------------------------------------
// adjustMatch

TEST(AdjustMatch, WorkedCases) {
  // Prototype 0 and 10; pattern 1 holds 0.5 and 20, pattern 2 holds 9.
  const TestCollection c = collection(1, {1, 1}, {{1, {0.5}}, {1, {20}}, {2, {9}}});
  // 0.5 is 0.5 from prototype point 0 and 9 is 1 from point 1, both cheaper than the 2 for leaving
  // the two unmatched; 20 is 10 away from its nearest point and gets -1. The three settings differ
  // in their last three values and must agree here.
  for (const MatchSettings& s : {greedy(1, 1), MatchSettings{1, 1, 0.5, 2, 0}, MatchSettings{1, 1, 0, 0, 0}})
    EXPECT_EQ(rematch(c, {0, 10}, euclidean(1), s), (std::vector<std::int32_t>{0, -1, 1}));

  // The prototype is read point by point: (0, 0) and (10, 10).
  const TestCollection one = collection(2, {1}, {{1, {10, 10}}});
  // Read column by column, the same numbers would give (0, 10) twice, 10 away from the pattern's
  // point, and the answer would be -1 instead of 1.
  EXPECT_EQ(rematch(one, {0, 0, 10, 10}, euclidean(2), greedy(1, 1)), std::vector<std::int32_t>{1});
}

TEST(AdjustMatch, EmptyPrototypeNoPatternsAndStrayLabels) {
  const TestCollection c = collection(1, {1, 1}, {{1, {0.5}}, {1, {20}}, {2, {9}}});
  EXPECT_EQ(rematch(c, {}, euclidean(1), greedy(1, 1)), (std::vector<std::int32_t>{-1, -1, -1}));
  const TestCollection none = collection(1, {}, {{1, {0}}, {1, {10}}});
  EXPECT_EQ(rematch(none, {0, 10}, euclidean(1), greedy(1, 1)), (std::vector<std::int32_t>{-1, -1}));
  // Labels 0 and 3 belong to no pattern of two.
  const TestCollection stray = collection(1, {1, 1}, {{0, {0}}, {1, {0}}, {3, {10}}, {2, {10}}});
  // The stray points lie exactly on the prototype points 0 and 10, where a match would cost
  // nothing, so their -1 can come only from their labels.
  EXPECT_EQ(rematch(stray, {0, 10}, euclidean(1), greedy(1, 1)), (std::vector<std::int32_t>{-1, 0, -1, 1}));
}

// Independent oracle: every point's entry is stdist's match2 for its own
// pattern against the prototype.
TEST(AdjustMatch, EqualsTheDistanceMatchingPatternByPattern) {
  std::mt19937 rng(314);
  std::uniform_int_distribution<int> pick(0, 3), coord(0, 4), protoSize(0, 5);
  for (int trial = 0; trial < 600; ++trial) {
    const std::size_t nDims = 1 + static_cast<std::size_t>(pick(rng) % 2);
    const TestCollection c = randomCollection(rng, 4, 5, nDims, 4);
    const TestModel m = euclidean(nDims);
    const MatchSettings s{pick(rng) * 0.5 + 0.5, pick(rng) * 0.5 + 0.5, pick(rng) == 0 ? 0.25 : 0.0, pick(rng) - 1,
                          pick(rng) % 2};
    std::vector<double> proto(static_cast<std::size_t>(protoSize(rng)) * nDims);
    for (double& v : proto) v = coord(rng);

    // Stray points keep this -1, because the loop over the patterns does not gather them.
    std::vector<std::int32_t> expected(c.nPoints(), -1);
    const std::vector<double> first = columns(proto, nDims);
    const std::size_t n1 = proto.size() / nDims;
    for (std::size_t p = 0; p < c.nPatterns; ++p) {
      const Gathered g = gather(c, static_cast<std::int32_t>(p + 1));
      std::vector<std::int32_t> m1(n1), m2(g.index.size());
      distance::stdist(first, n1, g.coords, g.index.size(), m.view(), s, m1, m2);
      // m2 is numbered by position within the pattern, so each entry goes back through index to
      // its place in the collection.
      for (std::size_t l = 0; l < g.index.size(); ++l) expected[g.index[l]] = m2[l];
    }
    EXPECT_EQ(rematch(c, proto, m, s), expected) << "trial " << trial << "\n" << c.describe();
  }
}

}  // namespace
}  // namespace pointproto::testing
