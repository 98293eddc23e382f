// vanrossum's timeStop through the checked family: its lengths (one value
// or one per train of the call), the pair's window against the closed
// double sum written here, matrices (triangle, blocks from any row, with
// marks, on any number of threads) equal to the single distances with the
// ends of their two items, and +inf giving the bits of no window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

// (1/2) sum over pairs of times before T of s_i s_j [exp(-|t_i - t_j| / tau)
// - exp(-(2T - t_i - t_j) / tau)]: the integral of the squared filtered
// difference over (-inf, T], term by term.
double directWindowed(const std::vector<double>& x, const std::vector<double>& y, double tau, double end) {
  std::vector<std::pair<double, double>> t;
  for (double a : x)
    if (a < end) t.emplace_back(a, 1.0);
  for (double b : y)
    if (b < end) t.emplace_back(b, -1.0);
  double s = 0;
  for (const auto& [ti, si] : t)
    for (const auto& [tj, sj] : t)
      s += si * sj * (std::exp(-std::fabs(ti - tj) / tau) - std::exp(-(2 * end - ti - tj) / tau));
  return std::sqrt(std::max(0.0, 0.5 * s));
}

std::int32_t windowed(const Item& a, const Item& b, Given given, double& dist, pointproto_refusal& refusal,
                      const std::int32_t* marks1 = nullptr, const std::int32_t* marks2 = nullptr) {
  const pointproto_points x{a.values.data(), a.n, 1, marks1}, y{b.values.data(), b.n, 1, marks2};
  const pointproto_settings s = given.view();
  return pointproto_distance(POINTPROTO_METRIC_VANROSSUM, &x, &y, &s, nullptr, nullptr, &dist, 1, &refusal);
}

TEST(CheckedVanRossumWindow, IsAPerTrainSettingOfVanRossumOnly) {
  EXPECT_EQ(pointproto_settingByName("timeStop"), POINTPROTO_SETTING_TIME_STOP);
  pointproto_setting_info info{};
  ASSERT_EQ(pointproto_settingInfo(POINTPROTO_SETTING_TIME_STOP, &info), POINTPROTO_OK);
  EXPECT_EQ(info.metrics, 1u << POINTPROTO_METRIC_VANROSSUM);
  EXPECT_EQ(info.builders, 0u);
  EXPECT_EQ(info.shape, POINTPROTO_SHAPE_PER_PATTERN);
  EXPECT_EQ(info.defaultValue, kInf);
  EXPECT_EQ(info.finite, 0);
  // Not a setting of the other metrics.
  const Item a{{1, 2}, 2}, b{{1.5}, 1};
  const pointproto_points x{a.values.data(), a.n, 1, nullptr}, y{b.values.data(), b.n, 1, nullptr};
  Given g;
  g.with(POINTPROTO_SETTING_TIME_STOP, {1.0});
  const pointproto_settings s = g.view();
  double d = -1;
  pointproto_refusal refusal{};
  EXPECT_EQ(pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s, nullptr, nullptr, &d, 1, &refusal),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(refusal.reason, POINTPROTO_REASON_NOT_A_SETTING_OF);
}

// Lengths and values, for a distance (2 trains), a triangle of 4 trains
// and a block of 3 x 2 (5 trains), whatever its rows.
TEST(CheckedVanRossumWindow, LengthsAndValuesAcceptedOrRefused) {
  const Item a{{0.5, 1, 2}, 3}, b{{1.5, 0.2}, 2};
  Flat four, three, two;
  for (const Item& it : {a, b, a, b}) four.add(it);
  for (const Item& it : {a, b, a}) three.add(it);
  for (const Item& it : {b, a}) two.add(it);
  const double nan = std::nan("");
  struct Case {
    std::vector<double> stops;
    std::int32_t distance, pairwise, cross;  // POINTPROTO_OK or the refusal's reason
  };
  const std::int32_t ok = POINTPROTO_OK, length = POINTPROTO_REASON_LENGTH;
  const Case cases[] = {
      {{1.0}, ok, ok, ok},
      {{kInf}, ok, ok, ok},
      {{-kInf}, ok, ok, ok},
      {{1.0, 2.0}, ok, length, length},
      {{1.0, 2.0, 3.0}, length, length, length},  // y's count of the block: refused
      {{1.0, 2.0, 3.0, kInf}, length, ok, length},
      {{1.0, 2.0, 3.0, kInf, -1.0}, length, length, ok},
      {{}, length, length, length},
      {{nan}, POINTPROTO_REASON_NOT_FINITE, POINTPROTO_REASON_NOT_FINITE, POINTPROTO_REASON_NOT_FINITE},
      {{1.0, nan}, POINTPROTO_REASON_NOT_FINITE, length, length},
      {{1.0, 2.0, 3.0, 4.0, nan}, length, length, POINTPROTO_REASON_NOT_FINITE},
  };
  const pointproto_run run{2, nullptr, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "values " << c.stops.size());
    auto check = [&](std::int32_t status, const pointproto_refusal& r, std::int32_t want, std::int64_t expected) {
      if (want == ok) {
        EXPECT_EQ(status, POINTPROTO_OK) << r.text;
        return;
      }
      EXPECT_EQ(status, POINTPROTO_INVALID_ARGUMENT);
      EXPECT_EQ(r.reason, want) << r.text;
      EXPECT_EQ(r.setting, POINTPROTO_SETTING_TIME_STOP);
      if (want == length) {
        EXPECT_EQ(r.value, static_cast<double>(c.stops.size()));
        // The text names the setting and the length it takes.
        EXPECT_NE(std::string(r.text).find("timeStop"), std::string::npos) << r.text;
        EXPECT_NE(std::string(r.text).find("1 or " + std::to_string(expected)), std::string::npos) << r.text;
      }
    };
    Given g;
    g.with(POINTPROTO_SETTING_TIME_STOP, c.stops);
    pointproto_refusal r{};
    double d = -1;
    check(windowed(a, b, g, d, r), r, c.distance, 2);
    const pointproto_settings s = g.view();
    std::vector<double> out(6);
    const pointproto_collection v4 = four.view(), v3 = three.view(), v2 = two.view();
    check(pointproto_pairwise(POINTPROTO_METRIC_VANROSSUM, &v4, &s, &run, out.data(), 6, &r), r, c.pairwise, 4);
    // Rows 1 .. 3 of the block: the length is still that of every item.
    check(pointproto_cross(POINTPROTO_METRIC_VANROSSUM, &v3, &v2, 1, 3, &s, &run, out.data(), 4, &r), r, c.cross, 5);
  }
}

TEST(CheckedVanRossumWindow, EqualsTheClosedDoubleSumWithTheEarlierEnd) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 300; ++trial) {
    // Unsorted trains with ties, on a grid of 1/4; ends on the grid too.
    const Flat c = randomCollection(rng, 2, 1, 20, 40, false);
    Item x = c.items[0], y = c.items[1];
    for (double& t : x.values) t /= 4;
    for (double& t : y.values) t /= 4;
    const double tau = std::ldexp(1.0, static_cast<int>(rng() % 10) - 4);
    const double endX = static_cast<double>(rng() % 48) / 4 - 1, endY = static_cast<double>(rng() % 48) / 4 - 1;
    Given one, both, swapped;
    one.with(POINTPROTO_SETTING_TIME_CONSTANT, {tau}).with(POINTPROTO_SETTING_TIME_STOP, {std::min(endX, endY)});
    both.with(POINTPROTO_SETTING_TIME_CONSTANT, {tau}).with(POINTPROTO_SETTING_TIME_STOP, {endX, endY});
    swapped.with(POINTPROTO_SETTING_TIME_STOP, {endY, endX}).with(POINTPROTO_SETTING_TIME_CONSTANT, {tau});
    pointproto_refusal r{};
    double d1 = -1, d2 = -1, d3 = -1;
    ASSERT_EQ(windowed(x, y, one, d1, r), POINTPROTO_OK) << r.text;
    ASSERT_EQ(windowed(x, y, both, d2, r), POINTPROTO_OK) << r.text;
    ASSERT_EQ(windowed(y, x, swapped, d3, r), POINTPROTO_OK) << r.text;
    const double direct = directWindowed(x.values, y.values, tau, std::min(endX, endY));
    ASSERT_NEAR(d2, direct, 1e-6 * (1 + direct))
        << show(x) << show(y) << " tau " << tau << " ends " << endX << " " << endY;
    EXPECT_TRUE(sameBits(d1, d2));
    EXPECT_NEAR(d3, d2, 1e-12 * (1 + d2));  // the pair the other way round
  }
}

// Every entry is pointproto_distance of its pair with the ends of its two
// items; +inf everywhere gives the entries without the setting.
TEST(CheckedVanRossumWindow, MatricesEqualTheSingleDistancesWithPerTrainEnds) {
  std::mt19937 rng(41);
  const Flat x = randomCollection(rng, 13, 1, 15, 30, false), y = randomCollection(rng, 9, 1, 15, 30, false);
  std::vector<std::int32_t> marksX(x.values.size()), marksY(y.values.size());
  for (auto& m : marksX) m = static_cast<std::int32_t>(rng() % 3);
  for (auto& m : marksY) m = static_cast<std::int32_t>(rng() % 3);
  std::vector<double> stopsX(x.items.size()), stopsY(y.items.size());
  for (double& s : stopsX) s = rng() % 5 == 0 ? kInf : static_cast<double>(rng() % 36);
  for (double& s : stopsY) s = rng() % 5 == 0 ? kInf : static_cast<double>(rng() % 36);
  std::vector<double> stopsXY = stopsX;
  stopsXY.insert(stopsXY.end(), stopsY.begin(), stopsY.end());
  const pointproto_collection vx = x.view(), vy = y.view();
  const double tau = 2.5, mixing = 0.4;
  for (const bool marked : {false, true}) {
    auto single = [&](const Flat& c1, std::size_t i, const std::vector<std::int32_t>& m1, double e1, const Flat& c2,
                      std::size_t j, const std::vector<std::int32_t>& m2, double e2) {
      Given g;
      g.with(POINTPROTO_SETTING_TIME_CONSTANT, {tau}).with(POINTPROTO_SETTING_TIME_STOP, {e1, e2});
      if (marked) g.with(POINTPROTO_SETTING_UNIT_MIXING, {mixing});
      double d = -1;
      pointproto_refusal r{};
      const std::int32_t status = windowed(c1.items[i], c2.items[j], g, d, r,
                                           marked ? m1.data() + c1.offsets[i] : nullptr,
                                           marked ? m2.data() + c2.offsets[j] : nullptr);
      EXPECT_EQ(status, POINTPROTO_OK) << r.text;
      return d;
    };
    for (const std::size_t threads : {1u, 3u, 7u}) {
      SCOPED_TRACE(::testing::Message() << "marked " << marked << " threads " << threads);
      const pointproto_run run{static_cast<std::int32_t>(threads), nullptr, nullptr};
      Given g;
      g.with(POINTPROTO_SETTING_TIME_CONSTANT, {tau}).with(POINTPROTO_SETTING_TIME_STOP, stopsX);
      if (marked) g.with(POINTPROTO_SETTING_UNIT_MIXING, {mixing});
      pointproto_settings s = g.view();
      const std::size_t n = x.items.size(), m = y.items.size();
      std::vector<double> tri(n * (n - 1) / 2, -1);
      pointproto_refusal r{};
      ASSERT_EQ(pointproto_pairwiseMarked(POINTPROTO_METRIC_VANROSSUM, &vx, marked ? marksX.data() : nullptr, &s, &run,
                                          tri.data(), static_cast<std::int64_t>(tri.size()), &r),
                POINTPROTO_OK)
          << r.text;
      for (std::size_t i = 0, e = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j, ++e)
          ASSERT_TRUE(sameBits(tri[e], single(x, i, marksX, stopsX[i], x, j, marksX, stopsX[j]))) << i << " " << j;
      // A block from row 4: row i takes x's value i, column j y's value j.
      Given gc;
      gc.with(POINTPROTO_SETTING_TIME_CONSTANT, {tau}).with(POINTPROTO_SETTING_TIME_STOP, stopsXY);
      if (marked) gc.with(POINTPROTO_SETTING_UNIT_MIXING, {mixing});
      s = gc.view();
      const std::size_t begin = 4, end = 11;
      std::vector<double> block((end - begin) * m, -1);
      ASSERT_EQ(pointproto_crossMarked(POINTPROTO_METRIC_VANROSSUM, &vx, marked ? marksX.data() : nullptr, &vy,
                                       marked ? marksY.data() : nullptr, begin, end, &s, &run, block.data(),
                                       static_cast<std::int64_t>(block.size()), &r),
                POINTPROTO_OK)
          << r.text;
      for (std::size_t i = begin; i < end; ++i)
        for (std::size_t j = 0; j < m; ++j)
          ASSERT_TRUE(sameBits(block[(i - begin) * m + j], single(x, i, marksX, stopsX[i], y, j, marksY, stopsY[j])))
              << i << " " << j;
      // +inf for every train: the entries of no window, to the bit.
      Given gi, gn;
      gi.with(POINTPROTO_SETTING_TIME_CONSTANT, {tau}).with(POINTPROTO_SETTING_TIME_STOP, {kInf});
      gn.with(POINTPROTO_SETTING_TIME_CONSTANT, {tau});
      if (marked) gi.with(POINTPROTO_SETTING_UNIT_MIXING, {mixing}), gn.with(POINTPROTO_SETTING_UNIT_MIXING, {mixing});
      std::vector<double> withInf(tri.size(), -1), without(tri.size(), -2);
      s = gi.view();
      ASSERT_EQ(pointproto_pairwiseMarked(POINTPROTO_METRIC_VANROSSUM, &vx, marked ? marksX.data() : nullptr, &s, &run,
                                          withInf.data(), static_cast<std::int64_t>(tri.size()), &r),
                POINTPROTO_OK);
      s = gn.view();
      ASSERT_EQ(pointproto_pairwiseMarked(POINTPROTO_METRIC_VANROSSUM, &vx, marked ? marksX.data() : nullptr, &s, &run,
                                          without.data(), static_cast<std::int64_t>(tri.size()), &r),
                POINTPROTO_OK);
      for (std::size_t e = 0; e < tri.size(); ++e) ASSERT_TRUE(sameBits(withInf[e], without[e])) << e;
    }
  }
  // The single distance at +inf: the bits of no window.
  for (std::size_t i = 0; i + 1 < x.items.size(); ++i) {
    Given gi, gn;
    gi.with(POINTPROTO_SETTING_TIME_STOP, {kInf, kInf});
    double di = -1, dn = -2;
    pointproto_refusal r{};
    ASSERT_EQ(windowed(x.items[i], x.items[i + 1], gi, di, r), POINTPROTO_OK);
    ASSERT_EQ(windowed(x.items[i], x.items[i + 1], gn, dn, r), POINTPROTO_OK);
    EXPECT_TRUE(sameBits(di, dn));
  }
}

}  // namespace
}  // namespace pointproto::testing
