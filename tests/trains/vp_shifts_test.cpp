// The edit distance at many shift costs against the plain full table at
// each cost, under every instruction set this CPU can run (the portable one
// included): every lane must give the single-q distance to the bit, and
// q = +inf the distance at a q so large that only coincident times pair.
#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "trains/vp_shifts.h"
#include "trains_reference.h"
#include "trains_support.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

namespace ref = pointproto::reference::trains;
using trains::VpCosts;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// A shift cost at which every finite non-zero difference of the trains
// below (multiples of 0.25) costs more than any run of unmatched times:
// the plain table at this q is the limit q -> +inf.
const double kHuge = 1e300;

template <class Body>
void forEachTarget(Body body) {
  testing::forEachTarget(trains::shifts::targetName, body);
}

// Times full of ties: quarters from 0 to 3, runs of equal times, and (when
// `unusual`) now and then a NaN or an infinity.
Train tiedTrain(std::mt19937& rng, std::size_t n, bool unusual) {
  Train t(n);
  for (double& x : t) {
    const unsigned kind = rng() % 24;
    if (unusual && kind == 0) x = kNaN;
    else if (unusual && kind == 1) x = rng() % 2 ? kInf : -kInf;
    else x = static_cast<double>(rng() % 13) * 0.25;
  }
  if (rng() % 3 != 0) ref::sortThis(t);
  return t;
}

// Sizes across the strip height (8 rows) and the vector widths.
std::size_t tiedSize(std::mt19937& rng) {
  static const std::size_t edges[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 24, 33};
  return rng() % 3 == 0 ? edges[rng() % std::size(edges)] : rng() % 30;
}

// A list of 1 to 20 shift costs: the usual grid, 0 and -0, +inf, and now
// and then a negative or NaN cost (computed, like the single-q form does).
std::vector<double> tiedShifts(std::mt19937& rng) {
  static const double usual[] = {0, 1, 2, 5, 10, 20, 50, 100, 0.5, 0.3, kInf, -0.0, 3, 1e-3};
  std::vector<double> q(1 + rng() % 20);
  for (double& x : q) x = usual[rng() % std::size(usual)];
  if (rng() % 11 == 0) q[rng() % q.size()] = -1.5;
  if (rng() % 13 == 0) q[rng() % q.size()] = kNaN;
  return q;
}

// Insertion and deletion costs: equal (the shared-addition kernels) or not,
// negative now and then, non-finite rarely (the plain forms).
std::pair<double, double> tiedCosts(std::mt19937& rng, int trial) {
  static const double usual[] = {1, 1, 0.5, 2, 0.3, 0};
  const double ins = usual[rng() % std::size(usual)];
  double del = rng() % 2 ? ins : usual[rng() % std::size(usual)];
  if (trial % 17 == 0) del = -0.5;
  if (trial % 41 == 0) return {kInf, del};
  return {ins, del};
}

// The table of the limit q -> +inf written out: a pair only of times whose
// difference is 0, at no cost (two equal infinite times differ by NaN).
double limitTable(const Train& a, const Train& b, double ins, double del) {
  std::vector<std::vector<double>> t(a.size() + 1, std::vector<double>(b.size() + 1, 0.0));
  for (std::size_t j = 1; j <= b.size(); ++j) t[0][j] = t[0][j - 1] + ins;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    t[i][0] = t[i - 1][0] + del;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const double insertion = t[i][j - 1] + ins, deletion = t[i - 1][j] + del;
      const double unmatched = insertion < deletion ? insertion : deletion;
      const bool pair = a[i - 1] - b[j - 1] == 0.0 && unmatched > t[i - 1][j - 1];
      t[i][j] = pair ? t[i - 1][j - 1] : unmatched;
    }
  }
  return t[a.size()][b.size()];
}

// The plain table at q; at q = +inf the limit, which is also the plain
// table at a huge q when the costs are finite.
double plainAt(const Train& a, const Train& b, double q, double ins, double del) {
  std::vector<std::int32_t> m1(a.size()), m2(b.size());
  if (q != kInf) return ref::vpAlg(a, b, VpCosts{q, ins, del}, m1, m2);
  const double limit = limitTable(a, b, ins, del);
  if (std::isfinite(ins) && std::isfinite(del)) {
    EXPECT_EQ(bits(limit), bits(ref::vpAlg(a, b, VpCosts{kHuge, ins, del}, m1, m2))) << show(a) << show(b);
  }
  return limit;
}

std::string describe(const Train& a, const Train& b, const std::vector<double>& q, double ins, double del) {
  std::string s = show(a) + " " + show(b) + " q";
  for (double x : q) s += " " + std::to_string(x);
  return s + " ins " + std::to_string(ins) + " del " + std::to_string(del);
}

TEST(VpShifts, EveryLaneEqualsThePlainTableAtItsShiftCost) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 1500; ++trial) {
      const Train a = tiedTrain(rng, tiedSize(rng), trial % 5 == 0);
      const Train b = tiedTrain(rng, tiedSize(rng), trial % 5 == 0);
      const std::vector<double> q = tiedShifts(rng);
      const auto [ins, del] = tiedCosts(rng, trial);
      std::vector<double> out(q.size(), -7.0);
      trains::vpDistanceShifts(a, b, {q, ins, del}, out);
      for (std::size_t k = 0; k < q.size(); ++k)
        ASSERT_EQ(bits(out[k]), bits(plainAt(a, b, q[k], ins, del)))
            << target << " lane " << k << ": " << describe(a, b, q, ins, del);
    }
  });
}

TEST(VpShifts, ManyPairsGiveOneBlockPerShiftCost) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 60; ++trial) {
      const std::size_t pairs = 1 + rng() % 12;
      std::vector<Train> first, second;
      for (std::size_t p = 0; p < pairs; ++p) {
        first.push_back(tiedTrain(rng, tiedSize(rng), trial % 4 == 0));
        second.push_back(tiedTrain(rng, tiedSize(rng), trial % 4 == 0));
      }
      std::vector<std::span<const double>> f(first.begin(), first.end()), s(second.begin(), second.end());
      const std::vector<double> q = tiedShifts(rng);
      const auto [ins, del] = tiedCosts(rng, trial);
      std::vector<double> out(q.size() * pairs, -7.0);
      trains::vpDistanceManyShifts(f, s, {q, ins, del}, out);
      for (std::size_t k = 0; k < q.size(); ++k)
        for (std::size_t p = 0; p < pairs; ++p)
          ASSERT_EQ(bits(out[k * pairs + p]), bits(plainAt(first[p], second[p], q[k], ins, del)))
              << target << " q " << q[k] << " pair " << p << ": " << describe(first[p], second[p], q, ins, del);
    }
  });
}

// Long trains at the usual grid of q: many strips, and differences of every
// size (times on a 1/1024 grid, so q = +inf is again the plain table at 1e300).
TEST(VpShifts, LongTrainsOnTheUsualGrid) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(5);
    const std::vector<double> q = {0, 1, 2, 5, 10, 20, 50, 100, 200, kInf};
    for (const std::size_t n : {100, 257}) {
      Train a(n), b(n + 13);
      for (double& x : a) x = static_cast<double>(rng() % 20480) / 1024;
      for (double& x : b) x = static_cast<double>(rng() % 20480) / 1024;
      ref::sortThis(a);
      ref::sortThis(b);
      for (const auto& [ins, del] : {std::pair{1.0, 1.0}, std::pair{0.7, 1.3}}) {
        std::vector<double> out(q.size());
        trains::vpDistanceShifts(a, b, {q, ins, del}, out);
        for (std::size_t k = 0; k < q.size(); ++k)
          ASSERT_EQ(bits(out[k]), bits(plainAt(a, b, q[k], ins, del))) << target << " n " << n << " q " << q[k];
      }
    }
  });
}

// Lists longer than one sweep takes (16 vectors of costs): swept in groups.
TEST(VpShifts, LongListsOfShiftCosts) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(6);
    std::vector<double> q(300);
    for (double& x : q) x = static_cast<double>(rng() % 64) / 4;
    q[7] = kInf;
    q[150] = kInf;
    std::vector<Train> first, second;
    for (int p = 0; p < 3; ++p) {
      first.push_back(tiedTrain(rng, 20 + rng() % 10, false));
      second.push_back(tiedTrain(rng, 20 + rng() % 10, false));
    }
    std::vector<std::span<const double>> f(first.begin(), first.end()), s(second.begin(), second.end());
    std::vector<double> out(q.size() * 3);
    trains::vpDistanceManyShifts(f, s, {q, 1.0, 1.0}, out);
    for (std::size_t k = 0; k < q.size(); ++k)
      for (std::size_t p = 0; p < 3; ++p)
        ASSERT_EQ(bits(out[k * 3 + p]), bits(plainAt(first[p], second[p], q[k], 1.0, 1.0)))
            << target << " q[" << k << "] = " << q[k];
  });
}

// q = +inf is the limit of the distance, not the plain product: coincident
// times pair at no cost (|0| * inf would be NaN, which never pairs).
TEST(VpShifts, InfiniteShiftCostIsTheLimitOfTheDistance) {
  struct Case {
    Train a, b;
    double ins, del, limit;
  };
  const Case cases[] = {
      {{1, 2, 3}, {2, 3, 4}, 1, 1, 2},      // 2 and 3 coincide; 1 deleted, 4 inserted
      {{1, 2, 3}, {1.5, 2.5}, 1, 1, 5},     // nothing coincides: every time unmatched
      {{0, 0, 5}, {0, 5, 5}, 0.5, 2, 2.5},  // one 0 deleted (2), one 5 inserted (0.5)
      {{}, {1, 2}, 0.5, 2, 1},
      {{7}, {}, 0.5, 2, 2},
  };
  for (const Case& c : cases) {
    const double direct = trains::vpDistanceAtInfiniteShift(c.a, c.b, c.ins, c.del);
    EXPECT_EQ(direct, c.limit) << show(c.a) << " " << show(c.b);
    EXPECT_EQ(bits(direct), bits(plainAt(c.a, c.b, kInf, c.ins, c.del)));
    const double q[] = {kInf};
    double lane = -1;
    trains::vpDistanceShifts(c.a, c.b, {q, c.ins, c.del}, std::span<double>(&lane, 1));
    EXPECT_EQ(bits(lane), bits(direct));
    // The distance grows to the limit: at q = 1e6 it is within 1e-5 of it.
    std::vector<std::int32_t> m1(c.a.size()), m2(c.b.size());
    EXPECT_NEAR(ref::vpAlg(c.a, c.b, VpCosts{1e6, c.ins, c.del}, m1, m2), c.limit, 1e-5);
  }
}

TEST(VpShifts, WorkingMemoryThatCannotBeHadThrowsAndWritesNothing) {
  // Each allocation refused in turn (the order of the costs, the results,
  // the costs of the lanes, three arrays of the kernel, then the one-q
  // passes of the last, partial vector): the distances keep their contents.
  const Train a(40, 1.0), b(30, 2.0);
  const std::vector<std::span<const double>> f(3, a), s(3, b);
  const double q[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, kInf};
  for (long allowed = 0; allowed < 8; ++allowed) {
    std::vector<double> out(3 * std::size(q), -3.0);
    {
      FailingAllocations limit(allowed);
      EXPECT_THROW(trains::vpDistanceManyShifts(f, s, {q, 1, 1}, out), std::bad_alloc) << allowed;
    }
    EXPECT_EQ(out, std::vector<double>(out.size(), -3.0));
  }
}

}  // namespace
}  // namespace pointproto::testing
