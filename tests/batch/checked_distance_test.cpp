// The checked family's distances: the direct sum of the returned matching
// (against a sum written here), exactly 0 for an item against itself, the
// nearest-neighbour distance without its cap, trains in any order, the
// routines' own matchings and bits wherever nothing may differ, and
// matrices equal to the single distances.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

// What one pointproto_distance call left behind. distance() fills it and the tests compare it with
// euclideanDirectSum, with the routines called directly, or with a matrix entry. The -1 in dist is
// a mark no real distance can have, so a refused call that wrote nothing can be recognised, as the
// memory test does.
struct Result {
  std::int32_t status = -1;
  double dist = -1;
  std::vector<std::int32_t> match1, match2;
  pointproto_refusal refusal{};
};

// Sizes both matchings to the items and fills them with -9, which is neither a 0-based partner nor
// the -1 of an unmatched point, so an entry left unwritten cannot pass for an answer. The fourth
// field of each view, the marks, stays null. The views only point into a and b, which must stay
// unchanged during the call.
Result distance(std::int32_t metric, const Item& a, const Item& b, std::int32_t nDims, Given& given) {
  Result r;
  r.match1.assign(static_cast<std::size_t>(a.n), -9);
  r.match2.assign(static_cast<std::size_t>(b.n), -9);
  const pointproto_points x{a.values.data(), a.n, nDims, nullptr}, y{b.values.data(), b.n, nDims, nullptr};
  const pointproto_settings s = given.view();
  r.status = pointproto_distance(metric, &x, &y, &s, r.match1.data(), r.match2.data(), &r.dist, 1, &r.refusal);
  return r;
}

// The direct sum written out for Euclidean patterns with weight 1: the
// matched pairs' distances, then the unmatched points' costs.
double euclideanDirectSum(const Item& a, const Item& b, std::int32_t nDims, const std::vector<std::int32_t>& m1,
                          const std::vector<std::int32_t>& m2, double insert, double del) {
  // The order of the additions matters, because the result is compared by bits: pairs in the order
  // of a's points, then the deletions as one product, then the insertions as one product. For
  // kThree and kTwo with matching {0, 1, -1} this is 0.14142 + 0.5 + 1 * 1.0 = 1.64142.
  double sum = 0;
  int unmatched1 = 0, unmatched2 = 0;
  for (std::int32_t i = 0; i < a.n; ++i) {
    if (m1[i] < 0) {
      ++unmatched1;
      continue;
    }
    double squares = 0;
    for (std::int32_t k = 0; k < nDims; ++k) {
      // Coordinates are column-major, so coordinate k of point i lies at i + k * n, and each item
      // needs its own n as the stride.
      const double d = a.values[i + k * a.n] - b.values[m1[i] + k * b.n];
      squares += d * d;
    }
    sum += std::sqrt(squares);
  }
  for (std::int32_t j = 0; j < b.n; ++j) unmatched2 += m2[j] < 0;
  // A count of zero adds no term at all. With an infinite cost the product 0 * infinity would be
  // NaN and spoil the sum.
  if (unmatched1) sum += unmatched1 * del;
  if (unmatched2) sum += unmatched2 * insert;
  return sum;
}

// Three points against two, column-major: (0,0), (1,1), (2,0.5) and (0.1,0.1), (1.5,1).
const Item kThree{{0, 1, 2, 0, 1, 0.5}, 3};
// With two points against three, at least one point of kThree stays unmatched. At the default
// costs both points here find a partner, so the insert cost has no share in the distance.
const Item kTwo{{0.1, 1.5, 0.1, 1}, 2};

// Both points of kTwo are matched, so the insert cost must not show in the result however large it
// is. Doubles near 1e17 are 16 apart, so a distance obtained by subtracting totals of that size
// would lose 1.64 altogether; only a sum over the matching itself keeps the digits.
TEST(CheckedDistance, KeepsItsDigitsAtAnyInsertCost) {
  for (std::int32_t metric : {POINTPROTO_METRIC_STDIST, POINTPROTO_METRIC_OPTIMAL})
    for (double insert : {1.0, 1e9, 1e15, 1e17}) {
      Given g;
      // Only the insert cost is set. The delete cost keeps its default, which the 1.0 passed to
      // euclideanDirectSum has to equal.
      g.with(POINTPROTO_SETTING_INSERT_COST, {insert});
      const Result r = distance(metric, kThree, kTwo, 2, g);
      ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
      EXPECT_EQ(r.match1, (std::vector<std::int32_t>{0, 1, -1})) << insert;
      EXPECT_TRUE(sameBits(r.dist, euclideanDirectSum(kThree, kTwo, 2, r.match1, r.match2, insert, 1.0)));
      EXPECT_EQ(r.dist, 1.6414213562373097) << "metric " << metric << ", insert cost " << insert;
    }
}

TEST(CheckedDistance, IsExactlyZeroForAnItemAgainstItself) {
  std::mt19937 rng(19);
  std::uniform_real_distribution<double> coordinate(0.0, 1.0);
  for (int round = 0; round < 20; ++round) {
    Item pattern;
    pattern.n = 40;
    for (int k = 0; k < 2 * pattern.n; ++k) pattern.values.push_back(coordinate(rng));
    for (std::int32_t metric : {POINTPROTO_METRIC_STDIST, POINTPROTO_METRIC_OPTIMAL}) {
      Given g;
      // Leaving two points unmatched costs 0.05 + 0.05 = 0.1, so only points closer than 0.1 are
      // worth pairing. Each point must still end up with itself, although others among the 40 may
      // lie that close.
      g.with(POINTPROTO_SETTING_INSERT_COST, {0.05}).with(POINTPROTO_SETTING_DELETE_COST, {0.05});
      const Result r = distance(metric, pattern, pattern, 2, g);
      ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
      // Compared by bits, since EXPECT_EQ would also accept -0.0, and a tiny rounding rest must
      // not remain either.
      EXPECT_TRUE(sameBits(r.dist, 0.0)) << "metric " << metric << ": " << r.dist;
    }
    Item train;
    train.n = 30;
    // Thirty times fall on the 20 whole values 0 to 19, so repeats are certain, and they come
    // unsorted. Equal times allow several matchings of cost 0, and the distance must be exactly 0
    // with whichever one is returned.
    for (int k = 0; k < train.n; ++k) train.values.push_back(std::floor(coordinate(rng) * 20));
    for (std::int32_t metric : {POINTPROTO_METRIC_VP, POINTPROTO_METRIC_MSU}) {
      Given g;
      const Result r = distance(metric, train, train, 1, g);
      ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
      EXPECT_TRUE(sameBits(r.dist, 0.0)) << "metric " << metric << ": " << r.dist;
    }
  }
}

// Each pair costs 0.5 * 1e5 = 5e4, and 3000 of them 1.5e8, which is above the routine's cap of
// 99999999.9. Pairing a's time k with b's time k - 1 is also half a unit, but leaves one time over
// on each side for 2e5 more, so the identity is the only cheapest matching and can be asserted.
TEST(CheckedDistance, NearestNeighbourDistanceIsNotCapped) {
  Item a, b;
  a.n = b.n = 3000;
  for (int k = 0; k < 3000; ++k) a.values.push_back(k), b.values.push_back(k + 0.5);
  const double shift = 1e5, unmatched = 1e5;
  double capped = 0;
  // The raw routine takes the unmatched cost before the shift cost. Both are 1e5 here, so a swap
  // would go unnoticed in this call, though not in TrainsGiveTheRoutinesBits.
  msuDist(&a.n, &b.n, a.values.data(), b.values.data(), &unmatched, &shift, &capped);
  EXPECT_EQ(capped, 99999999.9) << "the routine caps";
  Given g;
  g.with(POINTPROTO_SETTING_SHIFT_COST, {shift}).with(POINTPROTO_SETTING_UNMATCHED_COST, {unmatched});
  const Result r = distance(POINTPROTO_METRIC_MSU, a, b, 1, g);
  ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
  // Every time matched to its neighbour half a unit away.
  EXPECT_EQ(r.dist, 3000 * 0.5 * 1e5);
  std::vector<std::int32_t> identity(3000);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(r.match1, identity);
  // The matrix entry is the same distance.
  Flat c;
  // A collection of two items has a single pair, so the matrix is one number and the output size
  // passed is 1.
  c.add(a), c.add(b);
  const pointproto_collection view = c.view();
  const pointproto_settings s = g.view();
  double entry = 0;
  pointproto_refusal refusal;
  ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_MSU, &view, &s, nullptr, &entry, 1, &refusal), POINTPROTO_OK);
  EXPECT_TRUE(sameBits(entry, r.dist));
}

// In a process whose address space is limited to 1 GiB, the move table of
// 100 000 x 100 000 times (2.5 GB) is refused as out of memory before it is
// asked for, with the bytes it needs.
TEST(CheckedDistance, WorkingMemoryBeyondTheProcessLimitIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
  // The limit holds for a whole process, and lowering the hard limit cannot be undone without
  // privileges, so a child takes it and the test process keeps its memory. For 1e10 pairs of
  // times, 2.5e9 bytes is two bits a pair.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{std::uint64_t{1} << 30, std::uint64_t{1} << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    Item a, b;
    a.n = b.n = 100000;
    for (int k = 0; k < a.n; ++k) a.values.push_back(k), b.values.push_back(k + 0.5);
    Given g;
    const Result r = distance(POINTPROTO_METRIC_VP, a, b, 1, g);
    // All four conditions count: the status, its reason, the bytes asked for, and a distance still
    // at -1, which shows that nothing was written.
    const bool refused = r.status == POINTPROTO_OUT_OF_MEMORY && r.refusal.reason == POINTPROTO_REASON_OUT_OF_MEMORY &&
                         r.refusal.value >= 2.5e9 && r.dist == -1;
    // _exit leaves without running the parent's exit handlers or flushing its copied output
    // buffers a second time. Code 0 means refused as expected, 1 any other answer, and 2 that the
    // limit could not be set.
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal, such as the abort after an uncaught bad_alloc, has no exit code and
  // fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Small integer trains full of ties: the checked distances and matchings
// are the routines' own (vp: vpAlg's; msu: msuDist's value, below its cap),
// and the checked msu matching costs what the distance says.
TEST(CheckedDistance, TrainsGiveTheRoutinesBits) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    Flat c = randomCollection(rng, 2, 1, 9, 12, true);
    const Item& a = c.items[0];
    const Item& b = c.items[1];
    // Whole times and costs in steps of 0.5 make each product and sum exact in binary, so results
    // can be compared by equality even where many matchings tie.
    const double shift = std::uniform_int_distribution<int>(0, 3)(rng) * 0.5;
    const double ins = std::uniform_int_distribution<int>(0, 4)(rng) * 0.5;
    const double del = std::uniform_int_distribution<int>(0, 4)(rng) * 0.5;
    Given vp;
    vp.with(POINTPROTO_SETTING_SHIFT_COST, {shift})
        .with(POINTPROTO_SETTING_INSERT_COST, {ins})
        .with(POINTPROTO_SETTING_DELETE_COST, {del});
    const Result r = distance(POINTPROTO_METRIC_VP, a, b, 1, vp);
    ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
    // One element more than needed keeps data() usable when a train is empty. The resize further
    // down drops it again before the matchings are compared.
    std::vector<std::int32_t> m1(a.n + 1), m2(b.n + 1);
    double raw = 0;
    vpAlg(a.values.data(), b.values.data(), &a.n, &b.n, &shift, &ins, &del, m1.data(), m2.data(), &raw);
    EXPECT_TRUE(sameBits(r.dist, raw)) << show(a) << " " << show(b);
    m1.resize(a.n), m2.resize(b.n);
    EXPECT_EQ(r.match1, m1);
    EXPECT_EQ(r.match2, m2);

    Given msu;
    msu.with(POINTPROTO_SETTING_SHIFT_COST, {shift}).with(POINTPROTO_SETTING_UNMATCHED_COST, {ins});
    const Result s = distance(POINTPROTO_METRIC_MSU, a, b, 1, msu);
    ASSERT_EQ(s.status, POINTPROTO_OK) << s.refusal.text;
    double rawMsu = 0;
    msuDist(&a.n, &b.n, a.values.data(), b.values.data(), &ins, &shift, &rawMsu);
    EXPECT_TRUE(sameBits(s.dist, rawMsu)) << show(a) << " " << show(b);
    // Recomputes the cost from the returned matching alone. Unmatched times of both trains pay the
    // same cost, ins, so one counter serves both. This catches a matching that does not belong to
    // the distance, which a comparison of the distances alone would miss.
    double cost = 0;
    int unmatched = 0;
    for (std::int32_t i = 0; i < a.n; ++i)
      if (s.match1[i] < 0) ++unmatched;
      else cost += std::fabs(a.values[i] - b.values[s.match1[i]]) * shift;
    for (std::int32_t j = 0; j < b.n; ++j) unmatched += s.match2[j] < 0;
    EXPECT_EQ(cost + unmatched * ins, s.dist) << "integer halves: the sums are exact";
  }
}

// Patterns: the matching is stdist's own (and the optimal one's), the
// distance the direct sum of it.
TEST(CheckedDistance, PatternsKeepTheRoutinesMatchings) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    Flat c = randomCollection(rng, 2, 2, 8, 5, false);
    Item a = c.items[0], b = c.items[1];
    // The insert cost runs over 0.5, 1.5, 2.5, 3.5 and 4.5 against a fixed 1.5 for deletion, so in
    // most rounds exchanging the two would change the result.
    const double ins = 0.5 + std::uniform_int_distribution<int>(0, 4)(rng), del = 1.5;
    const std::int32_t depth = std::uniform_int_distribution<int>(0, 3)(rng);
    const std::int32_t greedy = round % 2;
    Given g;
    g.with(POINTPROTO_SETTING_INSERT_COST, {ins})
        .with(POINTPROTO_SETTING_DELETE_COST, {del})
        .with(POINTPROTO_SETTING_SEARCH_DEPTH, {static_cast<double>(depth)})
        .with(POINTPROTO_SETTING_GREEDY_ONLY, {static_cast<double>(greedy)});
    const Result r = distance(POINTPROTO_METRIC_STDIST, a, b, 2, g);
    ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
    std::vector<std::int32_t> m1(a.n + 1), m2(b.n + 1);
    const std::int32_t nDims = 2, reserved = 0;
    // stdist has no defaults and needs each parameter. Unit weights, kind 1 and power 1 give the
    // plain Euclidean distance, the only one euclideanDirectSum computes.
    const double weights[] = {1, 1}, tolerance = 0, power = 1;
    const std::int32_t kinds[] = {1, 1};
    double raw = 0;
    stdist(a.values.data(), b.values.data(), &a.n, &b.n, &nDims, weights, &ins, &del, &tolerance, m1.data(), m2.data(),
           &depth, &raw, &reserved, kinds, &power, &greedy);
    m1.resize(a.n), m2.resize(b.n);
    EXPECT_EQ(r.match1, m1);
    EXPECT_EQ(r.match2, m2);
    // The distance must have the bits of the direct sum over the routine's matching, while the
    // routine's own value is only expected to be near. The 1 in the tolerance keeps it from
    // shrinking to zero when the distance does.
    EXPECT_TRUE(sameBits(r.dist, euclideanDirectSum(a, b, 2, m1, m2, ins, del)));
    EXPECT_NEAR(r.dist, raw, 1e-9 * (1 + std::fabs(raw)));
    EXPECT_GE(r.dist, 0.0);
  }
}

TEST(CheckedDistance, UnsortedTrainsAreSortedAndTheirMatchingsMappedBack) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    Flat c = randomCollection(rng, 2, 1, 8, 10, false);
    Item a = c.items[0], b = c.items[1];
    Item sa = a, sb = b;
    std::sort(sa.values.begin(), sa.values.end());
    std::sort(sb.values.begin(), sb.values.end());
    for (std::int32_t metric : {POINTPROTO_METRIC_VP, POINTPROTO_METRIC_MSU}) {
      Given g;
      g.with(POINTPROTO_SETTING_SHIFT_COST, {0.5});
      const Result sorted = distance(metric, sa, sb, 1, g);
      const Result given = distance(metric, a, b, 1, g);
      ASSERT_EQ(given.status, POINTPROTO_OK) << given.refusal.text;
      EXPECT_TRUE(sameBits(sorted.dist, given.dist));
      // The same pairs of times, at the caller's positions.
      std::vector<std::pair<double, double>> pairsSorted, pairsGiven;
      for (std::int32_t i = 0; i < a.n; ++i) {
        if (sorted.match1[i] >= 0) pairsSorted.push_back({sa.values[i], sb.values[sorted.match1[i]]});
        if (given.match1[i] >= 0) {
          pairsGiven.push_back({a.values[i], b.values[given.match1[i]]});
          EXPECT_EQ(given.match2[given.match1[i]], i) << "the two matchings agree";
        }
      }
      std::sort(pairsSorted.begin(), pairsSorted.end());
      std::sort(pairsGiven.begin(), pairsGiven.end());
      EXPECT_EQ(pairsSorted, pairsGiven);
    }
  }
}

// Every entry of a checked matrix is pointproto_distance's distance of that
// pair, bit for bit, trains unsorted included, on one thread and several.
TEST(CheckedMatrix, EntriesAreTheCheckedDistances) {
  std::mt19937 rng(23);
  for (std::int32_t metric :
       {POINTPROTO_METRIC_VP, POINTPROTO_METRIC_MSU, POINTPROTO_METRIC_STDIST, POINTPROTO_METRIC_OPTIMAL}) {
    // Relies on the train metrics VP and MSU having the lowest ids of the four tested here.
    const bool trains = metric <= POINTPROTO_METRIC_MSU;
    const std::int32_t nDims = trains ? 1 : 2;
    Flat c = randomCollection(rng, 9, nDims, 8, 6, false);
    Given g;
    g.with(POINTPROTO_SETTING_INSERT_COST, {trains ? 1.5 : 1e17});
    // msu has one unmatched cost in place of the insert cost, so its settings are built anew. This
    // has to happen before g.view() is taken below.
    if (metric == POINTPROTO_METRIC_MSU) g = Given().with(POINTPROTO_SETTING_UNMATCHED_COST, {1.5});
    const pointproto_collection view = c.view();
    const pointproto_settings s = g.view();
    const std::size_t count = c.items.size();
    for (std::int32_t threads : {1, 4}) {
      // Nine items give 36 pairs and a block of 81. The fill of -1 makes an entry that was never
      // written fail its comparison.
      std::vector<double> out(count * (count - 1) / 2, -1), block(count * count, -1);
      pointproto_run run{threads, nullptr, nullptr};
      pointproto_refusal refusal;
      ASSERT_EQ(pointproto_pairwise(metric, &view, &s, &run, out.data(), static_cast<std::int64_t>(out.size()),
                                    &refusal),
                POINTPROTO_OK)
          << refusal.text;
      ASSERT_EQ(pointproto_cross(metric, &view, &view, 0, static_cast<std::int64_t>(count), &s, &run, block.data(),
                                 static_cast<std::int64_t>(block.size()), &refusal),
                POINTPROTO_OK)
          << refusal.text;
      // Walks the pairs row by row in the order the pairwise output uses: (0,1) to (0,8) are
      // entries 0 to 7, and (1,2) is entry 8. It may advance only where j > i.
      std::size_t e = 0;
      for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = 0; j < count; ++j) {
          // Computed for both orders of a pair, because insert and delete costs can differ and the
          // distance from i to j need not be that from j to i. The pairwise output holds only the
          // order i < j.
          const Result r = distance(metric, c.items[i], c.items[j], nDims, g);
          ASSERT_EQ(r.status, POINTPROTO_OK);
          EXPECT_TRUE(sameBits(block[i * count + j], r.dist)) << metric << " " << i << " " << j;
          if (j > i) {
            EXPECT_TRUE(sameBits(out[e++], r.dist)) << metric << " " << i << " " << j;
          }
          if (i == j) {
            EXPECT_TRUE(sameBits(block[i * count + j], 0.0));
          }
        }
    }
  }
}

}  // namespace
}  // namespace pointproto::testing
