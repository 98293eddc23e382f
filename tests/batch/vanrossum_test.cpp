// The van Rossum distance through the checked family: found by name,
// against the double sum of exponentials written here (trains in any
// order), matrices equal to the single distances, its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

// Sums the kernel over all pairs of times, in quadratic time, so the order within a train doesn't
// matter. It needs a finite tau above 0: at 0, equal times would give 0 / 0.
double directVanRossum(const std::vector<double>& x, const std::vector<double>& y, double tau) {
  auto k = [tau](const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (double u : a)
      for (double v : b) s += std::exp(-std::fabs(u - v) / tau);
    return s;
  };
  // Half of k(x,x) + k(y,y) - 2 k(x,y) is the squared distance: one time against an empty train
  // gives 0.5. Rounding can take the sum for equal trains just below 0, which sqrt would turn into
  // NaN, hence the max.
  return std::sqrt(std::max(0.0, 0.5 * (k(x, x) + k(y, y) - 2 * k(x, y))));
}

// Runs one pair through the checked entry point with tau as the only setting. Passing match1 asks
// for a matching as well, which the refusal test uses.
std::int32_t checkedDistance(const Item& a, const Item& b, double tau, double& dist, pointproto_refusal& refusal,
                             std::int32_t* match1 = nullptr) {
  const pointproto_points x{a.values.data(), a.n, 1, nullptr}, y{b.values.data(), b.n, 1, nullptr};
  // The setting points at the parameter tau and the points at the items' own vectors, so these
  // views hold only until the call returns.
  const pointproto_setting_value v{POINTPROTO_SETTING_TIME_CONSTANT, 1, &tau};
  const pointproto_settings s{&v, 1};
  return pointproto_distance(POINTPROTO_METRIC_VANROSSUM, &x, &y, &s, match1, nullptr, &dist, 1, &refusal);
}

TEST(CheckedVanRossum, IsInTheRegistryWithItsTimeConstant) {
  EXPECT_EQ(pointproto_metricByName("vanrossum"), POINTPROTO_METRIC_VANROSSUM);
  EXPECT_EQ(pointproto_settingByName("timeConstant"), POINTPROTO_SETTING_TIME_CONSTANT);
  pointproto_setting_info info{};
  ASSERT_EQ(pointproto_settingInfo(POINTPROTO_SETTING_TIME_CONSTANT, &info), POINTPROTO_OK);
  // Compares the whole mask, not one bit, so no other metric may read this setting.
  EXPECT_EQ(info.metrics, 1u << POINTPROTO_METRIC_VANROSSUM);
  EXPECT_EQ(info.defaultValue, 1.0);
}

TEST(CheckedVanRossum, EqualsTheDirectSumAndMatricesEqualTheSingleDistances) {
  std::mt19937 rng(5);
  for (const double tau : {0.05, 1.0, 20.0}) {
    // Unsorted trains: the checked layer sorts them.
    const Flat c = randomCollection(rng, 30, 1, 25, 40, false);
    std::vector<double> out(c.items.size() * (c.items.size() - 1) / 2, -1);
    const pointproto_collection view = c.view();
    const pointproto_setting_value v{POINTPROTO_SETTING_TIME_CONSTANT, 1, &tau};
    const pointproto_settings s{&v, 1};
    const pointproto_run run{3, nullptr, nullptr};
    pointproto_refusal refusal{};
    ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_VANROSSUM, &view, &s, &run, out.data(),
                                  static_cast<std::int64_t>(out.size()), &refusal),
              POINTPROTO_OK);
    // e follows the condensed order, row by row with j above i, in step with the two loops.
    std::size_t e = 0;
    for (std::size_t i = 0; i < c.items.size(); ++i)
      for (std::size_t j = i + 1; j < c.items.size(); ++j, ++e) {
        double d = -1;
        ASSERT_EQ(checkedDistance(c.items[i], c.items[j], tau, d, refusal), POINTPROTO_OK);
        // Both values come from the library, so they must agree to the bit; the sum written here
        // adds in another order and gets a tolerance.
        ASSERT_TRUE(sameBits(out[e], d)) << i << " " << j;
        const double direct = directVanRossum(c.items[i].values, c.items[j].values, tau);
        // The tolerance is absolute near 0 and relative for large distances: 1e-9 at 0, 1e-8 at 9.
        ASSERT_NEAR(d, direct, 1e-9 * (1 + direct)) << show(c.items[i]) << " " << show(c.items[j]);
      }
  }
}

// With marks: units at cosine unitMixing, against the weighted sum over
// pairs of units written here; marks of any values and order.
TEST(CheckedVanRossum, MarksGiveTheMultiUnitDistance) {
  std::mt19937 rng(8);
  auto kSum = [](const std::vector<double>& a, const std::vector<double>& b, double tau) {
    double s = 0;
    for (double u : a)
      for (double v : b) s += std::exp(-std::fabs(u - v) / tau);
    return s;
  };
  for (int trial = 0; trial < 100; ++trial) {
    const int units = 1 + static_cast<int>(rng() % 3);
    const int marks[] = {7, -2, 40};  // any values
    std::vector<double> t1, t2;
    std::vector<std::int32_t> m1, m2;
    // 0 to 14 times, so empty trains occur too.
    for (int k = static_cast<int>(rng() % 15); k > 0; --k) {
      // Times are multiples of 0.25 below 10, which makes coincident times frequent, within a
      // train and across the two.
      t1.push_back(static_cast<double>(rng() % 40) / 4);
      // Only the first `units` marks are drawn from. One may still be absent from both trains; its
      // sums are then empty and add 0.
      m1.push_back(marks[rng() % units]);
    }
    for (int k = static_cast<int>(rng() % 15); k > 0; --k) {
      t2.push_back(static_cast<double>(rng() % 40) / 4);
      m2.push_back(marks[rng() % units]);
    }
    const double tau = trial % 2 ? 0.5 : 3.0;
    // At 0 the units are independent and their squared distances add up; at 1 all weights are
    // equal and the marks make no difference.
    for (const double c : {0.0, 0.3, 1.0}) {
      double expected = 0;
      for (int a = 0; a < units; ++a)
        for (int b = 0; b < units; ++b) {
          std::vector<double> ua, ub, va, vb;
          for (std::size_t i = 0; i < t1.size(); ++i) {
            if (m1[i] == marks[a]) ua.push_back(t1[i]);
            if (m1[i] == marks[b]) ub.push_back(t1[i]);
          }
          for (std::size_t j = 0; j < t2.size(); ++j) {
            if (m2[j] == marks[a]) va.push_back(t2[j]);
            if (m2[j] == marks[b]) vb.push_back(t2[j]);
          }
          // Both (a, b) and (b, a) are visited, so the half belongs to each ordered pair; for a ==
          // b the term is the squared distance of directVanRossum. One time marked 7 against the
          // same time marked -2 gives 0.5 + 0.5 from the equal pairs and -c / 2 from each mixed
          // one: 1 - c, or 0.7 at c = 0.3.
          expected += (a == b ? 1.0 : c) * 0.5 *
                      (kSum(ua, ub, tau) + kSum(va, vb, tau) - kSum(ua, vb, tau) - kSum(va, ub, tau));
        }
      const pointproto_points x{t1.data(), static_cast<std::int64_t>(t1.size()), 1, m1.data()};
      const pointproto_points y{t2.data(), static_cast<std::int64_t>(t2.size()), 1, m2.data()};
      const pointproto_setting_value v[] = {{POINTPROTO_SETTING_TIME_CONSTANT, 1, &tau},
                                            {POINTPROTO_SETTING_UNIT_MIXING, 1, &c}};
      const pointproto_settings s{v, 2};
      double d = -1;
      pointproto_refusal refusal{};
      ASSERT_EQ(pointproto_distance(POINTPROTO_METRIC_VANROSSUM, &x, &y, &s, nullptr, nullptr, &d, 1, &refusal),
                POINTPROTO_OK);
      // Squares are compared because a root magnifies rounding near 0: an error of 1e-16 in the
      // square becomes 1e-8 in the distance.
      ASSERT_NEAR(d * d, std::max(expected, 0.0), 1e-10 * (1 + expected)) << "units " << units << " c " << c;
    }
  }
  // Marks on one side only: refused.
  const double t[] = {1, 2};
  const std::int32_t m[] = {1, 1};
  const pointproto_points x{t, 2, 1, m}, y{t, 2, 1, nullptr};
  double d = -1;
  pointproto_refusal refusal{};
  EXPECT_EQ(pointproto_distance(POINTPROTO_METRIC_VANROSSUM, &x, &y, nullptr, nullptr, nullptr, &d, 1, &refusal),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(refusal.reason, POINTPROTO_REASON_NULL);
  // 1.0 was accepted in the trials above; 1.5 lies over the upper limit.
  const double half = 1.5;
  const pointproto_setting_value v{POINTPROTO_SETTING_UNIT_MIXING, 1, &half};
  const pointproto_settings s{&v, 1};
  // Marked on both sides this time, so the missing marks can't be what is refused.
  const pointproto_points y2{t, 2, 1, m};
  EXPECT_EQ(pointproto_distance(POINTPROTO_METRIC_VANROSSUM, &x, &y2, &s, nullptr, nullptr, &d, 1, &refusal),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(refusal.reason, POINTPROTO_REASON_ABOVE_RANGE);
}

TEST(CheckedVanRossum, Refusals) {
  const Item a{{1, 2, 3}, 3}, b{{2.5}, 1};
  double d = -1;
  pointproto_refusal refusal{};
  EXPECT_EQ(checkedDistance(a, b, -1.0, d, refusal), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(refusal.reason, POINTPROTO_REASON_BELOW_RANGE);
  EXPECT_EQ(checkedDistance(a, b, std::nan(""), d, refusal), POINTPROTO_INVALID_ARGUMENT);
  std::int32_t m1[3];
  EXPECT_EQ(checkedDistance(a, b, 1.0, d, refusal, m1), POINTPROTO_INVALID_ARGUMENT);  // no matching
  // None of the three refusals above wrote to the distance.
  EXPECT_EQ(d, -1.0);
  // The limits are settings like any other.
  EXPECT_EQ(checkedDistance(a, b, 0.0, d, refusal), POINTPROTO_OK);
  EXPECT_EQ(d, std::sqrt(2.0));  // 4 times, none coincident: D^2 = 4 / 2
  // With an infinite tau each pair of times counts 1, so the sums are the products of the counts:
  // (9 + 1 - 2 * 3) / 2 = 2.
  EXPECT_EQ(checkedDistance(a, b, std::numeric_limits<double>::infinity(), d, refusal), POINTPROTO_OK);
  EXPECT_EQ(d, std::sqrt(2.0));  // (3 - 1)^2 / 2
}

}  // namespace
}  // namespace pointproto::testing
