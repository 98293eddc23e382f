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

double directVanRossum(const std::vector<double>& x, const std::vector<double>& y, double tau) {
  auto k = [tau](const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (double u : a)
      for (double v : b) s += std::exp(-std::fabs(u - v) / tau);
    return s;
  };
  return std::sqrt(std::max(0.0, 0.5 * (k(x, x) + k(y, y) - 2 * k(x, y))));
}

std::int32_t checkedDistance(const Item& a, const Item& b, double tau, double& dist, pointproto_refusal& refusal,
                             std::int32_t* match1 = nullptr) {
  const pointproto_points x{a.values.data(), a.n, 1, nullptr}, y{b.values.data(), b.n, 1, nullptr};
  const pointproto_setting_value v{POINTPROTO_SETTING_TIME_CONSTANT, 1, &tau};
  const pointproto_settings s{&v, 1};
  return pointproto_distance(POINTPROTO_METRIC_VANROSSUM, &x, &y, &s, match1, nullptr, &dist, 1, &refusal);
}

TEST(CheckedVanRossum, IsInTheRegistryWithItsTimeConstant) {
  EXPECT_EQ(pointproto_metricByName("vanrossum"), POINTPROTO_METRIC_VANROSSUM);
  EXPECT_EQ(pointproto_settingByName("timeConstant"), POINTPROTO_SETTING_TIME_CONSTANT);
  pointproto_setting_info info{};
  ASSERT_EQ(pointproto_settingInfo(POINTPROTO_SETTING_TIME_CONSTANT, &info), POINTPROTO_OK);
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
    std::size_t e = 0;
    for (std::size_t i = 0; i < c.items.size(); ++i)
      for (std::size_t j = i + 1; j < c.items.size(); ++j, ++e) {
        double d = -1;
        ASSERT_EQ(checkedDistance(c.items[i], c.items[j], tau, d, refusal), POINTPROTO_OK);
        ASSERT_TRUE(sameBits(out[e], d)) << i << " " << j;
        const double direct = directVanRossum(c.items[i].values, c.items[j].values, tau);
        ASSERT_NEAR(d, direct, 1e-9 * (1 + direct)) << show(c.items[i]) << " " << show(c.items[j]);
      }
  }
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
  EXPECT_EQ(d, -1.0);
  // The limits are settings like any other.
  EXPECT_EQ(checkedDistance(a, b, 0.0, d, refusal), POINTPROTO_OK);
  EXPECT_EQ(d, std::sqrt(2.0));  // 4 times, none coincident: D^2 = 4 / 2
  EXPECT_EQ(checkedDistance(a, b, std::numeric_limits<double>::infinity(), d, refusal), POINTPROTO_OK);
  EXPECT_EQ(d, std::sqrt(2.0));  // (3 - 1)^2 / 2
}

}  // namespace
}  // namespace pointproto::testing
