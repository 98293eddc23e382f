// The table of settings and the registry as a host reads them: every
// setting's name, type, shape, default and range (the defaults those the
// Python, R and command-line hosts gave before they read the table), which
// metrics and builders read it, and the registry's names and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "checks/settings.h"
#include "pointproto_batch.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kIntMax = 2147483647.0;

struct Row {
  const char* name;
  std::int32_t type, shape;
  double value;  // NaN: from the input
  double low;
  bool lowInclusive;
  double high;
  std::vector<std::int32_t> metrics, builders;
  bool finite = true;
};

constexpr std::int32_t D = POINTPROTO_TYPE_DOUBLE, I = POINTPROTO_TYPE_INT, B = POINTPROTO_TYPE_BOOL;
constexpr std::int32_t S = POINTPROTO_SHAPE_SCALAR, C = POINTPROTO_SHAPE_PER_COORDINATE,
                       P = POINTPROTO_SHAPE_PER_PATTERN;
constexpr std::int32_t VP = POINTPROTO_METRIC_VP, MSU = POINTPROTO_METRIC_MSU, ST = POINTPROTO_METRIC_STDIST,
                       OPT = POINTPROTO_METRIC_OPTIMAL, MU = POINTPROTO_METRIC_MULTIUNIT,
                       VR = POINTPROTO_METRIC_VANROSSUM;
constexpr std::int32_t BVP = POINTPROTO_BUILDER_VP, BMSU = POINTPROTO_BUILDER_MSU, GRID = POINTPROTO_BUILDER_GRID,
                       MARG = POINTPROTO_BUILDER_MARGINAL;
const double kFromInput = std::numeric_limits<double>::quiet_NaN();

// In id order. The defaults are the hosts' of before; where they disagreed
// the row says which was kept.
const Row kRows[] = {
    {"shiftCost", D, S, 1, 0, true, kInf, {VP, MSU, MU}, {BVP, BMSU}},
    {"insertCost", D, S, 1, 0, true, kInf, {VP, ST, OPT, MU}, {BVP, BMSU, GRID, MARG}},
    {"deleteCost", D, S, 1, 0, true, kInf, {VP, ST, OPT, MU}, {BVP, BMSU, GRID, MARG}},
    {"unmatchedCost", D, S, 1, 0, true, kInf, {MSU}, {}},
    {"dimWeights", D, C, 1, 0, true, kInf, {ST, OPT}, {GRID, MARG}},
    {"dimKinds", I, C, 1, -2147483648.0, true, kIntMax, {ST, OPT}, {GRID, MARG}},
    {"power", D, S, 1, 0, false, kInf, {ST, OPT}, {GRID, MARG}},
    // Negative tolerances were accepted by Python and refused by R and the
    // command: refused everywhere now.
    {"tolerance", D, S, 0, 0, true, kInf, {ST}, {BVP, BMSU, MARG}},
    // searchDepth = -1 was accepted by R's stdist alone.
    {"searchDepth", I, S, 0, 0, true, kIntMax, {ST}, {MARG}},
    {"greedyOnly", B, S, 1, 0, true, 1, {ST}, {MARG}},
    {"patternWeights", D, P, 1, 0, true, kInf, {}, {BVP, BMSU, GRID, MARG}},
    {"candGap", D, S, 0, 0, true, kInf, {}, {BVP, BMSU}},
    {"maxProto", I, S, kFromInput, 0, true, kIntMax, {}, {BVP, BMSU}},
    {"maxPatternSize", I, S, kFromInput, 0, true, kIntMax, {}, {MARG}},
    {"dimTolerance", D, C, 0, 0, true, kInf, {}, {GRID, MARG}},
    {"dimMaxValues", I, C, 0, 0, true, kIntMax, {}, {GRID}},
    {"maxCandidates", I, S, 1e6, 1, true, kIntMax, {}, {GRID}},
    {"latticeSizes", I, C, 3, 1, true, kIntMax, {}, {MARG}},
    {"spacingFrac", D, C, 0.1, 0, true, kInf, {}, {MARG}},
    // The lattice limit was 1e5 in Python, 1e6 in R and none in the command.
    {"maxLattice", I, S, 1e6, 1, true, kIntMax, {}, {MARG}},
    // +infinity allowed: pairs of different marks never matched.
    {"labelCost", D, S, 1, 0, true, kInf, {OPT, MU}, {}, false},
};

std::uint32_t mask(const std::vector<std::int32_t>& ids) {
  std::uint32_t m = 0;
  for (std::int32_t id : ids) m |= 1u << id;
  return m;
}

TEST(SettingTable, EveryRowIsTheHostsOldSetting) {
  // Rows added later (by new metrics) are checked by the test below.
  ASSERT_GE(pointproto_settingCount(), static_cast<std::int32_t>(std::size(kRows)));
  EXPECT_EQ(static_cast<std::size_t>(pointproto_settingCount()), pointproto::checks::kSettingIds);
  for (std::int32_t id = 0; id < static_cast<std::int32_t>(std::size(kRows)); ++id) {
    const Row& want = kRows[id];
    pointproto_setting_info got{};
    ASSERT_EQ(pointproto_settingInfo(id, &got), POINTPROTO_OK);
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.id, id);
    EXPECT_STREQ(got.name, want.name);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.shape, want.shape);
    if (std::isnan(want.value)) {
      EXPECT_TRUE(got.defaultFromInput);
      EXPECT_TRUE(std::isnan(got.defaultValue));
    } else {
      EXPECT_FALSE(got.defaultFromInput);
      EXPECT_EQ(got.defaultValue, want.value);
    }
    EXPECT_EQ(got.low, want.low);
    EXPECT_EQ(got.lowInclusive != 0, want.lowInclusive);
    EXPECT_EQ(got.high, want.high);
    EXPECT_EQ(got.finite != 0, want.finite);
    EXPECT_EQ(got.metrics, mask(want.metrics));
    EXPECT_EQ(got.builders, mask(want.builders));
    EXPECT_GT(std::string(got.help).size(), 10u);
    EXPECT_EQ(pointproto_settingByName(want.name), id);
  }
  pointproto_setting_info info{};
  EXPECT_EQ(pointproto_settingInfo(-1, &info), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(pointproto_settingInfo(pointproto_settingCount(), &info), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(pointproto_settingInfo(0, nullptr), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(pointproto_settingByName("insert_cost"), -1);
  EXPECT_EQ(pointproto_settingByName(nullptr), -1);
}

// Every row, old or new: a unique name, a default inside its own range.
TEST(SettingTable, EveryRowIsWellFormed) {
  std::set<std::string> names;
  for (std::int32_t id = 0; id < pointproto_settingCount(); ++id) {
    pointproto_setting_info s{};
    ASSERT_EQ(pointproto_settingInfo(id, &s), POINTPROTO_OK);
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.id, id);
    EXPECT_TRUE(names.insert(s.name).second) << "a name given twice";
    EXPECT_TRUE(s.name[0] >= 'a' && s.name[0] <= 'z') << "camelCase";
    EXPECT_LT(s.low, s.high);
    if (!s.defaultFromInput) {
      EXPECT_TRUE(s.defaultValue > s.low || (s.lowInclusive && s.defaultValue == s.low));
      EXPECT_TRUE(s.defaultValue < s.high || (s.highInclusive && s.defaultValue == s.high));
    }
    EXPECT_NE(s.metrics | s.builders, 0u) << "read by no metric and no builder";
  }
}

// A metric's list of settings and the table's masks say the same.
TEST(Registry, MetricsListTheSettingsTheTableGivesThem) {
  const char* names[] = {"vp", "msu", "stdist", "optimal", "vanrossum", "multiunit"};
  ASSERT_EQ(pointproto_metricCount(), 6);
  for (std::int32_t k = 0; k < pointproto_metricCount(); ++k) {
    pointproto_metric_info m{};
    ASSERT_EQ(pointproto_metricInfo(k, &m), POINTPROTO_OK);
    EXPECT_EQ(pointproto_metricByName(m.name), m.id);
    EXPECT_STREQ(m.name, names[k]);
    EXPECT_EQ(m.hasMatching != 0, m.id != VR) << m.name << ": the van Rossum distance has no matching";
    // Marks reach matrices through the marked entry points: every metric has matrices.
    EXPECT_EQ(m.hasMatrices, 1) << m.name << ": every metric, optimal and multiunit included, has matrices";
    EXPECT_EQ(m.items, m.id <= POINTPROTO_METRIC_MSU || m.id == MU || m.id == VR ? POINTPROTO_ITEMS_TRAINS
                                                                                 : POINTPROTO_ITEMS_PATTERNS);
    std::set<std::int32_t> listed(m.settings, m.settings + m.nSettings);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(m.nSettings)) << "no setting twice";
    for (std::int32_t id = 0; id < pointproto_settingCount(); ++id) {
      pointproto_setting_info s{};
      pointproto_settingInfo(id, &s);
      EXPECT_EQ(listed.count(id) == 1, (s.metrics >> m.id & 1u) == 1u) << m.name << " " << s.name;
    }
  }
  EXPECT_EQ(pointproto_metricByName("pattern"), POINTPROTO_METRIC_STDIST);
  EXPECT_EQ(pointproto_metricByName("Pattern"), -1);
  EXPECT_EQ(pointproto_metricByName("vp msu"), -1);
  pointproto_metric_info m{};
  EXPECT_EQ(pointproto_metricInfo(pointproto_metricCount(), &m), POINTPROTO_INVALID_ARGUMENT);
}

TEST(Registry, BuildersListTheSettingsTheTableGivesThem) {
  const char* names[][2] = {{"vp", "vpProto"}, {"msu", "msuProto"}, {"grid", "kernProto"}, {"marginal", "margPT"}};
  ASSERT_EQ(pointproto_builderCount(), 4);
  for (std::int32_t k = 0; k < pointproto_builderCount(); ++k) {
    pointproto_builder_info b{};
    ASSERT_EQ(pointproto_builderInfo(k, &b), POINTPROTO_OK);
    EXPECT_STREQ(b.name, names[k][0]);
    EXPECT_STREQ(b.routine, names[k][1]);
    EXPECT_EQ(pointproto_builderByName(b.name), b.id);
    EXPECT_EQ(pointproto_builderByName(b.routine), b.id);
    EXPECT_EQ(b.hasMatch != 0, b.items == POINTPROTO_ITEMS_PATTERNS);
    std::set<std::int32_t> listed(b.settings, b.settings + b.nSettings);
    for (std::int32_t id = 0; id < pointproto_settingCount(); ++id) {
      pointproto_setting_info s{};
      pointproto_settingInfo(id, &s);
      EXPECT_EQ(listed.count(id) == 1, (s.builders >> b.id & 1u) == 1u) << b.name << " " << s.name;
    }
  }
}

TEST(Registry, EveryReasonAndArgumentHasOneName) {
  std::set<std::string> seen;
  for (std::int32_t r = 0; r < POINTPROTO_REASON_COUNT; ++r) {
    ASSERT_NE(pointproto_reasonName(r), nullptr) << r;
    EXPECT_TRUE(seen.insert(pointproto_reasonName(r)).second) << pointproto_reasonName(r);
  }
  EXPECT_EQ(pointproto_reasonName(POINTPROTO_REASON_COUNT), nullptr);
  EXPECT_EQ(pointproto_reasonName(-1), nullptr);
  EXPECT_STREQ(pointproto_argumentName(POINTPROTO_ARG_LABELS), "labels");
  EXPECT_EQ(pointproto_argumentName(POINTPROTO_ARG_COUNT), nullptr);
  EXPECT_EQ(pointproto_abiVersion(), POINTPROTO_BATCH_ABI);
}

}  // namespace
