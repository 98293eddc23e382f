#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "failing_allocation.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

using trains::kMatched;
using trains::kNeverMatched;
using trains::kUndecided;

struct MsuCase {
  const char* name;
  Train first, second;
  double shiftCost, unmatchedCost;
  double dist;
};

TEST(MsuDist, WorkedCasesAndSmallTrains) {
  const MsuCase cases[] = {
      {"no first times", {}, {1, 2, 3}, 7, 2, 6},
      {"both empty", {}, {}, 1, 2, 0},
      {"one time, nothing else", {4}, {}, 1, 2.5, 2.5},
      {"one time, close neighbour", {5}, {4.5, 9}, 1, 1, 1.5},
      {"one time, too far", {0}, {3}, 1, 1, 2},
      {"one time, pair cost equal to the threshold is not taken", {0}, {2}, 1, 1, 2},
      {"one time: least cost over every time, not only the nearest scan", {5}, {0, 9, 5.25}, 1, 1, 2.25},
      {"two times, nothing in the second", {1, 2}, {}, 1, 3, 6},
      {"one time in the second", {0, 4, 9}, {4.5}, 1, 1, 2.5},
      {"one time in the second, too far", {0, 9}, {4.5}, 1, 1, 3},
      {"two mutual pairs", {0, 10}, {0.5, 10.25}, 1, 1, 0.75},
      {"nothing matches", {0, 10}, {5, 15}, 1, 1, 4},
      {"shift cost scales the pairs", {0, 10}, {0.5, 10.25}, 4, 1, 3},
      {"undecided times settled by the search", {0, 1, 2}, {0.5, 1.5}, 1, 1, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trains::ppdist093004(c.first, c.second, c.shiftCost, c.unmatchedCost), c.dist) << c.name;
    EXPECT_EQ(trains::msuDist(c.first, c.second, c.unmatchedCost, c.shiftCost), c.dist) << c.name;
  }
}

TEST(MsuDist, PairCostsAreAddedInOrderAfterTheCount) {
  // Every pair is mutual and cheap: the result is the count of unmatched
  // times times B plus the pair costs summed from 0 in train order.
  const Train a{0, 10, 20, 30}, b{0.1, 10.2, 20.3, 99};
  const double A = 0.7, B = 1.1;
  double sum = 0.0;
  for (int r = 0; r < 3; ++r) sum += std::fabs(a[static_cast<std::size_t>(r)] - b[static_cast<std::size_t>(r)]) * A;
  const double expected = static_cast<double>(2) * B + sum;
  EXPECT_EQ(trains::ppdist093004(a, b, A, B), expected);
}

TEST(MsuDist, NeverExceedsTheCap) {
  // Ten unmatched times of cost 2e7 would cost 2e8.
  const Train a{0, 1e9, 2e9, 3e9, 4e9}, b{5e8, 1.5e9, 2.5e9, 3.5e9, 4.5e9};
  EXPECT_EQ(trains::ppdist093004(a, b, 1, 2e7), 99999999.9);
  // The small-train cases have no cap.
  EXPECT_EQ(trains::ppdist093004(Train{0}, b, 1, 2e7), 1.2e8);
}

struct StatusCase {
  const char* name;
  Train first, second;
  double shiftCost, unmatchedCost;
  std::vector<std::int32_t> nearest1, nearest2, status;
  std::size_t mutualPairs;
};

TEST(MsuDist, NearestNeighboursAndStatusCodes) {
  const StatusCase cases[] = {
      // 5 lies halfway between 4 and 6: the later one is its nearest.
      {"equal distance: the later index wins",
       {5, 20},
       {4, 6},
       1,
       1,
       {1, 1},
       {0, 0},
       {kMatched, kNeverMatched, kUndecided, kMatched},
       1},
      {"pair cost equal to the threshold stays undecided",
       {0, 10},
       {2, 30},
       1,
       1,
       {0, 0},
       {0, 1},
       {kUndecided, kNeverMatched, kUndecided, kNeverMatched},
       0},
      // (the second train is out of order here only to show where the scan stops)
      {"scan stops at the first increase",
       {0, 10},
       {3, 8, 1},
       1,
       10,
       {0, 1},
       {0, 1, 0},
       {kMatched, kMatched, kMatched, kMatched, kUndecided},
       2},
  };
  for (const auto& c : cases) {
    const trains::MsuClassification r = trains::msuClassify(c.first, c.second, c.shiftCost, c.unmatchedCost);
    EXPECT_EQ(std::vector<std::int32_t>(r.nearest1.begin(), r.nearest1.end()), c.nearest1) << c.name;
    EXPECT_EQ(std::vector<std::int32_t>(r.nearest2.begin(), r.nearest2.end()), c.nearest2) << c.name;
    EXPECT_EQ(std::vector<std::int32_t>(r.status.begin(), r.status.end()), c.status) << c.name;
    EXPECT_EQ(r.mutualPairs, c.mutualPairs) << c.name;
  }
}

// On sorted trains the distance equals the edit distance with both unmatched
// costs equal to unmatchedCost; with small integer times and dyadic costs
// every sum is exact, so the two agree to the bit.
TEST(MsuDist, EqualsTheEditDistanceOnSortedTrains) {
  std::mt19937 rng(3141);
  std::uniform_int_distribution<int> size(0, 7), pick(0, 4);
  const double costs[] = {0.25, 0.5, 1, 1.5, 3};
  for (int trial = 0; trial < 3000; ++trial) {
    const Train a = randomTrain(rng, static_cast<std::size_t>(size(rng)), 8, true);
    const Train b = randomTrain(rng, static_cast<std::size_t>(size(rng)), 8, true);
    const double A = costs[pick(rng)], B = costs[pick(rng)];
    const double vp = runVpAlg(a, b, {A, B, B}).dist;
    ASSERT_EQ(trains::ppdist093004(a, b, A, B), vp)
        << show(a) << ' ' << show(b) << " shift " << A << " unmatched " << B;
  }
}

TEST(MsuDist, AgreesWithTheEditDistanceUpToRoundingOnRealTimes) {
  std::mt19937 rng(271);
  std::uniform_real_distribution<double> time(0, 20);
  for (int trial = 0; trial < 500; ++trial) {
    Train a(rng() % 9), b(rng() % 9);
    for (double& t : a) t = time(rng);
    for (double& t : b) t = time(rng);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const double A = 0.9, B = 1.7;
    const double vp = runVpAlg(a, b, {A, B, B}).dist;
    EXPECT_NEAR(trains::ppdist093004(a, b, A, B), vp, 1e-12 * vp) << show(a) << ' ' << show(b);
  }
}

// Trains of 600 and 700 times, well beyond a fixed capacity of 1000 entries
// for both together: the second is the first with small jitter plus 100
// isolated times, five of which lie close enough to a time of the first
// train to stay undecided.
TEST(MsuDist, LongTrainsAgreeWithTheEditDistance) {
  std::mt19937 rng(600700);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3), offset(0, 2);
  Train a, b;
  for (int i = 0; i < 600; ++i) a.push_back(10.0 * i + offset(rng));
  for (double t : a) b.push_back(t + jitter(rng));
  for (int k = 0; k < 100; ++k) {
    const double base = a[static_cast<std::size_t>(6 * k + 2)];
    b.push_back(k < 5 ? base + 1.6 : base + 5.0);
  }
  std::sort(b.begin(), b.end());
  const double A = 1, B = 1;
  const trains::MsuClassification c = trains::msuClassify(a, b, A, B);
  const auto undecided = std::count(c.status.begin(), c.status.end(), kUndecided);
  EXPECT_GT(undecided, 0);
  EXPECT_LE(undecided, 12);
  const double vp = runVpAlg(a, b, {A, B, B}).dist;
  EXPECT_NEAR(trains::ppdist093004(a, b, A, B), vp, 1e-12 * vp);
}

TEST(MsuDist, WorkingMemoryThatCannotBeHadThrows) {
  const Train a{1, 2, 3}, b{1, 2};
  FailingAllocations none(0);
  EXPECT_THROW(trains::ppdist093004(a, b, 1, 1), std::bad_alloc);
}

}  // namespace
}  // namespace pointproto::testing
