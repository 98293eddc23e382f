// The edit distance as a function of q against the plain table at each q:
// at random q, at every breakpoint and on either side of it; the pieces
// form a concave function with at most min(n1, n2) + 1 pieces; the least
// shift of k pairs against all alignments on tiny trains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "trains/vp_profile.h"
#include "trains/vp_shifts.h"
#include "trains_reference.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

namespace ref = pointproto::reference::trains;
const double kInf = std::numeric_limits<double>::infinity();

double plainAt(const Train& a, const Train& b, double q, double ins, double del) {
  std::vector<std::int32_t> m1(a.size()), m2(b.size());
  return ref::vpAlg(a, b, {q, ins, del}, m1, m2);
}

// The two compute the same minimum with sums in different orders.
void expectClose(double profile, double plain, const std::string& where) {
  ASSERT_NEAR(profile, plain, 1e-12 * (1 + std::fabs(plain))) << where;
}

TEST(VpProfile, EqualsThePlainTableAtEveryQ) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t n1 = rng() % 25, n2 = rng() % 25;
    // Ties (quarters) or spread times, sorted or in any order.
    Train a = randomTrain(rng, n1, 12, trial % 4 != 0), b = randomTrain(rng, n2, 12, trial % 4 != 0);
    if (trial % 2)
      for (double& x : a) x = x / 4 + unit(rng) * (trial % 3);
    if (trial % 2)
      for (double& x : b) x = x / 4 + unit(rng) * (trial % 3);
    static const double costs[] = {1, 0.5, 2, 0.3, 0};
    const double ins = costs[rng() % 5], del = costs[rng() % 4];
    const auto profile = trains::vpDistanceProfile(a, b, ins, del);
    const std::string where = show(a) + " " + show(b) + " ins " + std::to_string(ins) + " del " + std::to_string(del);
    ASSERT_FALSE(profile.empty());
    ASSERT_LE(profile.size(), std::min(n1, n2) + 1) << where;
    ASSERT_EQ(profile[0].from, 0.0);
    ASSERT_EQ(profile.back().slope, 0.0) << where;
    for (std::size_t r = 1; r < profile.size(); ++r) {
      ASSERT_LT(profile[r - 1].from, profile[r].from) << where;
      ASSERT_GT(profile[r - 1].slope, profile[r].slope) << where;  // concave
      ASSERT_GT(profile[r - 1].pairs, profile[r].pairs) << where;
      // Continuous at the breakpoint, and the plain table agrees there and
      // a little either side.
      const double q = profile[r].from;
      expectClose(profile[r - 1].slope * q + profile[r - 1].intercept, profile[r].slope * q + profile[r].intercept,
                  where);
      for (const double at : {q, q * (1 - 1e-9), q * (1 + 1e-9)})
        expectClose(trains::vpProfileAt(profile, at), plainAt(a, b, at, ins, del), where + " q " + std::to_string(at));
    }
    for (int k = 0; k < 20; ++k) {
      const double q = k == 0 ? 0.0 : std::ldexp(unit(rng), static_cast<int>(rng() % 16) - 6);
      expectClose(trains::vpProfileAt(profile, q), plainAt(a, b, q, ins, del), where + " q " + std::to_string(q));
    }
    // q = +inf: the limit, as the many-q distance defines it.
    expectClose(trains::vpProfileAt(profile, kInf), trains::vpDistanceAtInfiniteShift(a, b, ins, del), where);
  }
}

// Every alignment of two tiny trains enumerated: the fewest-shift
// alignment of each number of pairs gives the lines, whose minimum at each
// breakpoint's piece is the profile's line.
TEST(VpProfile, LinesAreTheLeastShiftOfEachNumberOfPairs) {
  std::mt19937 rng(4);
  for (int trial = 0; trial < 200; ++trial) {
    const Train a = randomTrain(rng, rng() % 6, 9, true), b = randomTrain(rng, rng() % 6, 9, true);
    // least[k]: the least total shift over order-preserving sets of k pairs.
    std::vector<double> least(std::min(a.size(), b.size()) + 1, kInf);
    auto walk = [&](auto&& self, std::size_t i, std::size_t j, std::size_t k, double s) -> void {
      least[k] = std::min(least[k], s);
      for (std::size_t ii = i; ii < a.size(); ++ii)
        for (std::size_t jj = j; jj < b.size(); ++jj) self(self, ii + 1, jj + 1, k + 1, s + std::fabs(a[ii] - b[jj]));
    };
    walk(walk, 0, 0, 0, 0.0);
    const auto profile = trains::vpDistanceProfile(a, b, 1.0, 1.0);
    for (const auto& piece : profile) {
      ASSERT_EQ(piece.slope, least[piece.pairs]) << show(a) << " " << show(b);
      ASSERT_EQ(piece.intercept, static_cast<double>(a.size() + b.size() - 2 * piece.pairs));
    }
    // And no line of any k is below the profile anywhere (checked at the
    // breakpoints, where a concave envelope is lowest relative to a line).
    for (std::size_t k = 0; k < least.size(); ++k)
      for (const auto& piece : profile) {
        const double q = piece.from;
        ASSERT_LE(trains::vpProfileAt(profile, q),
                  least[k] * q + static_cast<double>(a.size() + b.size() - 2 * k) + 1e-12);
      }
  }
}

}  // namespace
}  // namespace pointproto::testing
