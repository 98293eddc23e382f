// The vector kernels of the edit distance against the plain full-table
// version, under every instruction set this CPU can run (the portable one
// included, as on a CPU without AVX2 or AVX-512): distance, matching
// vectors and the distances of many pairs must agree to the bit.
#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "trains/vp_many.h"
#include "trains/vp_wavefront.h"
#include "trains_reference.h"
#include "trains_support.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

namespace ref = pointproto::reference::trains;
using trains::VpCosts;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

template <class Body>
void forEachTarget(Body body) {
  testing::forEachTarget(trains::wavefront::targetName, body);
}

// Times full of ties: small integers and halves, runs of equal times, and
// (when `unusual`) now and then a NaN or an infinity.
Train tiedTrain(std::mt19937& rng, std::size_t n, bool sorted, bool unusual) {
  Train t(n);
  for (double& x : t) {
    const unsigned kind = rng() % 20;
    if (unusual && kind == 0) x = rng() % 2 ? kNaN : -kNaN;
    else if (unusual && kind == 1) x = rng() % 2 ? kInf : -kInf;
    else x = static_cast<double>(rng() % 7) * (kind < 6 ? 0.5 : 1.0);
  }
  if (sorted) ref::sortThis(t);  // the library's order: NaN last
  return t;
}

// Sizes that cross the strip heights (8, 16 and 32 rows) and the pair
// groups (2, 4 and 8 lanes, 8 rows) of the targets.
std::size_t tiedSize(std::mt19937& rng) {
  static const std::size_t edges[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65};
  return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : rng() % 40;
}

VpCosts tiedCosts(std::mt19937& rng, int trial) {
  static const double usual[] = {0, 0.5, 1, 1, 2, 3, 0.3, -0.0};
  auto pick = [&] { return usual[rng() % std::size(usual)]; };
  VpCosts k{pick(), pick(), pick()};
  if (trial % 13 == 0) k.shiftCost = -1.5;  // negative costs: finite, so still the wavefront
  if (trial % 17 == 0) k.deleteCost = -0.5;
  if (trial % 97 == 0) k.insertCost = kInf;  // non-finite: the row-by-row form
  if (trial % 89 == 0) k.shiftCost = kNaN;
  return k;
}

std::string describe(const Train& a, const Train& b, const VpCosts& k) {
  return show(a) + " " + show(b) + " shift " + std::to_string(k.shiftCost) + " ins " + std::to_string(k.insertCost) +
         " del " + std::to_string(k.deleteCost);
}

TEST(VpWavefront, AlignmentAndDistanceEqualThePlainTablesOnEveryTarget) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(31337);
    for (int trial = 0; trial < 2500; ++trial) {
      const bool unusual = trial % 5 == 0;
      const Train a = tiedTrain(rng, tiedSize(rng), trial % 3 != 0, unusual);
      const Train b = tiedTrain(rng, tiedSize(rng), trial % 3 != 0, unusual);
      const VpCosts k = tiedCosts(rng, trial);
      const std::string where = target + ": " + describe(a, b, k);
      Alignment plain;
      plain.match1.assign(a.size(), 99);
      plain.match2.assign(b.size(), 99);
      plain.dist = ref::vpAlg(a, b, k, plain.match1, plain.match2);
      const Alignment fast = runVpAlg(a, b, k);
      ASSERT_EQ(bits(fast.dist), bits(plain.dist)) << where;
      ASSERT_EQ(fast.match1, plain.match1) << where;
      ASSERT_EQ(fast.match2, plain.match2) << where;
      ASSERT_EQ(bits(trains::vpDistance(a, b, k)), bits(plain.dist)) << where;
      // The kernels themselves, also on the small tables that vpAlg leaves
      // to the row-by-row form.
      if (a.empty() || b.empty() || !trains::wavefront::takes(k)) continue;
      Alignment wave;
      wave.match1.assign(a.size(), 99);
      wave.match2.assign(b.size(), 99);
      wave.dist = trains::wavefront::align(a, b, k, wave.match1, wave.match2);
      ASSERT_EQ(bits(wave.dist), bits(plain.dist)) << where;
      ASSERT_EQ(wave.match1, plain.match1) << where;
      ASSERT_EQ(wave.match2, plain.match2) << where;
      ASSERT_EQ(bits(trains::wavefront::distance(a, b, k)), bits(plain.dist)) << where;
    }
  });
}

TEST(VpWavefront, LongerTrainsEqualTheRowByRowForm) {
  // A few hundred times, real-valued and tied, so that many strips and
  // long anti-diagonals are swept; the row-by-row form is checked against
  // the plain tables above.
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(77);
    std::exponential_distribution<double> gap(1.0);
    for (int trial = 0; trial < 12; ++trial) {
      const std::size_t n1 = 150 + rng() % 200, n2 = 150 + rng() % 200;
      Train a(n1), b(n2);
      double t = 0;
      for (double& x : a) x = trial % 2 ? std::round(t += gap(rng)) : (t += gap(rng));
      t = 0;
      for (double& x : b) x = trial % 2 ? std::round(t += gap(rng)) : (t += gap(rng));
      const VpCosts k{trial % 3 ? 1.0 : 0.25, 1.0, trial % 4 ? 1.0 : 2.0};
      std::vector<std::int32_t> m1(n1), m2(n2), r1(n1), r2(n2);
      const double rows = trains::vpAlgByRows(a, b, k, r1, r2);
      const double fast = trains::vpAlg(a, b, k, m1, m2);
      ASSERT_EQ(bits(fast), bits(rows)) << target << " trial " << trial;
      ASSERT_EQ(m1, r1) << target << " trial " << trial;
      ASSERT_EQ(m2, r2) << target << " trial " << trial;
      ASSERT_EQ(bits(trains::vpDistance(a, b, k)), bits(rows)) << target << " trial " << trial;
    }
  });
}

TEST(VpWavefront, ManyPairsEqualOnePairAtATime) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(4242);
    for (int trial = 0; trial < 300; ++trial) {
      const std::size_t count = rng() % 19;
      const bool unusual = trial % 4 == 0;
      std::vector<Train> first(count), second(count);
      for (std::size_t p = 0; p < count; ++p) {
        first[p] = tiedTrain(rng, tiedSize(rng), trial % 3 != 0, unusual);
        second[p] = tiedTrain(rng, tiedSize(rng), trial % 3 != 0, unusual);
      }
      // Now and then one train shared by every pair, as in a row of a matrix.
      if (trial % 7 == 0)
        for (std::size_t p = 1; p < count; ++p) first[p] = first[0];
      const VpCosts k = tiedCosts(rng, trial);
      std::vector<std::span<const double>> f(first.begin(), first.end()), s(second.begin(), second.end());
      std::vector<double> out(count, -7.0);
      trains::vpDistanceMany(f, s, k, out);
      for (std::size_t p = 0; p < count; ++p) {
        std::vector<std::int32_t> m1(first[p].size()), m2(second[p].size());
        const double plain = ref::vpAlg(first[p], second[p], k, m1, m2);
        ASSERT_EQ(bits(out[p]), bits(plain))
            << target << " pair " << p << " of " << count << ": " << describe(first[p], second[p], k);
      }
    }
  });
}

TEST(VpWavefront, WorkingMemoryThatCannotBeHadThrowsAndWritesNothing) {
  // Tables large enough for the kernels; each of their allocations refused
  // in turn: the matching vectors and the distances keep their contents.
  const Train a(40, 1.0), b(30, 2.0);
  const std::vector<std::span<const double>> f(5, a), s(5, b);
  for (long allowed = 0; allowed < 5; ++allowed) {
    std::vector<std::int32_t> m1(a.size(), 7), m2(b.size(), 7);
    std::vector<double> out(5, -3.0);
    if (allowed < 2) {  // the alignment asks twice: inputs and moves
      FailingAllocations limit(allowed);
      EXPECT_THROW(trains::wavefront::align(a, b, {1, 1, 1}, m1, m2), std::bad_alloc) << allowed;
    }
    {  // the many pairs five times: their order and four arrays
      FailingAllocations limit(allowed);
      EXPECT_THROW(trains::vpDistanceMany(f, s, {1, 1, 1}, out), std::bad_alloc) << allowed;
    }
    EXPECT_EQ(m1, std::vector<std::int32_t>(a.size(), 7));
    EXPECT_EQ(m2, std::vector<std::int32_t>(b.size(), 7));
    EXPECT_EQ(out, std::vector<double>(5, -3.0));
  }
}

TEST(VpWavefront, TakesEveryTrainButNotEveryCost) {
  EXPECT_TRUE(trains::wavefront::takes({-1, 0, -0.0}));
  EXPECT_FALSE(trains::wavefront::takes({1, kInf, 1}));
  EXPECT_FALSE(trains::wavefront::takes({kNaN, 1, 1}));
  // Padding rows of the many-pairs kernel need a pair cost that is never
  // below the border; a negative shiftCost goes one pair at a time.
  EXPECT_TRUE(trains::wavefront::takesPairs({0, 1, 1}));
  EXPECT_FALSE(trains::wavefront::takesPairs({-1, 1, 1}));
}

}  // namespace
}  // namespace pointproto::testing
