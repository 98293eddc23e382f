// The checked prototype builders: the routines' prototypes to the bit,
// objectives that are direct sums, size settings bounded by the input,
// refusals of the table, and a cancel by the progress callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// A labelled collection: points column-major, 1-based labels.
struct Labelled {
  std::vector<double> points;
  std::vector<std::int32_t> labels;
  std::int32_t nPatterns = 0, nDims = 1;
  std::int32_t n() const { return static_cast<std::int32_t>(labels.size()); }
  // The view holds pointers into both vectors, so it must be taken after the last change to them
  // and not outlive the object. A test that replaces labels takes a new view afterwards.
  pointproto_labelled view() const { return {points.data(), labels.data(), n(), nPatterns, nDims}; }
};

Labelled randomLabelled(std::mt19937& rng, std::int32_t nPatterns, std::int32_t nDims, int maxSize, int range) {
  Labelled c;
  c.nPatterns = nPatterns, c.nDims = nDims;
  std::uniform_int_distribution<int> size(0, maxSize), value(0, range);
  std::vector<std::vector<double>> columns(static_cast<std::size_t>(nDims));
  for (std::int32_t p = 1; p <= nPatterns; ++p)
    for (int k = size(rng); k > 0; --k) {
      c.labels.push_back(p);
      for (auto& col : columns) col.push_back(value(rng) * 0.5);
    }
  // Points in a shuffled order, labels with them.
  std::vector<std::size_t> order(c.labels.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<std::int32_t> labels;
  for (std::size_t k : order) labels.push_back(c.labels[k]);
  c.labels = labels;
  for (auto& col : columns) {
    std::vector<double> shuffled;
    for (std::size_t k : order) shuffled.push_back(col[k]);
    c.points.insert(c.points.end(), shuffled.begin(), shuffled.end());
  }
  return c;
}

// What build() collected. nProto and objective start at -1 and are passed to the library as
// outputs, so they still read -1 after a call that wrote nothing.
struct Built {
  std::int32_t status = -1;
  pointproto_refusal refusal{};
  pointproto_prototype_size size{};
  std::vector<double> proto;
  std::int64_t nProto = -1;
  std::vector<std::int32_t> match;
  double objective = -1;
};

// Runs the two calls in their required order: the size query first, then the build with buffers of
// just the counts it returned. If the query is refused, its status and refusal are handed back and
// the builder is not called. g and c must stay unchanged in between, as both calls read the same
// views.
Built build(std::int32_t builder, const Labelled& c, Given& g, const pointproto_run* run = nullptr) {
  Built b;
  const pointproto_labelled view = c.view();
  const pointproto_settings s = g.view();
  b.status = pointproto_prototypeSize(builder, &view, &s, &b.size, &b.refusal);
  if (b.status != POINTPROTO_OK) return b;
  b.proto.assign(static_cast<std::size_t>(b.size.protoCount), -7.0);
  b.match.assign(static_cast<std::size_t>(b.size.matchCount), -9);
  b.status = pointproto_prototype(builder, &view, &s, run, b.proto.data(), b.size.protoCount, &b.nProto,
                                  b.size.matchCount ? b.match.data() : nullptr, b.size.matchCount, &b.objective,
                                  &b.refusal);
  // Cuts the buffer from its capacity to the points found, nDims values each. After a refusal or a
  // cancel nProto is still -1, and the max turns that into an empty prototype instead of a huge
  // size.
  b.proto.resize(static_cast<std::size_t>(std::max<std::int64_t>(b.nProto, 0) * c.nDims));
  return b;
}

// The train builders: the routine's prototype and objective to the bit
// (maxProto at its default, the longest train).
TEST(CheckedPrototype, TrainBuildersGiveTheRoutinesBits) {
  std::mt19937 rng(5);
  for (int round = 0; round < 60; ++round) {
    const Labelled c = randomLabelled(rng, 1 + round % 4, 1, 6, 12);
    // Over the rounds the shift cost takes the values 0, 0.5 and 1, and the delete cost 0.5 and
    // 1.5. The insert cost and the tolerance are not set in g, so ins and tol have to equal the
    // library's defaults for them.
    const double shift = 0.5 * (round % 3), ins = 1.0, del = 0.5 + round % 2, tol = 0, gap = 0.25;
    std::vector<double> weights;
    // The weights 1, 2, 3, 4 differ, so a weight applied to the wrong pattern changes the result.
    for (std::int32_t p = 0; p < c.nPatterns; ++p) weights.push_back(1.0 + p);
    // The routine must be given the capacity that the checked layer takes by default. It is 0 when
    // all trains are empty, and the buffer below then still gets one element.
    std::int32_t longest = 0;
    for (std::int32_t p = 1; p <= c.nPatterns; ++p)
      longest = std::max<std::int32_t>(longest,
                                       static_cast<std::int32_t>(std::count(c.labels.begin(), c.labels.end(), p)));
    for (std::int32_t builder : {POINTPROTO_BUILDER_VP, POINTPROTO_BUILDER_MSU}) {
      Given g;
      g.with(POINTPROTO_SETTING_SHIFT_COST, {shift})
          .with(POINTPROTO_SETTING_DELETE_COST, {del})
          .with(POINTPROTO_SETTING_CAND_GAP, {gap})
          .with(POINTPROTO_SETTING_PATTERN_WEIGHTS, weights);
      const Built b = build(builder, c, g);
      ASSERT_EQ(b.status, POINTPROTO_OK) << b.refusal.text;
      EXPECT_EQ(b.size.maxPoints, std::min(longest, c.n()));
      std::vector<double> proto(static_cast<std::size_t>(std::max(longest, 1)));
      std::int32_t nProto = -1, n = c.n(), nPatterns = c.nPatterns;
      double objective = 0;
      (builder == POINTPROTO_BUILDER_VP ? vpProto : msuProto)(c.points.data(), &n, c.labels.data(), &nPatterns,
                                                              &longest, &shift, &ins, &del, weights.data(),
                                                              proto.data(), &nProto, &objective, &tol, &gap);
      proto.resize(static_cast<std::size_t>(nProto));
      EXPECT_EQ(b.proto, proto) << "builder " << builder << ", round " << round;
      EXPECT_TRUE(sameBits(b.objective, objective)) << b.objective << " " << objective;
    }
  }
}

// The pattern builders: the routine's prototype and matching; the grid's
// objective is kernProto's, the marginal one the direct sum written here.
TEST(CheckedPrototype, PatternBuildersGiveTheRoutinesPrototypes) {
  std::mt19937 rng(9);
  for (int round = 0; round < 30; ++round) {
    const Labelled c = randomLabelled(rng, 1 + round % 3, 2, 4, 4);
    std::int32_t n = c.n(), nPatterns = c.nPatterns, nDims = 2;
    const double ins = 1.0, del = 1.5, power = 1, tol = 0;
    // Only the delete cost, the tolerance and the pattern weights are set through Given. The other
    // values written here, such as the spacing and the lattice sizes, stand for the layer's
    // defaults, so changing a default means changing these too. The single tolerance of 0.5 given
    // below applies to both dimensions, hence the pair here.
    const double dimWeights[] = {1, 1}, dimTolerance[] = {0.5, 0.5}, spacing[] = {0.1, 0.1};
    const std::int32_t kinds[] = {1, 1}, maxValues[] = {0, 0}, lattice[] = {3, 3}, depth = 0, greedy = 1;
    std::vector<double> weights(static_cast<std::size_t>(nPatterns), 1.0);
    // Pattern 1 counts double, so the weighting shows in the prototype and in the objective.
    weights[0] = 2.0;

    Given grid;
    grid.with(POINTPROTO_SETTING_DELETE_COST, {del})
        .with(POINTPROTO_SETTING_DIM_TOLERANCE, {0.5})
        .with(POINTPROTO_SETTING_PATTERN_WEIGHTS, weights);
    const Built g = build(POINTPROTO_BUILDER_GRID, c, grid);
    ASSERT_EQ(g.status, POINTPROTO_OK) << g.refusal.text;
    std::vector<double> proto(static_cast<std::size_t>(std::max(n, 1) * 2));
    std::vector<std::int32_t> match(static_cast<std::size_t>(std::max(n, 1)));
    std::int32_t nProto = -1, capacity = 0;
    double objective = 0;
    kernProto(c.points.data(), &n, c.labels.data(), match.data(), &nPatterns, &nDims, dimWeights, &ins, &del,
              weights.data(), kinds, &power, proto.data(), &nProto, dimTolerance, maxValues, &capacity, &objective);
    ASSERT_EQ(g.nProto, nProto);
    for (std::int32_t i = 0; i < nProto; ++i)
      for (std::int32_t d = 0; d < 2; ++d) EXPECT_EQ(g.proto[i * 2 + d], proto[i + d * nProto]);
    match.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(g.match, match);
    EXPECT_TRUE(sameBits(g.objective, objective));

    Given marginal;
    marginal.with(POINTPROTO_SETTING_DELETE_COST, {del})
        .with(POINTPROTO_SETTING_DIM_TOLERANCE, {0.5})
        .with(POINTPROTO_SETTING_PATTERN_WEIGHTS, weights);
    const Built m = build(POINTPROTO_BUILDER_MARGINAL, c, marginal);
    ASSERT_EQ(m.status, POINTPROTO_OK) << m.refusal.text;
    // margPT gets the same bound on the prototype's size that the layer worked out, so both
    // searches can stop at the same point.
    std::int32_t largest = static_cast<std::int32_t>(m.size.maxPoints);
    std::vector<double> mproto(static_cast<std::size_t>(std::max(largest, 1) * 2));
    std::vector<std::int32_t> mmatch(static_cast<std::size_t>(std::max(n, 1)));
    margPT(c.points.data(), &n, c.labels.data(), &nDims, &nPatterns, &largest, dimWeights, &ins, &del, weights.data(),
           &depth, lattice, spacing, mproto.data(), &nProto, &objective, &tol, dimTolerance, mmatch.data(), kinds,
           &power, nullptr, &greedy);
    ASSERT_EQ(m.nProto, nProto);
    mproto.resize(static_cast<std::size_t>(nProto * 2));
    mmatch.resize(static_cast<std::size_t>(n));
    // margPT also writes its prototype point by point, so the two buffers can be compared without
    // rearranging.
    EXPECT_EQ(m.proto, mproto);
    EXPECT_EQ(m.match, mmatch);
    // Per pattern: the matched pairs in prototype order, the unmatched
    // prototype points, the unmatched pattern points.
    double sum = 0;
    // A prototype point without a partner in the pattern pays del, and a pattern point without a
    // prototype point pays ins. An empty pattern thus costs nProto * 1.5 times its weight.
    for (std::int32_t p = 1; p <= nPatterns; ++p) {
      double d = 0;
      std::int32_t matchedProto = 0, unmatchedPoints = 0;
      for (std::int32_t i = 0; i < nProto; ++i)
        for (std::int32_t j = 0; j < n; ++j)
          if (c.labels[j] == p && mmatch[j] == i) {
            d += std::hypot(mproto[i * 2] - c.points[j], mproto[i * 2 + 1] - c.points[j + n]);
            ++matchedProto;
          }
      for (std::int32_t j = 0; j < n; ++j) unmatchedPoints += c.labels[j] == p && mmatch[j] < 0;
      if (nProto - matchedProto) d += (nProto - matchedProto) * del;
      if (unmatchedPoints) d += unmatchedPoints * ins;
      sum += weights[p - 1] * d;
    }
    // hypot need not round like the library's own distance, so a small tolerance is used here in
    // place of a comparison by bits.
    EXPECT_NEAR(m.objective, sum, 1e-12 * (1 + sum));
    EXPECT_GE(m.objective, 0.0);
  }
}

// A size setting is an upper limit, and no buffer has to be larger than the input can fill. The
// largest 32-bit value must therefore ask for no more than the three input points and build the
// same prototype as a setting of 3.
TEST(CheckedPrototype, SizeSettingsAreBoundedByTheInput) {
  // Two trains of three times: a maxProto of 2^31 - 1 allocates for three.
  Labelled trains;
  trains.points = {0.1, 0.5, 0.3};
  trains.labels = {1, 1, 2};
  trains.nPatterns = 2;
  for (std::int32_t builder : {POINTPROTO_BUILDER_VP, POINTPROTO_BUILDER_MSU}) {
    Given g;
    g.with(POINTPROTO_SETTING_MAX_PROTO, {static_cast<double>(kIntMax)});
    const Built b = build(builder, trains, g);
    ASSERT_EQ(b.status, POINTPROTO_OK) << b.refusal.text;
    // An explicit maxProto is cut to the number of all points, 3, and not to the longest train, 2,
    // which is only the default.
    EXPECT_EQ(b.size.maxPoints, 3);
    EXPECT_EQ(b.size.protoCount, 3);
    EXPECT_EQ(b.size.matchCount, 0);
    Given three;
    three.with(POINTPROTO_SETTING_MAX_PROTO, {3.0});
    const Built c = build(builder, trains, three);
    EXPECT_EQ(b.proto, c.proto);
    EXPECT_TRUE(sameBits(b.objective, c.objective));
  }
  Labelled patterns;
  patterns.points = {0, 1, 2, 0, 1, 0.5};
  patterns.labels = {1, 2, 2};
  patterns.nPatterns = 2, patterns.nDims = 2;
  Given g;
  g.with(POINTPROTO_SETTING_MAX_PATTERN_SIZE, {static_cast<double>(kIntMax)});
  const Built b = build(POINTPROTO_BUILDER_MARGINAL, patterns, g);
  ASSERT_EQ(b.status, POINTPROTO_OK) << b.refusal.text;
  EXPECT_EQ(b.size.maxPoints, 3);
  // Three points of two coordinates make 6 values; the matching has one entry for each input
  // point, so 3.
  EXPECT_EQ(b.size.protoCount, 6);
  EXPECT_EQ(b.size.matchCount, 3);
}

TEST(CheckedPrototype, EmptyCollectionsGiveAnEmptyPrototype) {
  for (std::int32_t builder :
       {POINTPROTO_BUILDER_VP, POINTPROTO_BUILDER_MSU, POINTPROTO_BUILDER_GRID, POINTPROTO_BUILDER_MARGINAL})
    for (std::int32_t patterns : {0, 2}) {
      Labelled c;
      c.nPatterns = patterns, c.nDims = builder <= POINTPROTO_BUILDER_MSU ? 1 : 2;
      Given g;
      const Built b = build(builder, c, g);
      ASSERT_EQ(b.status, POINTPROTO_OK) << b.refusal.text;
      EXPECT_EQ(b.nProto, 0);
      EXPECT_EQ(b.objective, 0.0);
    }
}

// One setting with its value and the refusal expected for it. entry is the 0-based index of the
// offending value within the setting, as in {1, -2} where it is 1, and stays -1 when the refusal
// concerns the setting as a whole. name also becomes the test's name, so it must be unique and
// made of letters, digits and underscores.
struct ProtoRefusal {
  const char* name;
  std::int32_t builder;
  std::int32_t setting;
  std::vector<double> value;
  std::int32_t reason;
  std::int64_t entry = -1;
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the bytes of the struct.
void PrintTo(const ProtoRefusal& r, std::ostream* os) { *os << r.name; }

// Each row is tried on the same three points in two patterns and sets one setting only, so no
// other value can be the cause. 2147483648 is one more than a 32-bit integer holds. The insert
// cost 1e308 is finite by itself, but two such costs already exceed the largest double, about
// 1.8e308, so it is the sums that are refused.
const ProtoRefusal kProtoRefusals[] = {
    {"negative_max_proto", POINTPROTO_BUILDER_VP, POINTPROTO_SETTING_MAX_PROTO, {-1}, POINTPROTO_REASON_BELOW_RANGE},
    {"max_proto_not_whole", POINTPROTO_BUILDER_MSU, POINTPROTO_SETTING_MAX_PROTO, {2.5}, POINTPROTO_REASON_NOT_WHOLE},
    {"max_proto_beyond_32_bits",
     POINTPROTO_BUILDER_VP,
     POINTPROTO_SETTING_MAX_PROTO,
     {2147483648.0},
     POINTPROTO_REASON_ABOVE_RANGE},
    {"negative_tolerance", POINTPROTO_BUILDER_VP, POINTPROTO_SETTING_TOLERANCE, {-0.1}, POINTPROTO_REASON_BELOW_RANGE},
    {"negative_cand_gap", POINTPROTO_BUILDER_MSU, POINTPROTO_SETTING_CAND_GAP, {-1}, POINTPROTO_REASON_BELOW_RANGE},
    {"weight_of_pattern_1_negative",
     POINTPROTO_BUILDER_VP,
     POINTPROTO_SETTING_PATTERN_WEIGHTS,
     {1, -2},
     POINTPROTO_REASON_BELOW_RANGE,
     1},
    {"three_weights_for_two_patterns",
     POINTPROTO_BUILDER_GRID,
     POINTPROTO_SETTING_PATTERN_WEIGHTS,
     {1, 1, 1},
     POINTPROTO_REASON_LENGTH},
    {"lattice_size_zero",
     POINTPROTO_BUILDER_MARGINAL,
     POINTPROTO_SETTING_LATTICE_SIZES,
     {3, 0},
     POINTPROTO_REASON_BELOW_RANGE,
     1},
    {"lattice_too_large",
     POINTPROTO_BUILDER_MARGINAL,
     POINTPROTO_SETTING_LATTICE_SIZES,
     {2000},
     POINTPROTO_REASON_LATTICE_TOO_LARGE},
    {"grid_too_large",
     POINTPROTO_BUILDER_GRID,
     POINTPROTO_SETTING_MAX_CANDIDATES,
     {3},
     POINTPROTO_REASON_GRID_TOO_LARGE},
    {"negative_search_depth",
     POINTPROTO_BUILDER_MARGINAL,
     POINTPROTO_SETTING_SEARCH_DEPTH,
     {-1},
     POINTPROTO_REASON_BELOW_RANGE},
    {"shift_cost_of_a_pattern_builder",
     POINTPROTO_BUILDER_GRID,
     POINTPROTO_SETTING_SHIFT_COST,
     {1},
     POINTPROTO_REASON_NOT_A_SETTING_OF},
    {"infinite_insert_cost",
     POINTPROTO_BUILDER_MARGINAL,
     POINTPROTO_SETTING_INSERT_COST,
     {std::numeric_limits<double>::infinity()},
     POINTPROTO_REASON_NOT_FINITE},
    {"sums_overflow", POINTPROTO_BUILDER_VP, POINTPROTO_SETTING_INSERT_COST, {1e308}, POINTPROTO_REASON_OVERFLOW},
};

class ProtoRefusalTest : public ::testing::TestWithParam<ProtoRefusal> {};

// Both entry points must refuse alike, because a caller may go to the builder without asking for
// the size. Reasons are compared by name so that a failure prints words instead of numbers.
TEST_P(ProtoRefusalTest, IsRefusedForItsReasonBeforeAnythingIsWritten) {
  const ProtoRefusal& r = GetParam();
  Labelled c;
  const bool trains = r.builder <= POINTPROTO_BUILDER_MSU;
  c.nDims = trains ? 1 : 2;
  c.nPatterns = 2;
  c.labels = {1, 2, 2};
  c.points = trains ? std::vector<double>{0.1, 0.5, 0.3} : std::vector<double>{0, 1, 2, 0, 1, 0.5};
  Given g;
  g.with(r.setting, r.value);
  const pointproto_labelled view = c.view();
  const pointproto_settings s = g.view();
  pointproto_prototype_size size{};
  pointproto_refusal refusal{};
  EXPECT_EQ(pointproto_prototypeSize(r.builder, &view, &s, &size, &refusal), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(pointproto_reasonName(refusal.reason), pointproto_reasonName(r.reason)) << refusal.text;
  EXPECT_EQ(refusal.setting, r.setting) << refusal.text;
  EXPECT_EQ(refusal.entry, r.entry) << refusal.text;
  // Six values fit three 2-D points, but are not the size the train builders expect here. That the
  // setting's reason is still reported shows that settings are judged before the outputs.
  std::vector<double> proto(6, -7.0);
  std::vector<std::int32_t> match(3, -9);
  std::int64_t nProto = -5;
  double objective = -3;
  EXPECT_EQ(pointproto_prototype(r.builder, &view, &s, nullptr, proto.data(), 6, &nProto,
                                 trains ? nullptr : match.data(), 3, &objective, &refusal),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(pointproto_reasonName(refusal.reason), pointproto_reasonName(r.reason));
  EXPECT_EQ(proto, std::vector<double>(6, -7.0));
  EXPECT_EQ(match, std::vector<std::int32_t>(3, -9));
  // Each output starts with a value that no build produces, so an early write would show even if
  // the call is refused afterwards.
  EXPECT_EQ(nProto, -5);
  EXPECT_EQ(objective, -3);
}

INSTANTIATE_TEST_SUITE_P(Settings, ProtoRefusalTest, ::testing::ValuesIn(kProtoRefusals),
                         [](const ::testing::TestParamInfo<ProtoRefusal>& info) { return info.param.name; });

TEST(CheckedPrototype, RefusesLabelsOutsideThePatternsAndWrongOutputs) {
  Labelled c;
  c.points = {0.1, 0.5, 0.3};
  // Label 3 with only two patterns; it belongs to the second point, so the refusal names point 1,
  // counted from 0.
  c.labels = {1, 3, 2};
  c.nPatterns = 2;
  Given g;
  Built b = build(POINTPROTO_BUILDER_VP, c, g);
  EXPECT_EQ(b.status, POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(pointproto_reasonName(b.refusal.reason), "label");
  EXPECT_EQ(b.refusal.argument, POINTPROTO_ARG_LABELS);
  EXPECT_EQ(b.refusal.point, 1);

  c.labels = {1, 2, 2};
  // Taken only now, since the assignment to c.labels can move or change the storage the view
  // points to.
  const pointproto_labelled view = c.view();
  const pointproto_settings s = g.view();
  std::vector<double> proto(8);
  std::vector<std::int32_t> match(3);
  std::int64_t nProto = 0;
  double objective = 0;
  pointproto_refusal refusal{};
  // maxProto defaults to the longest train: 2 times.
  EXPECT_EQ(pointproto_prototype(POINTPROTO_BUILDER_VP, &view, &s, nullptr, proto.data(), 8, &nProto, nullptr, 0,
                                 &objective, &refusal),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(pointproto_reasonName(refusal.reason), "output_size");
  // The size is right now, and the only thing wrong is the matching buffer, which a train builder
  // cannot fill.
  EXPECT_EQ(pointproto_prototype(POINTPROTO_BUILDER_VP, &view, &s, nullptr, proto.data(), 2, &nProto, match.data(), 3,
                                 &objective, &refusal),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(pointproto_reasonName(refusal.reason), "no_matching");
  // No builder has the id 9. An unknown builder shares its reason name with an unknown metric.
  EXPECT_EQ(pointproto_prototype(9, &view, &s, nullptr, proto.data(), 2, &nProto, nullptr, 0, &objective, &refusal),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(pointproto_reasonName(refusal.reason), "unknown_metric");
}

// State shared between a test and onProgress, reached through the last field of pointproto_run. It
// must outlive the build. cancelAt starts at 2^30 calls, which in effect means no cancel, and
// cancelled holds a meaningful time only after a cancel.
struct Calls {
  std::atomic<int> count{0};
  std::int64_t lastDone = -1, total = -1;
  bool ascending = true;
  int cancelAt = 1 << 30;
  std::chrono::steady_clock::time_point cancelled;
};

std::int32_t onProgress(std::int64_t done, std::int64_t total, void* data) {
  auto& c = *static_cast<Calls*>(data);
  // Equal values in a row count as ascending, so a step may be reported more than once.
  c.ascending = c.ascending && done >= c.lastDone;
  c.lastDone = done, c.total = total;
  // The answer 0 lets the build go on and 1 stops it. The count is raised before the comparison,
  // so cancelAt = 1 cancels on the first call and 8 on the eighth. The time is taken last, just
  // before returning, so that the test measures only what the library does afterwards.
  if (++c.count < c.cancelAt) return 0;
  c.cancelled = std::chrono::steady_clock::now();
  return 1;
}

TEST(CheckedPrototype, ProgressReportsTheStepsAndChangesNothing) {
  std::mt19937 rng(2);
  const Labelled c = randomLabelled(rng, 4, 1, 30, 200);
  Given g;
  // Built without a callback as the reference. The watched build must give the same bits, so
  // reporting may not influence the search.
  const Built quiet = build(POINTPROTO_BUILDER_VP, c, g);
  Calls calls;
  pointproto_run run{1, onProgress, &calls};
  const Built watched = build(POINTPROTO_BUILDER_VP, c, g, &run);
  ASSERT_EQ(watched.status, POINTPROTO_OK) << watched.refusal.text;
  EXPECT_EQ(watched.proto, quiet.proto);
  EXPECT_TRUE(sameBits(watched.objective, quiet.objective));
  EXPECT_GE(calls.count.load(), 1);
  EXPECT_TRUE(calls.ascending);
  // A build can end before it reaches the largest size allowed, so the last call reports the
  // points actually found, while total stays at the upper limit maxPoints.
  EXPECT_EQ(calls.lastDone, watched.nProto) << "the call at the end";
  EXPECT_EQ(calls.total, watched.size.maxPoints);
}

// A prototype of many steps, each of many distances (the later ones of a
// second or more): the callback's answer of 1 stops it, and the call returns
// within a fraction of a second of it, with nothing written, whatever the
// step under way.
TEST(CheckedPrototype, CallbackCancelsABuildPromptly) {
  // Forty jittered copies of one train of 400 times.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> jitter(-0.5, 0.5);
  Labelled c;
  c.nPatterns = 40;
  for (std::int32_t p = 1; p <= c.nPatterns; ++p)
    for (int k = 0; k < 400; ++k) c.points.push_back(5.0 * k + jitter(rng)), c.labels.push_back(p);
  // One cancel comes at the very first report and one after several steps, when the prototype has
  // grown and each step takes longer.
  for (int cancelAt : {1, 8}) {
    Given g;
    Calls calls;
    calls.cancelAt = cancelAt;
    pointproto_run run{1, onProgress, &calls};
    const Built b = build(POINTPROTO_BUILDER_VP, c, g, &run);
    // Measured right after build() returns, from the moment the callback answered 1. The time
    // before the cancel does not count.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - calls.cancelled).count();
    EXPECT_EQ(b.status, POINTPROTO_CANCELLED) << b.refusal.text;
    EXPECT_STREQ(pointproto_reasonName(b.refusal.reason), "cancelled");
    EXPECT_EQ(calls.count.load(), cancelAt) << "not called again after the cancel";
    EXPECT_EQ(b.nProto, -1) << "nothing written";
    EXPECT_EQ(b.objective, -1);
    EXPECT_LT(seconds, 0.5) << "returned " << seconds << " s after the cancel";
  }
}

}  // namespace
}  // namespace pointproto::testing
