// The nearest-neighbour distance's fast forms (neighbours by binary search,
// the constrained alignment in the vector kernel) against its plain forms
// (the scans from index 0, the row-by-row alignment), under every
// instruction set this CPU can run: the same neighbours, statuses and
// distance bits on trains full of ties, near-ties and repeated times.
#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "trains/vp_wavefront.h"
#include "trains_support.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

template <class Body>
void forEachTarget(Body body) {
  testing::forEachTarget(trains::wavefront::targetName, body);
}

// Sorted times: quarters (exact ties of distance), or a grid plus a few
// ulps (distances that round alike or one ulp apart), with repeats.
Train tiedTrain(std::mt19937& rng, std::size_t n, int kind) {
  Train t(n);
  for (double& x : t) {
    x = static_cast<double>(rng() % 40) * 0.25;
    if (kind == 1) x = std::nextafter(x * 1e6, rng() % 2 ? 1e300 : -1e300);
    if (kind == 2 && rng() % 3 == 0) x += 1e-9 * static_cast<double>(rng() % 3);
  }
  std::sort(t.begin(), t.end());
  return t;
}

TEST(MsuFastForms, EqualThePlainFormsOnEveryTarget) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(1234);
    static const double shifts[] = {1, 0.5, 2, 4, 0.1, 0};
    static const double unmatched[] = {0.5, 1, 0.25, 2, 0.125};
    for (int trial = 0; trial < 600; ++trial) {
      const int kind = trial % 3;
      const Train a = tiedTrain(rng, 2 + rng() % 60, kind), b = tiedTrain(rng, 2 + rng() % 60, kind);
      const double scale = kind == 1 ? 1e-6 : 1.0;
      const double A = shifts[rng() % std::size(shifts)] * scale, B = unmatched[rng() % std::size(unmatched)];
      const std::string where = target + ": " + show(a) + " " + show(b) + " A " + std::to_string(A) + " B " +
                                std::to_string(B);
      const auto fast = trains::msuClassify(a, b, A, B);
      const auto plain = trains::msuClassify(a, b, A, B, true);
      ASSERT_EQ(fast.nearest1, plain.nearest1) << where;
      ASSERT_EQ(fast.nearest2, plain.nearest2) << where;
      ASSERT_EQ(fast.status, plain.status) << where;
      ASSERT_EQ(bits(trains::ppdist093004(a, b, A, B)), bits(trains::ppdist093004(a, b, A, B, true))) << where;
    }
  });
}

// Long trains with hundreds of undecided times: a jittered copy with
// drops and additions.
TEST(MsuFastForms, LongTrainsEqualThePlainForms) {
  forEachTarget([](const std::string& target) {
    std::mt19937 rng(99);
    std::exponential_distribution<double> gap(1.0);
    std::normal_distribution<double> jitter(0.0, 0.3);
    for (const std::size_t n : {300, 1000}) {
      Train a(n);
      double t = 0;
      for (double& x : a) x = t += gap(rng);
      Train b;
      for (const double x : a)
        if (rng() % 5) b.push_back(std::round((x + jitter(rng)) * 64) / 64);  // ties on a grid
      while (b.size() < n) b.push_back(std::uniform_real_distribution<double>(0, t)(rng));
      std::sort(b.begin(), b.end());
      for (const double B : {0.5, 0.25}) {
        const double fast = trains::ppdist093004(a, b, 1.0, B);
        ASSERT_EQ(bits(fast), bits(trains::ppdist093004(a, b, 1.0, B, true))) << target << " n " << n << " B " << B;
      }
    }
  });
}

}  // namespace
}  // namespace pointproto::testing
