// The library's fast paths against the plain reference versions, on seeded
// random inputs full of ties: outputs must agree to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "trains/sort_this.h"
#include "trains_reference.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

namespace ref = pointproto::reference::trains;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A value full of ties: small integers, tenths (whose sums round), signed
// zeros, now and then a NaN (of either sign) or an infinity.
double tieValue(std::mt19937& rng, int range, int unusualOneIn) {
  // Of 16 kinds, 0 gives -0.0, 1 to 3 give tenths and the other 12 whole numbers. It is drawn
  // before the unusual values are considered.
  const int kind = static_cast<int>(rng() % 16);
  // With unusualOneIn at 0 the test stops before drawing, so no NaN or infinity occurs; 4 gives
  // one in about four.
  if (unusualOneIn > 0 && static_cast<int>(rng() % static_cast<unsigned>(unusualOneIn)) == 0) {
    switch (rng() % 4) {
      case 0: return kNaN;
      case 1: return -kNaN;
      case 2: return kInf;
      default: return -kInf;
    }
  }
  // The + 1 makes range itself reachable: range 5 gives 0 to 5.
  const int v = static_cast<int>(rng() % static_cast<unsigned>(range + 1));
  if (kind == 0) return -0.0;
  // The product is rounded: 0.1 * 3 is 0.30000000000000004, not the double nearest to 0.3.
  if (kind < 4) return 0.1 * v;
  return v;
}

TEST(Differential, SortThis) {
  std::mt19937 rng(1001);
  for (int trial = 0; trial < 4000; ++trial) {
    // Every hundredth trial sorts 2000 values, the rest 0 to 39, so the empty span is covered too.
    const std::size_t n = trial % 100 == 0 ? 2000 : rng() % 40;
    std::vector<double> v(n);
    // The trials rotate between no unusual values, one in 4 and one in 100.
    const int odds = trial % 3 == 0 ? 0 : trial % 3 == 1 ? 4 : 100;
    for (double& x : v) x = tieValue(rng, 5, odds);
    std::vector<double> fast = v, plain = v;
    trains::sortThis(fast);
    ref::sortThis(plain);
    // Compared as bits because == would reject equal NaNs and accept 0.0 in place of -0.0, hiding
    // a different order among ties. The message shows the input before sorting.
    ASSERT_EQ(bits(fast), bits(plain)) << show(v);
  }
}

TEST(Differential, VpAlg) {
  std::mt19937 rng(1002);
  // The repeated 1 makes equal costs more likely, and 0 makes whole groups of alignments tie.
  const double costs[] = {0, 0.5, 1, 1, 2, 0.3};
  const std::size_t sizes[] = {0, 1, 2, 3, 5, 8, 31, 32, 33, 64, 65};
  for (int trial = 0; trial < 4000; ++trial) {
    // n1 comes from the size list when trial % 4 is 0 and n2 when it is 1, so at most one train is
    // long: up to 65 times against at most 11.
    const std::size_t n1 = trial % 4 == 0 ? sizes[rng() % 11] : rng() % 12;
    const std::size_t n2 = trial % 4 == 1 ? sizes[rng() % 11] : rng() % 12;
    const int odds = trial % 5 == 0 ? 6 : 0;
    Train a(n1), b(n2);
    for (double& x : a) x = tieValue(rng, 6, odds);
    for (double& x : b) x = tieValue(rng, 6, odds);
    // Half of the trials use sorted trains, ordered by the reference sort so that this test does
    // not lean on the library's own; the other half stay as drawn.
    if (trial % 2 == 0) {
      ref::sortThis(a);
      ref::sortThis(b);
    }
    trains::VpCosts k{costs[rng() % 6], costs[rng() % 6], costs[rng() % 6]};
    // With one in 2 unusual, the insertion cost is often a NaN or an infinity here.
    if (trial % 7 == 0) k.insertCost = tieValue(rng, 2, 2);
    // Gives a negative shift cost, or -0.0 when the cost drawn was 0.
    if (trial % 11 == 0) k.shiftCost = -k.shiftCost;
    const std::string where = show(a) + " " + show(b) + " shift " + std::to_string(k.shiftCost) + " ins " +
                              std::to_string(k.insertCost) + " del " + std::to_string(k.deleteCost);
    const Alignment fast = runVpAlg(a, b, k);
    Alignment plain;
    // 99 is beyond any index, as trains have at most 65 times, so an entry left unwritten would
    // stand out.
    plain.match1.assign(n1, 99);
    plain.match2.assign(n2, 99);
    plain.dist = ref::vpAlg(a, b, k, plain.match1, plain.match2);
    ASSERT_EQ(bits(fast.dist), bits(plain.dist)) << where;
    ASSERT_EQ(fast.match1, plain.match1) << where;
    ASSERT_EQ(fast.match2, plain.match2) << where;
    // The distance without matchings must round exactly like the full alignment, so it is held to
    // the same bits.
    ASSERT_EQ(bits(trains::vpDistance(a, b, k)), bits(plain.dist)) << where;
  }
}

// Collections of a few trains with tied times; settings drawn so that equal
// sums, tolerances at the edge and every candGap sign occur.
struct ProtoInstance {
  Collection collection;
  trains::ProtoSettings settings;
  // The free describe is fully qualified because the member of the same name hides it here.
  std::string describe() const { return collection.describe() + "\n " + pointproto::testing::describe(settings); }
};

ProtoInstance randomInstance(std::mt19937& rng, int trial) {
  ProtoInstance r;
  Collection& c = r.collection;
  // 0 to 4 patterns; with 0 the weights stay empty and every label is out of range.
  c.nPatterns = rng() % 5;
  const double weights[] = {1, 1, 0.5, 2, 0, 0.1};
  for (std::size_t p = 0; p < c.nPatterns; ++p) c.weights.push_back(weights[rng() % 6]);
  const std::size_t n = rng() % 16;
  const int odds = trial % 13 == 0 ? 8 : 0;
  for (std::size_t k = 0; k < n; ++k) {
    c.points.push_back(tieValue(rng, 6, odds));
    // Testing for 0 patterns first avoids a modulo by zero in the last branch. The labels -7, 0
    // and 7 match no pattern, since labels run from 1 to at most 4; about one point in ten gets
    // one.
    c.labels.push_back(c.nPatterns == 0 || rng() % 10 == 0 ? static_cast<std::int32_t>(rng() % 3) * 7 - 7
                                                           : 1 + static_cast<std::int32_t>(rng() % c.nPatterns));
  }
  const double costs[] = {1, 1, 0.5, 2, 0.3, 0.7};
  const double tolerances[] = {0, 0, 0, 0.1, 0.5, -0.25};
  const double gaps[] = {0, 0, 0.05, 0.5, 1.5, -1};
  trains::ProtoSettings& s = r.settings;
  // From -1 to 7, so a negative and a zero limit on the prototype's size are included.
  s.maxProto = static_cast<std::int32_t>(rng() % 9) - 1;
  s.shiftCost = costs[rng() % 6];
  // In every third trial all three costs are equal, which makes different edits sum to the same
  // total.
  s.insertCost = trial % 3 == 0 ? s.shiftCost : costs[rng() % 6];
  s.deleteCost = trial % 3 == 0 ? s.shiftCost : costs[rng() % 6];
  s.tolerance = tolerances[rng() % 6];
  s.candGap = gaps[rng() % 6];
  if (trial % 17 == 0) s.deleteCost = tieValue(rng, 2, 3);
  // A negative weight, possible only if there is a pattern to carry it.
  if (trial % 19 == 0 && !c.weights.empty()) c.weights[0] = -1;
  return r;
}

// Both versions get the same instance. A fatal assertion returns from this helper only, which ends
// the test because its callers do nothing afterwards.
template <class Fast, class Plain>
void compareProto(Fast fast, Plain plain, std::uint32_t seed, int trials) {
  std::mt19937 rng(seed);
  for (int trial = 0; trial < trials; ++trial) {
    const ProtoInstance r = randomInstance(rng, trial);
    const ProtoOutcome a = runProto(fast, r.collection, r.settings);
    const ProtoOutcome b = runProto(plain, r.collection, r.settings);
    ASSERT_EQ(a.result.nProto, b.result.nProto) << r.describe();
    ASSERT_EQ(bits(a.proto), bits(b.proto)) << r.describe();
    ASSERT_EQ(bits(a.result.objective), bits(b.result.objective)) << r.describe();
  }
}

TEST(Differential, VpProtoOnTiedCollections) { compareProto(trains::vpProto, ref::vpProto, 1003, 4000); }

TEST(Differential, MsuProtoOnTiedCollections) { compareProto(trains::msuProto, ref::msuProto, 1004, 4000); }

// Jittered copies of one template with times dropped and added: sums of
// real-valued costs, few exact ties, many near ones.
ProtoInstance jitteredInstance(std::mt19937& rng) {
  ProtoInstance r;
  Collection& c = r.collection;
  // How these distributions turn draws into numbers is left to the standard library, so instances
  // may differ between platforms; both versions still see the same one.
  std::uniform_real_distribution<double> where(0, 20), jitter(-0.2, 0.2), unit(0, 1);
  std::vector<double> tmpl;
  const std::size_t templateSize = 2 + rng() % 6;
  for (std::size_t k = 0; k < templateSize; ++k) tmpl.push_back(where(rng));
  c.nPatterns = 2 + rng() % 5;
  for (std::size_t p = 0; p < c.nPatterns; ++p) {
    c.weights.push_back(unit(rng) < 0.5 ? 1.0 : 0.5 + unit(rng));
    // Each template time is kept with probability 0.85 and moved by at most 0.2. A pattern can
    // lose all its times and so be an empty train.
    for (double t : tmpl)
      if (unit(rng) < 0.85) {
        c.points.push_back(t + jitter(rng));
        c.labels.push_back(static_cast<std::int32_t>(p + 1));
      }
    if (unit(rng) < 0.5) {
      c.points.push_back(where(rng));
      c.labels.push_back(static_cast<std::int32_t>(p + 1));
    }
  }
  trains::ProtoSettings& s = r.settings;
  // Above the longest possible train: seven template times plus one stray make 8.
  s.maxProto = 10;
  s.shiftCost = unit(rng) < 0.5 ? 1.0 : 0.5 + 2 * unit(rng);
  s.insertCost = unit(rng) < 0.5 ? 1.0 : 0.2 + unit(rng);
  s.deleteCost = unit(rng) < 0.5 ? s.insertCost : 0.2 + unit(rng);
  s.tolerance = unit(rng) < 0.7 ? 0.0 : 0.05 * unit(rng);
  s.candGap = unit(rng) < 0.7 ? 0.0 : 0.1;
  return r;
}

TEST(Differential, BothProtosOnJitteredTemplates) {
  std::mt19937 rng(1005);
  for (int trial = 0; trial < 300; ++trial) {
    const ProtoInstance r = jitteredInstance(rng);
    for (int which = 0; which < 2; ++which) {
      const ProtoOutcome a = runProto(which ? trains::msuProto : trains::vpProto, r.collection, r.settings);
      const ProtoOutcome b = runProto(which ? ref::msuProto : ref::vpProto, r.collection, r.settings);
      ASSERT_EQ(bits(a.proto), bits(b.proto)) << (which ? "msu " : "vp ") << r.describe();
      ASSERT_EQ(bits(a.result.objective), bits(b.result.objective)) << (which ? "msu " : "vp ") << r.describe();
    }
  }
}

// Candidates whose sums differ only in the last bits: mirror-image trains
// around a centre give two candidates equal sums up to rounding.
TEST(Differential, NearTiesAreDecidedAsThePlainSearchDecides) {
  std::mt19937 rng(1006);
  for (int trial = 0; trial < 500; ++trial) {
    ProtoInstance r;
    Collection& c = r.collection;
    // The tenths are not exact in binary, so centre - d and centre + d generally lie at slightly
    // unequal distances from centre, which is where the last-bit differences come from.
    const double centre = 0.1 * static_cast<double>(1 + rng() % 50);
    const double d1 = 0.1 * static_cast<double>(1 + rng() % 7), d2 = 0.3 * static_cast<double>(1 + rng() % 3);
    c.nPatterns = 2;
    c.weights = {1, trial % 2 ? 1.0 : 0.1 * static_cast<double>(1 + rng() % 20)};
    c.points = {centre - d1, centre + d1, centre - d2, centre + d2, centre};
    c.labels = {1, 1, 2, 2, static_cast<std::int32_t>(1 + rng() % 2)};
    // Shuffles the four mirrored points over fixed labels, so a pair may stay in one train or be
    // split between the two; the centre stays last.
    std::shuffle(c.points.begin(), c.points.end() - 1, rng);
    // Filled by position: swapping two double fields of ProtoSettings would still compile but
    // change what is tested.
    r.settings = {static_cast<std::int32_t>(1 + rng() % 4),
                  0.1 * static_cast<double>(1 + rng() % 10),
                  0.7,
                  0.3 * static_cast<double>(1 + rng() % 3),
                  trial % 3 == 0 ? 0.1 : 0.0,
                  0.0};
    for (int which = 0; which < 2; ++which) {
      const ProtoOutcome a = runProto(which ? trains::msuProto : trains::vpProto, c, r.settings);
      const ProtoOutcome b = runProto(which ? ref::msuProto : ref::vpProto, c, r.settings);
      ASSERT_EQ(bits(a.proto), bits(b.proto)) << (which ? "msu " : "vp ") << r.describe();
      ASSERT_EQ(bits(a.result.objective), bits(b.result.objective)) << (which ? "msu " : "vp ") << r.describe();
    }
  }
}

}  // namespace
}  // namespace pointproto::testing

namespace pointproto::testing {
namespace {

// Distances near and beyond the cap of msuDist: there the edit-distance form
// no longer stands in for it, and every such candidate is priced exactly.
TEST(Differential, MsuProtoAtTheCap) {
  std::mt19937 rng(1007);
  for (int trial = 0; trial < 200; ++trial) {
    ProtoInstance r;
    Collection& c = r.collection;
    c.nPatterns = 1 + rng() % 3;
    for (std::size_t p = 0; p < c.nPatterns; ++p) {
      c.weights.push_back(1.0);
      const std::size_t n = 1 + rng() % 5;
      for (std::size_t k = 0; k < n; ++k) {
        // Clusters at multiples of 1e9, up to 5e9, with offsets 0 to 2 inside each. All are exact
        // in a double, so ties remain possible at this scale.
        c.points.push_back(1e9 * static_cast<double>(rng() % 6) + static_cast<double>(rng() % 3));
        c.labels.push_back(static_cast<std::int32_t>(p + 1));
      }
    }
    // Large enough that a few unmatched points dominate the sums, yet far below the 1e9 between
    // clusters.
    const double unmatched[] = {1e6, 1e7, 2e7, 5e7};
    r.settings = {static_cast<std::int32_t>(1 + rng() % 5), 1.0, unmatched[rng() % 4], 1.0, trial % 2 ? 0.0 : 1.0, 0.0};
    const ProtoOutcome a = runProto(trains::msuProto, c, r.settings);
    const ProtoOutcome b = runProto(ref::msuProto, c, r.settings);
    ASSERT_EQ(bits(a.proto), bits(b.proto)) << r.describe();
    ASSERT_EQ(bits(a.result.objective), bits(b.result.objective)) << r.describe();
  }
}

}  // namespace
}  // namespace pointproto::testing
