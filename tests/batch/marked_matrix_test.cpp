// Matrices with marks (multiunit; optimal and vanrossum with marks) and the
// banded edit distance, through the C entry points: pointproto_distance on
// each pair, with its marks, is the oracle of every entry, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

// Used as a label cost in two cases below, so the settings must accept an infinite value and the
// matrix must still match the single distance to the bit.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A collection with one mark per point, in the order of its values.
struct MarkedFlat {
  Flat flat;
  // All marks end to end, in the layout of the flat values, as the matrix entry points take them:
  // one pointer for the whole collection.
  std::vector<std::int32_t> marks;
  // The same marks cut per item, for pointproto_distance, which sees one item at a time. Both
  // copies must stay in step, or the oracle would compare differently marked points.
  std::vector<std::vector<std::int32_t>> itemMarks;
};

// Small integer times or coordinates (ties common), trains left unsorted,
// marks from 0 .. units - 1, some items empty.
MarkedFlat randomMarked(std::mt19937& rng, std::size_t count, std::int32_t nDims, int units) {
  MarkedFlat c{Flat(nDims), {}, {}};
  // Sizes count points, not coordinates. The standard leaves the algorithm of these distributions
  // to the library, so the drawn data can differ between platforms; the tests therefore compare
  // with an oracle and hold no fixed distances.
  std::uniform_int_distribution<int> size(0, 6), value(0, 5), unit(0, units - 1);
  for (std::size_t p = 0; p < count; ++p) {
    Item item;
    item.n = size(rng);
    // Coordinates are stored for each point in turn, while marks go one to a point: 4 points in 2
    // dimensions make 8 values and 4 marks.
    item.values.resize(static_cast<std::size_t>(item.n) * static_cast<std::size_t>(nDims));
    for (double& v : item.values) v = value(rng);
    std::vector<std::int32_t> m(static_cast<std::size_t>(item.n));
    for (auto& u : m) u = unit(rng);
    c.flat.add(item);
    // Appended in the same pass as the item itself, which keeps the marks aligned with the points
    // of the flat collection. An empty item adds nothing here but still gets an empty entry in
    // itemMarks, so that itemMarks[p] belongs to item p.
    c.marks.insert(c.marks.end(), m.begin(), m.end());
    c.itemMarks.push_back(m);
  }
  return c;
}

// pointproto_distance of one pair (no matching), each item with its marks
// when `marked`.
double single(std::int32_t metric, const MarkedFlat& c1, std::size_t p1, const MarkedFlat& c2, std::size_t p2,
              Given& given, bool marked) {
  const Item& a = c1.flat.items[p1];
  const Item& b = c2.flat.items[p2];
  const pointproto_points x{a.values.data(), a.n, c1.flat.nDims, marked ? c1.itemMarks[p1].data() : nullptr};
  const pointproto_points y{b.values.data(), b.n, c2.flat.nDims, marked ? c2.itemMarks[p2].data() : nullptr};
  const pointproto_settings s = given.view();
  // Starts at a value that no distance takes. The check below is an EXPECT because gtest's ASSERT
  // macros need a function returning void; after a failed call this function still returns, and a
  // d left at -1 then fails the caller's comparison too.
  double d = -1;
  pointproto_refusal r{};
  EXPECT_EQ(pointproto_distance(metric, &x, &y, &s, nullptr, nullptr, &d, 1, &r), POINTPROTO_OK) << r.text;
  return d;
}

struct MarkedCase {
  // Becomes part of the test's name through the generator given at instantiation, so it must be
  // unique in the table and hold only letters, digits and underscores.
  const char* name;
  std::int32_t metric;
  std::int32_t nDims;
  std::int32_t setting;  // -1: none
  // Read only when a setting is given; the 0.0 of optimal_2d_default goes nowhere.
  double value;
};

const MarkedCase kMarkedCases[] = {
    {"multiunit_label_cost_1", POINTPROTO_METRIC_MULTIUNIT, 1, POINTPROTO_SETTING_LABEL_COST, 1.0},
    {"multiunit_label_cost_0", POINTPROTO_METRIC_MULTIUNIT, 1, POINTPROTO_SETTING_LABEL_COST, 0.0},
    {"multiunit_units_apart", POINTPROTO_METRIC_MULTIUNIT, 1, POINTPROTO_SETTING_LABEL_COST, kInf},
    {"optimal_1d_label_cost_half", POINTPROTO_METRIC_OPTIMAL, 1, POINTPROTO_SETTING_LABEL_COST, 0.5},
    {"optimal_2d_label_cost_inf", POINTPROTO_METRIC_OPTIMAL, 2, POINTPROTO_SETTING_LABEL_COST, kInf},
    {"optimal_2d_default", POINTPROTO_METRIC_OPTIMAL, 2, -1, 0.0},
    {"vanrossum_units_apart", POINTPROTO_METRIC_VANROSSUM, 1, POINTPROTO_SETTING_UNIT_MIXING, 0.0},
    {"vanrossum_mixing_half", POINTPROTO_METRIC_VANROSSUM, 1, POINTPROTO_SETTING_UNIT_MIXING, 0.5},
    {"vanrossum_pooled", POINTPROTO_METRIC_VANROSSUM, 1, POINTPROTO_SETTING_UNIT_MIXING, 1.0},
};

class MarkedMatrixTest : public ::testing::TestWithParam<MarkedCase> {};

TEST_P(MarkedMatrixTest, EveryEntryIsTheSingleDistanceOfItsPair) {
  const MarkedCase& c = GetParam();
  Given given;
  // With setting -1 nothing is added, so that case runs the metric on its defaults, in the matrix
  // and in the oracle alike.
  if (c.setting >= 0) given.with(c.setting, {c.value});
  // The seed depends on metric and dimension but not on the setting, so the three multiunit cases
  // run on the same trains and differ in label cost alone. y is drawn from the same generator
  // after x and so is not a copy of it.
  std::mt19937 rng(20261226u + static_cast<unsigned>(c.metric) * 7u + static_cast<unsigned>(c.nDims));
  const MarkedFlat x = randomMarked(rng, 9, c.nDims, 3);
  const MarkedFlat y = randomMarked(rng, 7, c.nDims, 3);
  const pointproto_collection xv = x.flat.view(), yv = y.flat.view();
  const std::size_t n = x.flat.items.size(), m = y.flat.items.size();
  // The same inputs and the same expected values serve both thread counts, so a result that
  // depends on how the work is shared out shows up as a failure.
  for (std::int32_t threads : {1, 5}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const pointproto_run run{threads, nullptr, nullptr};
    const pointproto_settings s = given.view();
    pointproto_refusal r{};

    // One entry for each pair i < j: 9 trains give 36. The fill of -7.0 is no distance, so an
    // entry that is never written fails its comparison.
    std::vector<double> tri(n * (n - 1) / 2, -7.0);
    ASSERT_EQ(pointproto_pairwiseMarked(c.metric, &xv, x.marks.data(), &s, &run, tri.data(),
                                        static_cast<std::int64_t>(tri.size()), &r),
              POINTPROTO_OK)
        << r.text;
    // k follows the upper triangle row by row. With n = 9, row 0 takes entries 0 to 7, so pair (1,
    // 2) is entry 8.
    for (std::size_t i = 0, k = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j, ++k)
        EXPECT_TRUE(sameBits(tri[k], single(c.metric, x, i, x, j, given, true)))
            << "pair " << i << ", " << j << ": " << tri[k];

    // Rows 2 .. 7 of the block.
    std::vector<double> block(6 * m, -7.0);
    // The row range is half open: 2, 8 means rows 2 to 7, hence 6 * m entries. x and its marks are
    // still passed whole, so the callee has to find the marks of row 2 behind those of rows 0 and
    // 1.
    ASSERT_EQ(pointproto_crossMarked(c.metric, &xv, x.marks.data(), &yv, y.marks.data(), 2, 8, &s, &run, block.data(),
                                     static_cast<std::int64_t>(block.size()), &r),
              POINTPROTO_OK)
        << r.text;
    // Rows are stored relative to the first one asked for: with m = 7, pair (3, 4) is at (3 - 2) *
    // 7 + 4 = 11.
    for (std::size_t i = 2; i < 8; ++i)
      for (std::size_t j = 0; j < m; ++j)
        EXPECT_TRUE(sameBits(block[(i - 2) * m + j], single(c.metric, x, i, y, j, given, true)))
            << "pair " << i << ", " << j << ": " << block[(i - 2) * m + j];
  }
}

INSTANTIATE_TEST_SUITE_P(Metrics, MarkedMatrixTest, ::testing::ValuesIn(kMarkedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without marks, optimal and vanrossum matrices stay the single distances
// without marks (the marked entry points with NULL marks, and the old ones).
TEST(MarkedMatrix, NoMarksGiveTheDistancesWithoutMarks) {
  std::mt19937 rng(7u);
  for (std::int32_t metric : {POINTPROTO_METRIC_OPTIMAL, POINTPROTO_METRIC_VANROSSUM}) {
    // Marks are drawn here too but never handed over: the matrix gets a null pointer and the
    // oracle is called with marked = false.
    const MarkedFlat x = randomMarked(rng, 6, 1, 2);
    const pointproto_collection xv = x.flat.view();
    Given given;
    const pointproto_settings s = given.view();
    // Six trains have 6 * 5 / 2 = 15 pairs, the length passed to both calls below.
    std::vector<double> a(15, -7.0), b(15, -7.0);
    pointproto_refusal r{};
    ASSERT_EQ(pointproto_pairwiseMarked(metric, &xv, nullptr, &s, nullptr, a.data(), 15, &r), POINTPROTO_OK);
    ASSERT_EQ(pointproto_pairwise(metric, &xv, &s, nullptr, b.data(), 15, &r), POINTPROTO_OK);
    for (std::size_t i = 0, k = 0; i < 6; ++i)
      for (std::size_t j = i + 1; j < 6; ++j, ++k) {
        EXPECT_TRUE(sameBits(a[k], single(metric, x, i, x, j, given, false))) << metric << " " << i << " " << j;
        EXPECT_TRUE(sameBits(a[k], b[k]));
      }
  }
}

// The marks rule, collection by collection: refused before anything is
// written, naming the collection without marks.
struct MarksRefusal {
  const char* name;
  std::int32_t metric;
  // Whether the marks of each collection are passed or replaced by a null pointer. In a pairwise
  // case marksY is not used, as there is no second collection.
  bool marksX, marksY;
  bool cross;
  bool emptyY;  // y of empty trains only
  std::int32_t status;
  std::int32_t argument;  // -1 when accepted
};

// For optimal and vanrossum the refused rows are those with marks on one side only, as marks on
// neither side are accepted in the test above. Multiunit is refused even when no marks are given
// at all, and the argument then names x.
const MarksRefusal kMarksRefusals[] = {
    {"multiunit_pairwise_without_marks", POINTPROTO_METRIC_MULTIUNIT, false, false, false, false,
     POINTPROTO_INVALID_ARGUMENT, POINTPROTO_ARG_X},
    {"multiunit_marks_on_x_only", POINTPROTO_METRIC_MULTIUNIT, true, false, true, false, POINTPROTO_INVALID_ARGUMENT,
     POINTPROTO_ARG_Y},
    {"multiunit_marks_on_y_only", POINTPROTO_METRIC_MULTIUNIT, false, true, true, false, POINTPROTO_INVALID_ARGUMENT,
     POINTPROTO_ARG_X},
    {"optimal_marks_on_x_only", POINTPROTO_METRIC_OPTIMAL, true, false, true, false, POINTPROTO_INVALID_ARGUMENT,
     POINTPROTO_ARG_Y},
    {"optimal_marks_on_y_only", POINTPROTO_METRIC_OPTIMAL, false, true, true, false, POINTPROTO_INVALID_ARGUMENT,
     POINTPROTO_ARG_X},
    {"vanrossum_marks_on_x_only", POINTPROTO_METRIC_VANROSSUM, true, false, true, false, POINTPROTO_INVALID_ARGUMENT,
     POINTPROTO_ARG_Y},
    {"vanrossum_marks_on_y_only", POINTPROTO_METRIC_VANROSSUM, false, true, true, false, POINTPROTO_INVALID_ARGUMENT,
     POINTPROTO_ARG_X},
    // A collection without points needs no marks, as an empty item does.
    {"multiunit_y_of_empty_trains", POINTPROTO_METRIC_MULTIUNIT, true, false, true, true, POINTPROTO_OK, -1},
    {"optimal_y_of_empty_patterns", POINTPROTO_METRIC_OPTIMAL, true, false, true, true, POINTPROTO_OK, -1},
    // Metrics that read no marks ignore them.
    {"vp_marks_on_x_only", POINTPROTO_METRIC_VP, true, false, true, false, POINTPROTO_OK, -1},
    {"stdist_marks_on_y_only", POINTPROTO_METRIC_STDIST, false, true, true, false, POINTPROTO_OK, -1},
};

class MarksRefusalTest : public ::testing::TestWithParam<MarksRefusal> {};

TEST_P(MarksRefusalTest, FollowsTheRuleOfTheSingleDistance) {
  const MarksRefusal& c = GetParam();
  std::mt19937 rng(11u);
  // Every case draws the same x from this seed. The refused cases rely on the collection without
  // marks having at least one point, because a collection of empty trains is accepted without
  // them; keep that in mind when changing the seed or the counts.
  const MarkedFlat x = randomMarked(rng, 4, 1, 2);
  MarkedFlat y = randomMarked(rng, 3, 1, 2);
  // Starts again from a collection of no items and adds two empty trains directly, so y.itemMarks
  // stays empty. A case with emptyY must therefore keep marksY false, or the lookup of
  // y.itemMarks[j] below would run past the end.
  if (c.emptyY) y = randomMarked(rng, 0, 1, 2), y.flat.add(Item{}), y.flat.add(Item{});
  const pointproto_collection xv = x.flat.view(), yv = y.flat.view();
  // A block has 4 rows by the trains of y, so 12 entries, or 8 with the two empty trains; the
  // triangle of 4 trains has 6.
  const std::size_t entries = c.cross ? 4 * y.flat.items.size() : 6;
  std::vector<double> out(entries, -7.0);
  pointproto_refusal r{};
  const std::int32_t status = c.cross
                                  ? pointproto_crossMarked(c.metric, &xv, c.marksX ? x.marks.data() : nullptr, &yv,
                                                           c.marksY ? y.marks.data() : nullptr, 0, 4, nullptr, nullptr,
                                                           out.data(), static_cast<std::int64_t>(entries), &r)
                                  : pointproto_pairwiseMarked(c.metric, &xv, c.marksX ? x.marks.data() : nullptr,
                                                              nullptr, nullptr, out.data(),
                                                              static_cast<std::int64_t>(entries), &r);
  ASSERT_EQ(status, c.status) << r.text;
  // The indexing below is that of a full block, which fits because every accepted case in the
  // table is a cross one. An accepted pairwise case would need the triangle's order instead.
  if (c.status == POINTPROTO_OK) {
    // Each entry the single distance, whose own rule accepts the same marks.
    for (std::size_t i = 0; i < 4; ++i)
      for (std::size_t j = 0; j < y.flat.items.size(); ++j) {
        const Item& a = x.flat.items[i];
        const Item& b = y.flat.items[j];
        // Marks are withheld from the single distance exactly where they were withheld from the
        // matrix, so the call also shows that both follow the same rule.
        const pointproto_points px{a.values.data(), a.n, 1, c.marksX ? x.itemMarks[i].data() : nullptr};
        const pointproto_points py{b.values.data(), b.n, 1, c.marksY ? y.itemMarks[j].data() : nullptr};
        double d = -1;
        ASSERT_EQ(pointproto_distance(c.metric, &px, &py, nullptr, nullptr, nullptr, &d, 1, nullptr), POINTPROTO_OK);
        EXPECT_TRUE(sameBits(out[i * y.flat.items.size() + j], d));
      }
    return;
  }
  EXPECT_EQ(r.reason, POINTPROTO_REASON_NULL);
  EXPECT_EQ(r.argument, c.argument);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == -7.0; })) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Cases, MarksRefusalTest, ::testing::ValuesIn(kMarksRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The first family takes no marks: no multi-unit matrices there.
TEST(MarkedMatrix, TheFirstFamilyRefusesMultiunit) {
  const double values[] = {0.5, 1.0, 2.0};
  // Train p runs from offsets[p] to offsets[p + 1]: the first is {0.5}, the second {1.0, 2.0}. Two
  // trains make one pair, so a single double is the whole output.
  const std::int64_t offsets[] = {0, 1, 3};
  const pointproto_collection c{values, offsets, 2, 1};
  pointproto_metric metric{};
  metric.kind = POINTPROTO_METRIC_MULTIUNIT;
  metric.shiftCost = metric.insertCost = metric.deleteCost = 1.0;
  double out = -7.0;
  char message[256] = "";
  EXPECT_EQ(pointproto_pdist(&c, &metric, nullptr, &out, 1, message, sizeof message), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(out, -7.0);
  // Other bad arguments can give the same status, so the text is what ties the refusal to the
  // metric. Rewording the message means changing this search as well.
  EXPECT_NE(std::string(message).find("no matrices"), std::string::npos) << message;
}

// ---- The banded edit distance -------------------------------------------

// Sparse sorted trains: times drawn from [0, 1) rounded to multiples of
// `step` (step 0: not rounded), about `rate` times per train.
Flat sparseTrains(std::mt19937& rng, std::size_t count, int rate, double step) {
  Flat c(1);
  // Uniform from 0 to twice the rate, which averages to the rate: 15 gives 0 to 30 times, empty
  // trains included.
  std::uniform_int_distribution<int> size(0, 2 * rate);
  std::uniform_real_distribution<double> time(0.0, 1.0);
  for (std::size_t p = 0; p < count; ++p) {
    Item item;
    item.n = size(rng);
    for (int k = 0; k < item.n; ++k) {
      const double t = time(rng);
      // Rounds down, so a time stays below 1: with step 1/1024, 0.3 becomes 307/1024. Several
      // times can land on the same multiple, which gives ties.
      item.values.push_back(step > 0 ? std::floor(t / step) * step : t);
    }
    std::sort(item.values.begin(), item.values.end());
    c.add(item);
  }
  return c;
}

// The relative bound of the banded distance against the full table, for
// trains of n1 and n2 times.
double relativeBound(std::size_t n1, std::size_t n2) {
  const double k = 2.0 * static_cast<double>(n1 + n2) + 2.0;
  const double eps = std::ldexp(1.0, -53);
  // The usual bound on the relative error built up by k rounded operations, with eps the unit
  // roundoff of a double. For two trains of 15 times, k = 62 and g is about 6.9e-15.
  const double g = k * eps / (1 - k * eps);
  // Both results may be off by g from the exact distance e, so they differ by at most 2 * g * e,
  // and e is at most full / (1 - g). For the trains of 15 times this gives about 1.4e-14.
  return 2 * g / (1 - g);
}

struct BandedCase {
  const char* name;
  double step;  // 0: real times
  double q;
  // Selects the check: equal bits, or a difference within relativeBound. Set it only where step
  // and q keep all sums exact, as with q = 256, where a shift by 3 grid steps costs 3 * 256 / 1024
  // = 0.75.
  bool exact;  // every sum exact: the full table's bits
};

const BandedCase kBandedCases[] = {
    // Times on multiples of 2^-10, shift costs powers of two, unit costs:
    // every pair cost and sum is exact.
    {"binary_grid_q256", 1.0 / 1024, 256.0, true},
    {"binary_grid_q64", 1.0 / 1024, 64.0, true},
    {"real_times_q200", 0.0, 200.0, false},
    {"real_times_q37", 0.0, 37.3, false},
};

class BandedTest : public ::testing::TestWithParam<BandedCase> {};

TEST_P(BandedTest, MatchesTheFullTableWithinItsBound) {
  const BandedCase& c = GetParam();
  std::mt19937 rng(99u);
  const Flat x = sparseTrains(rng, 12, 15, c.step);
  const pointproto_collection xv = x.view();
  const std::size_t n = x.items.size();
  Given banded;
  banded.with(POINTPROTO_SETTING_SHIFT_COST, {c.q}).with(POINTPROTO_SETTING_BANDED, {1});
  // Counts over both thread counts and is read after the loop, since a single pair may well round
  // the same way in both computations.
  std::size_t differing = 0;
  for (std::int32_t threads : {1, 4}) {
    const pointproto_run run{threads, nullptr, nullptr};
    const pointproto_settings s = banded.view();
    std::vector<double> tri(n * (n - 1) / 2, -7.0);
    pointproto_refusal r{};
    ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_VP, &xv, &s, &run, tri.data(),
                                  static_cast<std::int64_t>(tri.size()), &r),
              POINTPROTO_OK)
        << r.text;
    for (std::size_t i = 0, k = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j, ++k) {
        // The last argument is the banded flag: 0 takes the full table as reference, 1 the banded
        // computation that the matrix must reproduce.
        const double full = vpSingle(x.items[i], x.items[j], c.q, 0);
        // The matrix is the banded single distance, to the bit.
        EXPECT_TRUE(sameBits(tri[k], vpSingle(x.items[i], x.items[j], c.q, 1))) << i << " " << j;
        // In the other branch the bound is scaled by the full distance, so a pair at distance 0,
        // such as two empty trains, must come out as exactly 0.
        if (c.exact) EXPECT_TRUE(sameBits(tri[k], full)) << i << " " << j << ": " << tri[k] << " vs " << full;
        else
          EXPECT_LE(std::abs(tri[k] - full), relativeBound(x.items[i].values.size(), x.items[j].values.size()) * full)
              << i << " " << j << ": " << tri[k] << " vs " << full;
        differing += !sameBits(tri[k], full);
      }
  }
  // On real times the segments round differently from the full table on
  // some pairs: the setting reaches the banded distance.
  if (!c.exact) {
    // Without this check a setting that was silently ignored would pass everything above, because
    // the full table's own values lie within the bound.
    EXPECT_GT(differing, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BandedTest, ::testing::ValuesIn(kBandedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// banded gives distances only, at one shift cost, and is a flag.
TEST(Banded, IsRefusedWithAMatchingAListOfCostsOrAValueOtherThanAFlag) {
  const double a[] = {0.1, 0.5}, b[] = {0.2};
  const pointproto_points x{a, 2, 1, nullptr}, y{b, 1, 1, nullptr};
  struct Case {
    const char* name;
    std::vector<double> banded;
    bool matching, shiftCosts;
    std::int32_t reason;
  };
  // Each case breaks one rule, and the reason code tells them apart: 0.5 is refused for not being
  // whole, while 2 is whole but above the range of a flag.
  const Case cases[] = {
      {"with_a_matching", {1}, true, false, POINTPROTO_REASON_NO_MATCHING},
      {"with_shift_costs", {1}, false, true, POINTPROTO_REASON_NOT_A_SETTING_OF},
      {"not_a_flag", {0.5}, false, false, POINTPROTO_REASON_NOT_WHOLE},
      {"above_one", {2}, false, false, POINTPROTO_REASON_ABOVE_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Given g;
    g.with(POINTPROTO_SETTING_BANDED, c.banded);
    if (c.shiftCosts) g.with(POINTPROTO_SETTING_SHIFT_COSTS, {1.0});
    const pointproto_settings s = g.view();
    // One slot per point: two for x, one for y. The -9 and -7.0 marks show afterwards that a
    // refused call wrote neither the matching nor the distance.
    std::int32_t m1[2] = {-9, -9}, m2[1] = {-9};
    double d = -7.0;
    pointproto_refusal r{};
    EXPECT_EQ(pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s, c.matching ? m1 : nullptr,
                                  c.matching ? m2 : nullptr, &d, 1, &r),
              POINTPROTO_INVALID_ARGUMENT);
    EXPECT_EQ(r.reason, c.reason) << r.text;
    EXPECT_EQ(d, -7.0);
    EXPECT_EQ(m1[0], -9);
  }
  // banded = 0 with a matching is vp as before.
  Given g;
  // The flag given as 0 must not count as banded: the same request for a matching that is refused
  // with 1 is accepted here.
  g.with(POINTPROTO_SETTING_BANDED, {0});
  const pointproto_settings s = g.view();
  std::int32_t m1[2], m2[1];
  double d = -1;
  EXPECT_EQ(pointproto_distance(POINTPROTO_METRIC_VP, &x, &y, &s, m1, m2, &d, 1, nullptr), POINTPROTO_OK);
}

}  // namespace
}  // namespace pointproto::testing
