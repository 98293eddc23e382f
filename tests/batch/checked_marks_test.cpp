// Marks through the checked layer: the multiunit metric against the edit
// distances of the same layer (labelCost +infinity: the sum over the units;
// 0: the merged trains), the optimal metric with marks on patterns, and the
// refusals of missing marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The number of points is units.size(), so units is needed even where no marks are passed on.
// times holds that many values per dimension, column-major: {{0, 0}, {1}} is one 2-D point with
// mark 1.
struct Marked {
  std::vector<double> times;
  std::vector<std::int32_t> units;
};

// Match entries start at -9 and dist at -1, values no successful call returns, so the tests can
// tell an untouched output from a written one.
struct Outcome {
  std::int32_t status = -1;
  double dist = -1;
  std::vector<std::int32_t> match1, match2;
  pointproto_refusal refusal{};
};

// marks1 and marks2 decide whether the units are handed over or a null pointer in their place. The
// point counts come from the units either way, so a test can withhold marks without changing the
// size of the item.
Outcome run(std::int32_t metric, const Marked& a, const Marked& b, std::int32_t nDims, Given& given, bool marks1 = true,
            bool marks2 = true) {
  Outcome r;
  const auto n1 = static_cast<std::int64_t>(a.units.size()), n2 = static_cast<std::int64_t>(b.units.size());
  r.match1.assign(static_cast<std::size_t>(n1), -9);
  r.match2.assign(static_cast<std::size_t>(n2), -9);
  const pointproto_points x{a.times.data(), n1, nDims, marks1 ? a.units.data() : nullptr};
  const pointproto_points y{b.times.data(), n2, nDims, marks2 ? b.units.data() : nullptr};
  const pointproto_settings s = given.view();
  r.status = pointproto_distance(metric, &x, &y, &s, r.match1.data(), r.match2.data(), &r.dist, 1, &r.refusal);
  return r;
}

// The reference for the multiunit metric: the unmarked edit distance at shift cost q with insert
// and delete at their defaults. The zero units serve only to give run() the lengths. The status is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
double vp(const std::vector<double>& a, const std::vector<double>& b, double q) {
  Given g;
  g.with(POINTPROTO_SETTING_SHIFT_COST, {q});
  const Outcome r = run(POINTPROTO_METRIC_VP, {a, std::vector<std::int32_t>(a.size())},
                        {b, std::vector<std::int32_t>(b.size())}, 1, g, false, false);
  EXPECT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
  return r.dist;
}

// Unsorted trains of 1 to 3 units, up to 8 spikes per unit.
Marked randomTrain(std::mt19937& rng, int units) {
  Marked t;
  std::uniform_real_distribution<double> time(0.0, 2.0);
  for (int u = 0; u < units; ++u)
    for (unsigned k = rng() % 9; k > 0; --k) {
      t.times.push_back(time(rng));
      // The marks are -7, 3 and 13, with gaps and one below zero, so code that takes a mark for an
      // index or a count from 0 does not pass.
      t.units.push_back(10 * u - 7);
    }
  // Indices are shuffled rather than the times, so each time keeps its own unit.
  std::vector<std::size_t> order(t.units.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), rng);
  Marked s;
  for (std::size_t k : order) {
    s.times.push_back(t.times[k]);
    s.units.push_back(t.units[k]);
  }
  return s;
}

std::vector<double> unit(const Marked& t, std::int32_t u) {
  std::vector<double> out;
  for (std::size_t k = 0; k < t.units.size(); ++k)
    if (t.units[k] == u) out.push_back(t.times[k]);
  return out;
}

TEST(CheckedMarks, IsInTheRegistryWithItsLabelCost) {
  ASSERT_EQ(pointproto_metricByName("multiunit"), POINTPROTO_METRIC_MULTIUNIT);
  pointproto_metric_info m{};
  // The loop ends with m at the multiunit entry or, if there is none, at the last one. The
  // assertion on m.id after it tells the two apart.
  for (std::int32_t k = 0; k < pointproto_metricCount(); ++k) {
    ASSERT_EQ(pointproto_metricInfo(k, &m), POINTPROTO_OK);
    if (m.id == POINTPROTO_METRIC_MULTIUNIT) break;
  }
  ASSERT_EQ(m.id, POINTPROTO_METRIC_MULTIUNIT);
  EXPECT_EQ(m.items, POINTPROTO_ITEMS_TRAINS);
  EXPECT_TRUE(m.hasMatching);
  EXPECT_TRUE(m.hasMatrices) << "matrices take marks through the marked entry points";
  // Compared as a list, so the order of the settings is held fixed as well as their presence.
  EXPECT_EQ(std::vector<std::int32_t>(m.settings, m.settings + m.nSettings),
            (std::vector<std::int32_t>{POINTPROTO_SETTING_SHIFT_COST, POINTPROTO_SETTING_LABEL_COST,
                                       POINTPROTO_SETTING_INSERT_COST, POINTPROTO_SETTING_DELETE_COST}));

  ASSERT_EQ(pointproto_settingByName("labelCost"), POINTPROTO_SETTING_LABEL_COST);
  pointproto_setting_info info{};
  ASSERT_EQ(pointproto_settingInfo(POINTPROTO_SETTING_LABEL_COST, &info), POINTPROTO_OK);
  // metrics is a mask with one bit per metric id. Equality means that exactly these two metrics
  // read labelCost; the zero below means that no builder does.
  EXPECT_EQ(info.metrics, (1u << POINTPROTO_METRIC_OPTIMAL) | (1u << POINTPROTO_METRIC_MULTIUNIT));
  EXPECT_EQ(info.builders, 0u);
  EXPECT_EQ(info.defaultValue, 1.0);
  EXPECT_EQ(info.low, 0.0);
  EXPECT_TRUE(info.lowInclusive);
  EXPECT_EQ(info.high, kInf);
  EXPECT_TRUE(info.highInclusive) << "+infinity forbids pairs of different marks";
  EXPECT_FALSE(info.finite);
  // The first family's costs are read by multiunit too.
  for (const std::int32_t id :
       {POINTPROTO_SETTING_SHIFT_COST, POINTPROTO_SETTING_INSERT_COST, POINTPROTO_SETTING_DELETE_COST}) {
    ASSERT_EQ(pointproto_settingInfo(id, &info), POINTPROTO_OK);
    EXPECT_TRUE(info.metrics >> POINTPROTO_METRIC_MULTIUNIT & 1u) << info.name;
  }
  // Negative and NaN label costs are refused.
  const Marked a{{0.5}, {1}}, b{{0.4}, {2}};
  // NaN compares false with both bounds, so a plain range test written as "below low or above
  // high" would let it through.
  for (const double bad : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
    Given g;
    g.with(POINTPROTO_SETTING_LABEL_COST, {bad});
    EXPECT_EQ(run(POINTPROTO_METRIC_MULTIUNIT, a, b, 1, g).status, POINTPROTO_INVALID_ARGUMENT) << bad;
  }
}

TEST(CheckedMarks, MultiUnitAtTheLimitsOfTheLabelCost) {
  std::mt19937 rng(2103);
  for (int units = 1; units <= 3; ++units)
    for (const double q : {1.0, 5.0, 40.0})
      for (int round = 0; round < 6; ++round) {
        const Marked a = randomTrain(rng, units), b = randomTrain(rng, units);
        Given apart;
        apart.with(POINTPROTO_SETTING_SHIFT_COST, {q}).with(POINTPROTO_SETTING_LABEL_COST, {kInf});
        const Outcome r = run(POINTPROTO_METRIC_MULTIUNIT, a, b, 1, apart);
        ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
        double sum = 0;
        for (int u = 0; u < units; ++u) sum += vp(unit(a, 10 * u - 7), unit(b, 10 * u - 7), q);
        // The two values add the same costs in different orders, so they may differ by rounding.
        // The tolerance is relative, with a floor of 1e-12 for sums below 1.
        EXPECT_NEAR(r.dist, sum, 1e-12 * std::max(1.0, sum)) << units << " units, q " << q;
        // The matching in the caller's order, never across units.
        for (std::size_t i = 0; i < r.match1.size(); ++i)
          if (r.match1[i] >= 0) {
            EXPECT_EQ(r.match2[static_cast<std::size_t>(r.match1[i])], static_cast<std::int32_t>(i));
            EXPECT_EQ(a.units[i], b.units[static_cast<std::size_t>(r.match1[i])]);
          }

        Given pooled;
        pooled.with(POINTPROTO_SETTING_SHIFT_COST, {q}).with(POINTPROTO_SETTING_LABEL_COST, {0.0});
        const Outcome merged = run(POINTPROTO_METRIC_MULTIUNIT, a, b, 1, pooled);
        ASSERT_EQ(merged.status, POINTPROTO_OK) << merged.refusal.text;
        const double whole = vp(a.times, b.times, q);
        EXPECT_NEAR(merged.dist, whole, 1e-12 * std::max(1.0, whole)) << units << " units, q " << q;

        // In between, the distance lies between the two limits.
        Given between;
        // Raising the label cost can only make a matching dearer, so the distance at 0.7 cannot
        // fall below that at 0 or exceed that at infinity. As 0.7 is less than the 2 of a deletion
        // and an insertion, pairs across units can still pay off.
        between.with(POINTPROTO_SETTING_SHIFT_COST, {q}).with(POINTPROTO_SETTING_LABEL_COST, {0.7});
        const Outcome mid = run(POINTPROTO_METRIC_MULTIUNIT, a, b, 1, between);
        ASSERT_EQ(mid.status, POINTPROTO_OK);
        EXPECT_LE(mid.dist, sum + 1e-12 * std::max(1.0, sum));
        EXPECT_GE(mid.dist, whole - 1e-12 * std::max(1.0, whole));
      }
}

TEST(CheckedMarks, OptimalPatternsWithMarks) {
  // Two 2-D points at the same place with other marks, insert = delete = 1.
  const Marked a{{0, 0}, {1}}, b{{0, 0}, {2}};
  struct Case {
    double labelCost, dist;
    std::int32_t match;
  };
  // The points coincide, so pairing costs just the label cost, and leaving both unmatched costs 1
  // + 1 = 2. At 0.25 the pair is cheaper. At 2.0 both cost the same, and the expected -1 fixes
  // that the tie leaves the points unmatched.
  for (const Case& c : {Case{kInf, 2.0, -1}, Case{0.0, 0.0, 0}, Case{0.25, 0.25, 0}, Case{2.0, 2.0, -1}}) {
    Given g;
    g.with(POINTPROTO_SETTING_LABEL_COST, {c.labelCost});
    const Outcome r = run(POINTPROTO_METRIC_OPTIMAL, a, b, 2, g);
    ASSERT_EQ(r.status, POINTPROTO_OK) << r.refusal.text;
    EXPECT_EQ(r.dist, c.dist) << "labelCost " << c.labelCost;
    EXPECT_EQ(r.match1[0], c.match) << "labelCost " << c.labelCost;
  }
  // Without marks the label cost changes nothing.
  Given g;
  g.with(POINTPROTO_SETTING_LABEL_COST, {kInf});
  const Outcome plain = run(POINTPROTO_METRIC_OPTIMAL, a, b, 2, g, false, false);
  ASSERT_EQ(plain.status, POINTPROTO_OK);
  EXPECT_EQ(plain.dist, 0.0);
}

TEST(CheckedMarks, MissingMarksAreRefused) {
  const Marked a{{0.5, 1.5}, {1, 2}}, b{{0.4}, {1}};
  struct Case {
    const char* name;
    std::int32_t metric;
    bool marks1, marks2;
    std::int32_t argument;
  };
  // Multiunit needs marks on both sides. The optimal metric also works without any, as the test
  // before shows, but not with marks on one side only; the refusal then names the side that lacks
  // them.
  const Case cases[] = {
      {"multiunit without the first train's units", POINTPROTO_METRIC_MULTIUNIT, false, true, POINTPROTO_ARG_X},
      {"multiunit without the second train's units", POINTPROTO_METRIC_MULTIUNIT, true, false, POINTPROTO_ARG_Y},
      {"optimal with marks on one pattern only", POINTPROTO_METRIC_OPTIMAL, true, false, POINTPROTO_ARG_Y},
  };
  for (const Case& c : cases) {
    Given g;
    Outcome r = run(c.metric, a, b, 1, g, c.marks1, c.marks2);
    EXPECT_EQ(r.status, POINTPROTO_INVALID_ARGUMENT) << c.name;
    EXPECT_EQ(r.refusal.reason, POINTPROTO_REASON_NULL) << c.name;
    EXPECT_EQ(r.refusal.argument, c.argument) << c.name;
    EXPECT_EQ(r.match1, std::vector<std::int32_t>(2, -9)) << c.name << ": nothing written";
  }
  // An empty train needs no marks.
  Given g;
  // The one spike of b is inserted at the default cost, hence the distance of 1. A null pointer is
  // accepted for the first train because there is no mark to read.
  const Outcome empty = run(POINTPROTO_METRIC_MULTIUNIT, {{}, {}}, b, 1, g, false, true);
  EXPECT_EQ(empty.status, POINTPROTO_OK) << empty.refusal.text;
  EXPECT_EQ(empty.dist, 1.0);
}

}  // namespace
}  // namespace pointproto::testing
