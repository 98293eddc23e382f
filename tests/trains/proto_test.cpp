/*
 * Runs the two prototype builders, vpProto and msuProto, on labelled collections of times and
 * checks the prototype and objective they return by exact comparison. One table of small worked
 * cases serves both builders. Random collections then go through checkObjective, which rebuilds
 * the weighted sum from the returned prototype and the matching distance function, so the
 * objective is confirmed without repeating the search. The remaining tests compare a negative
 * candGap with zero and let working memory run out one allocation later on each attempt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "failing_allocation.h"
#include "trains/sort_this.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

using trains::ProtoSettings;

// Puts every time into train 1: labels are 1-based, and 0 is left for times outside every train.
// The label count is read from c.points because times has already been moved from.
Collection oneTrain(std::vector<double> times, double weight) {
  Collection c;
  c.points = std::move(times);
  c.labels.assign(c.points.size(), 1);
  c.nPatterns = 1;
  c.weights = {weight};
  return c;
}

// proto is compared in the order the builder returns it, and objective must match exactly. The
// costs, weights and times that enter an objective are exact binary fractions, so no tolerance is
// needed.
struct ProtoCase {
  const char* name;
  Collection collection;
  ProtoSettings settings;  // maxProto, shift, insert, delete, tolerance, candGap
  std::vector<double> proto;
  std::int32_t nProto;
  double objective;
};

// Both builders share these expectations although they price unmatched prototype times
// differently: insertCost equals deleteCost in each case except the one with an empty train, and
// there both charge deleteCost per prototype time. For the tolerance cases, each added time lowers
// the objective by 1 (2, then 1, then 0), so a tolerance of 1 blocks the first step and 0.5 lets
// both through.
std::vector<ProtoCase> workedCases() {
  Collection emptyTrain = oneTrain({1, 2}, 1);
  emptyTrain.nPatterns = 2;
  emptyTrain.weights = {1, 1};
  Collection noPatterns = oneTrain({1, 2}, 1);
  noPatterns.nPatterns = 0;
  noPatterns.weights = {};
  // Weight 3.5 sits between two outcomes. A prototype of one matching time leaves two times
  // unmatched and costs 2 * 3.5 = 7. With three points that is not accepted and the result stays
  // empty at 10.5; the fourth point, though in no train, is enough for 7 to be accepted, and the
  // search goes on to 0.
  Collection unlabelled = oneTrain({0, 5, 10, 100}, 3.5);
  unlabelled.labels[3] = 0;  // counts in nPoints and is a candidate, in no train
  return {
      {"two times", oneTrain({1, 2}, 1), {5, 1, 1, 1, 0, 0.1}, {1, 2}, 2, 0},
      {"maxProto 0", oneTrain({1, 2}, 1), {0, 1, 1, 1, 0, 0.1}, {}, 0, 2},
      {"negative maxProto", oneTrain({1, 2}, 1), {-3, 1, 1, 1, 0, 0.1}, {}, 0, 2},
      {"no patterns", noPatterns, {5, 1, 1, 1, 0, 0.1}, {}, 0, 0},
      {"no candidate below the start value", oneTrain({0, 5, 10}, 10), {5, 1, 1, 1, 0, 0.1}, {}, 0, 30},
      {"just below the start value", oneTrain({0, 5, 10}, 3.5), {5, 1, 1, 1, 0, 0.1}, {}, 0, 10.5},
      {"an unlabelled time raises the start value", unlabelled, {5, 1, 1, 1, 0, 0.1}, {0, 5, 10}, 3, 0},
      {"times within candGap are no candidates",
       oneTrain({0, 0.25, 0.25, 0.25}, 1),
       {6, 1, 1, 1, 0, 0.5},
       {0, 0, 0, 0},
       4,
       0.75},
      {"a time enters twice", oneTrain({5, 5}, 1), {5, 1, 1, 1, 0, 0.1}, {5, 5}, 2, 0},
      {"train longer than maxProto", oneTrain({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1), {1, 1, 1, 1, 0, 0.1}, {1}, 1, 9},
      {"negative candGap", oneTrain({1, 2}, 1), {5, 1, 1, 1, 0, -1}, {1, 2}, 2, 0},
      {"empty train costs deleteCost per prototype time", emptyTrain, {5, 1, 1, 0.25, 0, 0.1}, {1, 2}, 2, 0.5},
      {"improvement not above tolerance", oneTrain({1, 2}, 1), {5, 1, 1, 1, 1, 0.1}, {}, 0, 2},
      {"improvement above tolerance", oneTrain({1, 2}, 1), {5, 1, 1, 1, 0.5, 0.1}, {1, 2}, 2, 0},
  };
}

TEST(VpProto, WorkedCases) {
  for (const auto& c : workedCases()) {
    const ProtoOutcome r = runProto(trains::vpProto, c.collection, c.settings);
    EXPECT_EQ(r.result.nProto, c.nProto) << c.name;
    EXPECT_EQ(r.proto, c.proto) << c.name;
    EXPECT_EQ(r.result.objective, c.objective) << c.name;
  }
}

TEST(MsuProto, WorkedCases) {
  for (const auto& c : workedCases()) {
    const ProtoOutcome r = runProto(trains::msuProto, c.collection, c.settings);
    EXPECT_EQ(r.result.nProto, c.nProto) << c.name;
    EXPECT_EQ(r.proto, c.proto) << c.name;
    EXPECT_EQ(r.result.objective, c.objective) << c.name;
  }
}

TEST(MsuProto, PricesUnmatchedPrototypeTimesWithInsertCost) {
  // Trains {0} and {5}, deleteCost 0.25 below insertCost 1. Under the edit
  // distance a prototype time left unmatched costs 0.25, so both times join;
  // msuProto prices it with insertCost, and no first time pays off.
  Collection c = oneTrain({0, 5}, 1);
  // Each time gets a train of its own, so the empty prototype costs 1 + 1 = 2.
  c.labels = {1, 2};
  c.nPatterns = 2;
  c.weights = {1, 1};
  const ProtoSettings s{5, 1, 1, 0.25, 0, 0.1};
  const ProtoOutcome vp = runProto(trains::vpProto, c, s);
  EXPECT_EQ(vp.proto, (std::vector<double>{0, 5}));
  // With {0} alone the total is 0 + (0.25 + 1) = 1.25, already below 2. With both times, each
  // train matches one and leaves the other over: 0.25 + 0.25 = 0.5.
  EXPECT_EQ(vp.result.objective, 0.5);
  const ProtoOutcome msu = runProto(trains::msuProto, c, s);
  // {0} costs nothing against the first train but 1 + 1 = 2 against the second, which only equals
  // the empty prototype's 2.
  EXPECT_EQ(msu.result.nProto, 0);
  EXPECT_EQ(msu.result.objective, 2);
}

// A random collection full of ties: small integer times, a few trains, a
// time now and then outside every train.
Collection randomCollection(std::mt19937& rng, int maxTimes, int range) {
  std::uniform_int_distribution<int> patterns(0, 4), count(0, maxTimes), time(0, range), stray(0, 12);
  Collection c;
  c.nPatterns = static_cast<std::size_t>(patterns(rng));
  const double weights[] = {0.5, 1, 1, 2};
  for (std::size_t p = 0; p < c.nPatterns; ++p) c.weights.push_back(weights[rng() % 4]);
  const int n = count(rng);
  for (int k = 0; k < n; ++k) {
    c.points.push_back(time(rng));
    // The test for zero patterns must come first, since the remainder by nPatterns would otherwise
    // divide by zero. With patterns present, about one time in thirteen gets label 0.
    const int label = c.nPatterns == 0 || stray(rng) == 0 ? 0 : 1 + static_cast<int>(rng() % c.nPatterns);
    c.labels.push_back(label);
  }
  return c;
}

// Costs, tolerances and gaps are multiples of 0.25, which together with integer times and dyadic
// weights keeps the sums exact. Repeated entries make the values 1 and 0 more frequent, and
// maxProto runs from 0 to 6, so the empty prototype is covered as well.
ProtoSettings randomSettings(std::mt19937& rng) {
  const double costs[] = {0.5, 1, 1, 2};
  const double tolerances[] = {0, 0, 0.25, 1};
  const double gaps[] = {0, 0, 0.5, 1.5};
  ProtoSettings s;
  s.maxProto = static_cast<std::int32_t>(rng() % 7);
  s.shiftCost = costs[rng() % 4];
  s.insertCost = costs[rng() % 4];
  s.deleteCost = costs[rng() % 4];
  s.tolerance = tolerances[rng() % 4];
  s.candGap = gaps[rng() % 4];
  return s;
}

// The objective is the weighted sum of the distances of the sorted returned
// prototype to every train, and each prototype time is one of the points.
template <class Builder, class Distance>
void checkObjective(Builder build, Distance distance, std::uint32_t seed) {
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 1500; ++trial) {
    const Collection c = randomCollection(rng, 12, 8);
    const ProtoSettings s = randomSettings(rng);
    const ProtoOutcome r = runProto(build, c, s);
    const std::string where = c.describe() + "\n " + describe(s);
    ASSERT_LE(r.result.nProto, std::max(s.maxProto, 0)) << where;
    for (double t : r.proto) EXPECT_NE(std::find(c.points.begin(), c.points.end(), t), c.points.end()) << where;
    // The builder's output order is not relied on: a sorted copy goes to the distance function,
    // and each train is sorted the same way below.
    std::vector<double> sortedProto = r.proto;
    trains::sortThis(sortedProto);
    double sum = 0.0;
    for (std::size_t p = 0; p < c.nPatterns; ++p) {
      std::vector<double> train;
      for (std::size_t k = 0; k < c.points.size(); ++k)
        if (c.labels[k] == static_cast<std::int32_t>(p + 1)) train.push_back(c.points[k]);
      trains::sortThis(train);
      // Without a prototype each time of a train is unmatched and costs insertCost. For example, 3
      // times at 0.5 with weight 2 add 3.
      if (r.result.nProto == 0) {
        sum += (static_cast<double>(train.size()) * s.insertCost) * c.weights[p];
        continue;
      }
      // An empty train cannot be left to the distance function: msuDist is given insertCost as its
      // only unmatched cost, while the builders charge deleteCost for each prototype time here.
      const double d = train.empty() ? static_cast<double>(sortedProto.size()) * s.deleteCost
                                     : distance(sortedProto, train, s);
      sum += d * c.weights[p];
    }
    EXPECT_EQ(r.result.objective, sum) << where;
  }
}

TEST(VpProto, ObjectiveIsTheWeightedSumOfTheReturnedPrototype) {
  checkObjective(
      trains::vpProto,
      [](const Train& proto, const Train& train, const ProtoSettings& s) {
        // The prototype is the first train, so deleteCost prices its unmatched times and
        // insertCost those of the data train.
        return runVpAlg(proto, train, {s.shiftCost, s.insertCost, s.deleteCost}).dist;
      },
      17);
}

TEST(MsuProto, ObjectiveIsTheWeightedSumOfTheReturnedPrototype) {
  checkObjective(
      trains::msuProto,
      [](const Train& proto, const Train& train, const ProtoSettings& s) {
        // msuDist takes the unmatched cost before the shift cost, the reverse of ppdist093004.
        // Swapping the two would still compile.
        return trains::msuDist(proto, train, s.insertCost, s.shiftCost);
      },
      18);
}

// With a negative candGap every time is a candidate and the first one twice:
// copies of a time never beat the first of them, so under a tolerance >= 0
// the result is the one of candGap 0.
TEST(VpProto, NegativeCandGapActsAsZero) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 1000; ++trial) {
    const Collection c = randomCollection(rng, 10, 6);
    ProtoSettings s = randomSettings(rng);
    // Overrides the random gap, so both runs of a trial differ in candGap alone.
    s.candGap = 0;
    for (auto build : {trains::vpProto, trains::msuProto}) {
      const ProtoOutcome zero = runProto(build, c, s);
      ProtoSettings negative = s;
      negative.candGap = -0.5;
      const ProtoOutcome r = runProto(build, c, negative);
      EXPECT_EQ(r.proto, zero.proto) << c.describe() << "\n " << describe(s);
      EXPECT_EQ(r.result.objective, zero.result.objective) << c.describe() << "\n " << describe(s);
    }
  }
}

// Every allocation in turn refused: the builders either finish with the
// usual result or report std::bad_alloc, and never write out of bounds.
TEST(VpProto, RefusedWorkingMemoryIsReported) {
  const Collection c = oneTrain({3, 1, 2, 7, 1.5}, 1);
  const ProtoSettings s{4, 1, 1, 1, 0, 0.1};
  for (auto build : {trains::vpProto, trains::msuProto}) {
    const ProtoOutcome expected = runProto(build, c, s);
    // Guards the input itself: the search must place more than one time, or the loop below would
    // exercise only its first step.
    ASSERT_GT(expected.result.nProto, 1);
    bool finished = false;
    // Each attempt allows one more request than the last, so the refusal moves through the
    // builder's allocations in turn until a run completes. The upper bound keeps a builder that
    // never completes from looping forever.
    for (long allowed = 0; !finished && allowed < 100000; ++allowed) {
      std::vector<double> out(4, -1);
      try {
        // Only the non-throwing forms of operator new spend this budget, so vectors and the checks
        // below still get memory. Leaving the try block, by exception or not, destroys the limit
        // and lifts the restriction before the next attempt.
        FailingAllocations limit(allowed);
        const trains::ProtoResult r = build(c.view(), s, out);
        finished = true;
        EXPECT_EQ(r.nProto, expected.result.nProto);
        EXPECT_EQ(r.objective, expected.result.objective);
      } catch (const std::bad_alloc&) {
      }
    }
    EXPECT_TRUE(finished);
  }
}

}  // namespace
}  // namespace pointproto::testing
