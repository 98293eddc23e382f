// The nearest-neighbour distance against its exhaustive search, on trains
// with many undecided times, where the library aligns instead of searching.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "msu_reference.h"
#include "trains_support.h"

namespace pointproto::testing {
namespace {

std::size_t undecidedTimes(const Train& a, const Train& b, double shiftCost, double unmatchedCost) {
  if (a.size() < 2 || b.size() < 2) return 0;
  const auto c = trains::msuClassify(a, b, shiftCost, unmatchedCost);
  std::size_t u = 0;
  for (const auto s : c.status) u += s == trains::kUndecided;
  return u;
}

std::string describe(const Train& a, const Train& b, double shiftCost, double unmatchedCost) {
  std::ostringstream out;
  out.precision(17);
  out << "train1 " << show(a) << "\ntrain2 " << show(b) << "\nshiftCost " << shiftCost << " unmatchedCost "
      << unmatchedCost << " undecided " << undecidedTimes(a, b, shiftCost, unmatchedCost);
  return out.str();
}

TEST(MsuDistSearch, EqualsTheExhaustiveSearchExactlyOnIntegerTrains) {
  std::mt19937 rng(93004);
  const double shiftCosts[] = {0, 0.5, 1, 2, 3};
  const double unmatchedCosts[] = {0, 0.5, 1, 2, 4};
  std::uniform_int_distribution<int> size(2, 11), pick(0, 4);
  int aligned = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const Train a = randomTrain(rng, static_cast<std::size_t>(size(rng)), 12, true);
    const Train b = randomTrain(rng, static_cast<std::size_t>(size(rng)), 12, true);
    const double A = shiftCosts[pick(rng)], B = unmatchedCosts[pick(rng)];
    aligned += undecidedTimes(a, b, A, B) > 12;
    EXPECT_EQ(trains::ppdist093004(a, b, A, B), reference::trains::ppdist093004(a, b, A, B)) << describe(a, b, A, B);
  }
  EXPECT_GT(aligned, 100) << "too few inputs reach the aligned search";
}

TEST(MsuDistSearch, AgreesUpToRoundingOnRealTrainsAndExactlyWhenFewAreUndecided) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> size(6, 11);
  std::uniform_real_distribution<double> jitter(0.0, 1.0), shift(0.2, 1.0), unmatched(1.0, 3.0);
  int aligned = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    // Half the trials interleave the two trains (times near even and near odd
    // integers), which leaves long chains of neighbours that are not mutual.
    const bool interleaved = trial % 2 == 0;
    Train a = randomTrain(rng, static_cast<std::size_t>(size(rng)), 5, false);
    Train b = randomTrain(rng, static_cast<std::size_t>(size(rng)), 5, false);
    for (double& t : a) t = (interleaved ? 2 * t : t) + jitter(rng) * (interleaved ? 0.5 : 1.0);
    for (double& t : b) t = (interleaved ? 2 * t + 1 : t) + jitter(rng) * (interleaved ? 0.5 : 1.0);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const double A = shift(rng), B = unmatched(rng);
    const double fast = trains::ppdist093004(a, b, A, B);
    const double plain = reference::trains::ppdist093004(a, b, A, B);
    if (undecidedTimes(a, b, A, B) <= 12) {
      EXPECT_EQ(fast, plain) << describe(a, b, A, B);
    } else {
      ++aligned;
      EXPECT_NEAR(fast, plain, 1e-12 * std::fabs(plain)) << describe(a, b, A, B);
    }
  }
  EXPECT_GT(aligned, 100) << "too few inputs reach the aligned search";
}

TEST(MsuDistSearch, TheCapHoldsOnTheAlignedSearchToo) {
  // Eight times within half a unit against seven a hundred units later: only
  // the two closest form a mutual pair, thirteen stay undecided, and every
  // choice costs more than the cap.
  Train a, b;
  for (int k = 0; k < 8; ++k) a.push_back(k * 0.0625);
  for (int k = 0; k < 7; ++k) b.push_back(100 + k * 0.125);
  const double A = 1e6, B = 6e7;
  ASSERT_GT(undecidedTimes(a, b, A, B), 12u);
  EXPECT_EQ(trains::ppdist093004(a, b, A, B), trains::kMsuCap);
  EXPECT_EQ(reference::trains::ppdist093004(a, b, A, B), trains::kMsuCap);
}

}  // namespace
}  // namespace pointproto::testing
