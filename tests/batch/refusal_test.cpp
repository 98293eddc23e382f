// Every refused input of the matrices, through both families: its status,
// its structured refusal (reason, argument, setting, item, point,
// coordinate), the same text from both, and an output left as it was. Sizes
// whose matrix cannot be held are refused by arithmetic, before any array
// is read or allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Held in 64 bits so that the cases can add 1 and get 2147483648 without overflow.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A valid call, which each case spoils in one place.
struct Call {
  bool pairwise = true;  // pdist; otherwise cdist
  Flat xs, ys;
  pointproto_collection x{}, y{};
  // These pointers, like out and metric.dimWeights, point into the same object. A case can set one
  // to null without losing the data behind it, but a copied or moved Call would still point into
  // the old one, so each test builds its own in place.
  const pointproto_collection* xp = &x;
  const pointproto_collection* yp = &y;
  pointproto_metric metric{};
  const pointproto_metric* metricp = &metric;
  pointproto_run run{1, nullptr, nullptr};
  std::int64_t rowBegin = 0, rowEnd = 0, outCount = 0;
  // Sixteen entries are more than the largest valid call here writes (8, for cdist of trains), so
  // a write just past the output is noticed too. It must be declared before out, whose initialiser
  // takes its address.
  std::vector<double> buffer = std::vector<double>(16, -7.0);
  double* out = buffer.data();
  // The metric of the pattern calls points at this vector, so a case that changes weights[1]
  // changes the metric without touching it.
  std::vector<double> weights{1.0, 1.0};

  // Builds a small call that both families accept. The items are chosen so that the positions
  // named in kRefusals can be worked out by hand; changing a value or a size here shifts the
  // expected item, point and coordinate there.
  explicit Call(bool pdist, bool patterns = false) : pairwise(pdist), xs(patterns ? 2 : 1), ys(patterns ? 2 : 1) {
    if (patterns) {
      xs.add(Item{{0, 1, 2, 3}, 2});
      xs.add(Item{{5, 6}, 1});
      xs.add(Item{});
      ys.add(Item{{1, 1}, 1});
      // The values of a pattern hold the first coordinate of all its points, then the second: this
      // one is (0,1), (2,3), (4,5). In ys.values it starts at index 2, so index 5 is item 1, point
      // 0, coordinate 1, as the case coordinate_nan expects.
      ys.add(Item{{0, 2, 4, 1, 3, 5}, 3});
      metric.kind = POINTPROTO_METRIC_STDIST;
      metric.insertCost = metric.deleteCost = 1.0;
      metric.power = 1.0;
      metric.dimWeights = weights.data();
    } else {
      // The trains of x give the offsets 0, 3, 5, 5, 8. Index 4 of the values is thus the second
      // time of train 1, and index 7 the last time of train 3. The tie in train 3 is valid: times
      // must not fall, but may repeat.
      xs.add(Item{{0, 1, 2}, 3});
      xs.add(Item{{1, 3}, 2});
      xs.add(Item{});
      xs.add(Item{{2, 2, 5}, 3});
      ys.add(Item{{4}, 1});
      ys.add(Item{{0, 9}, 2});
      metric.kind = POINTPROTO_METRIC_VP;
      // The unmatched cost is set as well, so that setMsu can switch the kind and still leave a
      // valid metric for the case to spoil.
      metric.shiftCost = metric.insertCost = metric.deleteCost = metric.unmatchedCost = 1.0;
    }
    // The views hold pointers into the arrays of xs and ys, so they are taken after the last add,
    // which may move those arrays. A later write to an existing element is seen through the view.
    x = xs.view();
    y = ys.view();
    rowEnd = x.count;
    // For trains this is 4*3/2 = 6 or 4*2 = 8 entries, for patterns 3*2/2 = 3 or 3*2 = 6. A case
    // that changes a count without adjusting this relies on its refusal coming before the check of
    // the output size.
    outCount = pairwise ? x.count * (x.count - 1) / 2 : x.count * y.count;
  }

  std::int32_t invoke(char* message, std::int64_t messageSize) {
    return pairwise ? pointproto_pdist(xp, metricp, &run, out, outCount, message, messageSize)
                    : pointproto_cdist(xp, yp, rowBegin, rowEnd, metricp, &run, out, outCount, message, messageSize);
  }

  // The same call through the checked family: the metric struct's fields as
  // settings of the table (those the metric reads).
  std::int32_t invokeChecked(pointproto_refusal& refusal) {
    // Collects the settings in one list whose elements point at the values. Those values, the two
    // local doubles included, must stay alive until the call at the end has returned.
    std::vector<pointproto_setting_value> given;
    // The settings table takes its values as doubles, while the struct keeps these two as 32-bit
    // integers, so they are converted into locals whose addresses can be passed on.
    const double depth = metric.searchDepth, greedy = metric.greedyOnly;
    std::vector<double> kinds;
    // The number of weights follows the dimensions of x. For the case with a null x a count of 1
    // stands in, so that the settings can still be built and the call itself does the refusing.
    const std::int32_t dims = xp ? xp->nDims : 1;
    // Passes a setting on only if the library's own table lists it for the metric, since the
    // checked family refuses a setting the metric does not have. For an unknown kind the info
    // stays zeroed, no setting is passed, and the refusal concerns the metric alone.
    auto add = [&](std::int32_t id, std::int64_t count, const double* v) {
      pointproto_metric_info info{};
      for (std::int32_t k = 0; k < pointproto_metricCount(); ++k) {
        pointproto_metric_info m{};
        pointproto_metricInfo(k, &m);
        if (m.id == metric.kind) info = m;
      }
      for (std::int32_t k = 0; k < info.nSettings; ++k)
        if (info.settings[k] == id) given.push_back({id, count, v});
    };
    add(POINTPROTO_SETTING_SHIFT_COST, 1, &metric.shiftCost);
    add(POINTPROTO_SETTING_INSERT_COST, 1, &metric.insertCost);
    add(POINTPROTO_SETTING_DELETE_COST, 1, &metric.deleteCost);
    add(POINTPROTO_SETTING_UNMATCHED_COST, 1, &metric.unmatchedCost);
    add(POINTPROTO_SETTING_POWER, 1, &metric.power);
    add(POINTPROTO_SETTING_TOLERANCE, 1, &metric.tolerance);
    add(POINTPROTO_SETTING_SEARCH_DEPTH, 1, &depth);
    add(POINTPROTO_SETTING_GREEDY_ONLY, 1, &greedy);
    // Null weights are left out rather than passed as a null setting. The case with three weights
    // depends on this: it clears the pointer, so its own weights in extra are the one copy given
    // and are not refused as a repeat.
    if (metric.dimWeights) add(POINTPROTO_SETTING_DIM_WEIGHTS, dims, metric.dimWeights);
    // The extra settings come after those of the metric, so a second shift cost in extra is the
    // repeat.
    given.insert(given.end(), extra.begin(), extra.end());
    // Takes the address of the list's storage, so nothing may be added to the list after this
    // line.
    const pointproto_settings settings{given.data(), static_cast<std::int64_t>(given.size())};
    return pairwise ? pointproto_pairwise(metric.kind, xp, &settings, &run, out, outCount, &refusal)
                    : pointproto_cross(metric.kind, xp, yp, rowBegin, rowEnd, &settings, &run, out, outCount, &refusal);
  }

  // Settings the checked family gets beyond the metric struct's.
  std::vector<pointproto_setting_value> extra;
};

// One way to spoil a valid call, and the refusal expected for it. A -1 is itself an expectation:
// the test compares every position, so a refusal that names an item where none is to blame fails.
struct Refusal {
  const char* name;
  bool pdist;
  bool patterns;
  std::function<void(Call&)> spoil;
  std::int32_t status;
  std::int32_t reason;
  std::int32_t argument;
  std::int32_t setting = -1;
  std::int64_t item = -1, point = -1;
  std::int32_t coordinate = -1;
  // The index inside an array that belongs to the call: an entry of the offsets or of the weights,
  // depending on the argument and setting.
  std::int64_t entry = -1;
  // Which families refuse it: both, the first only (trains must be
  // ascending there; the checked family sorts them), or the checked only.
  enum { kBoth, kFirstOnly, kCheckedOnly } families = kBoth;

  // The checked family has no metric pointer to refuse.
  bool metricNull() const { return std::string(name) == "metric_null"; }
};

// gtest prints the case name through this overload instead of the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

void setMsu(Call& c) { c.metric.kind = POINTPROTO_METRIC_MSU; }

constexpr std::int32_t kInvalid = POINTPROTO_INVALID_ARGUMENT;
constexpr std::int32_t kX = POINTPROTO_ARG_X, kY = POINTPROTO_ARG_Y, kSet = POINTPROTO_ARG_SETTINGS,
                       kOut = POINTPROTO_ARG_OUT;
// A setting keeps the address of its value and is read after the spoiling function has returned,
// so these need static storage; a local in the lambda would be gone by then.
const double kTwo = 2.0, kHalf = 0.5, kMinusOne = -1.0, kThree[] = {1.0, 1.0, 1.0};

// The values after the reason are argument, setting, item, point, coordinate, entry and families,
// in that order, so a row must write out the -1s before the one it needs. Decreasing offsets show
// the positions: setting entry 2 to 7 gives 0, 3, 7, 5, 8, where entry 3 is the first to fall, and
// the item it closes is item 2.
const Refusal kRefusals[] = {
    {"x_null", true, false, [](Call& c) { c.xp = nullptr; }, kInvalid, POINTPROTO_REASON_NULL, kX},
    {"y_null", false, false, [](Call& c) { c.yp = nullptr; }, kInvalid, POINTPROTO_REASON_NULL, kY},
    {"metric_null", true, false, [](Call& c) { c.metricp = nullptr; }, kInvalid, POINTPROTO_REASON_NULL,
     POINTPROTO_ARG_METRIC, -1, -1, -1, -1, -1, Refusal::kFirstOnly},
    {"negative_count", true, false, [](Call& c) { c.x.count = -1; }, kInvalid, POINTPROTO_REASON_NEGATIVE_COUNT, kX},
    {"trains_of_two_dims", true, false, [](Call& c) { c.x.nDims = 2; }, kInvalid, POINTPROTO_REASON_BAD_DIMS, kX},
    {"msu_trains_of_two_dims", false, false, [](Call& c) { setMsu(c), c.y.nDims = 2; }, kInvalid,
     POINTPROTO_REASON_BAD_DIMS, kY},
    {"patterns_of_no_dims", true, true, [](Call& c) { c.x.nDims = 0; }, kInvalid, POINTPROTO_REASON_BAD_DIMS, kX},
    {"dims_differ", false, true, [](Call& c) { c.y.nDims = 1; }, kInvalid, POINTPROTO_REASON_DIMS_DIFFER, kY},
    {"offsets_null", true, false, [](Call& c) { c.x.offsets = nullptr; }, kInvalid, POINTPROTO_REASON_NULL, kX},
    {"offsets_not_from_zero", true, false, [](Call& c) { c.xs.offsets[0] = 1; }, kInvalid,
     POINTPROTO_REASON_BAD_OFFSETS, kX, -1, -1, -1, -1, 0},
    {"offsets_decrease", false, false, [](Call& c) { c.ys.offsets[1] = 4; }, kInvalid, POINTPROTO_REASON_BAD_OFFSETS,
     kY, -1, 1, -1, -1, 2},
    {"offsets_decrease_train", true, false, [](Call& c) { c.xs.offsets[2] = 7; }, kInvalid,
     POINTPROTO_REASON_BAD_OFFSETS, kX, -1, 2, -1, -1, 3},
    {"train_beyond_32_bits", true, false,
     [](Call& c) {
       // One train that claims 2^31 values over a short array. It has to be refused from the
       // offsets alone, since reading that many values would run past the end.
       c.xs.offsets = {0, kInt32Max + 1};
       c.x = {c.xs.values.data(), c.xs.offsets.data(), 1, 1};
       // One item makes no pair, so an output of 0 entries is right and the length of the train
       // remains the one thing wrong.
       c.outCount = 0;
     },
     kInvalid, POINTPROTO_REASON_COUNT_TOO_LARGE, kX, -1, 0},
    {"count_beyond_32_bits", false, false,
     [](Call& c) {
       // The count is 2^31 while the arrays still belong to four trains. The empty row range and
       // the empty output are valid for any count, which leaves the count itself as the reason.
       c.x.count = kInt32Max + 1;
       c.rowEnd = 0;
       c.outCount = 0;
     },
     kInvalid, POINTPROTO_REASON_COUNT_TOO_LARGE, kX},
    {"values_null", true, false, [](Call& c) { c.x.values = nullptr; }, kInvalid, POINTPROTO_REASON_NULL, kX},
    {"time_nan", true, false, [](Call& c) { c.xs.values[4] = kNaN; }, kInvalid, POINTPROTO_REASON_NOT_FINITE, kX, -1, 1,
     1},
    {"time_infinite", false, false, [](Call& c) { c.ys.values[0] = -kInf; }, kInvalid, POINTPROTO_REASON_NOT_FINITE, kY,
     -1, 0, 0},
    {"train_not_ascending", true, false, [](Call& c) { c.xs.values[7] = 1.5; }, kInvalid,
     POINTPROTO_REASON_NOT_ASCENDING, kX, -1, 3, 2, -1, -1, Refusal::kFirstOnly},
    {"msu_train_not_ascending", false, false, [](Call& c) { setMsu(c), c.ys.values[1] = 10; }, kInvalid,
     POINTPROTO_REASON_NOT_ASCENDING, kY, -1, 1, 1, -1, -1, Refusal::kFirstOnly},
    {"coordinate_nan", false, true, [](Call& c) { c.ys.values[5] = kNaN; }, kInvalid, POINTPROTO_REASON_NOT_FINITE, kY,
     -1, 1, 0, 1},
    {"coordinate_infinite", true, true, [](Call& c) { c.xs.values[5] = kInf; }, kInvalid, POINTPROTO_REASON_NOT_FINITE,
     kX, -1, 1, 0, 1},
    {"shift_negative", true, false, [](Call& c) { c.metric.shiftCost = -1; }, kInvalid, POINTPROTO_REASON_BELOW_RANGE,
     kSet, POINTPROTO_SETTING_SHIFT_COST},
    {"insert_nan", true, false, [](Call& c) { c.metric.insertCost = kNaN; }, kInvalid, POINTPROTO_REASON_NOT_FINITE,
     kSet, POINTPROTO_SETTING_INSERT_COST},
    {"delete_infinite", false, false, [](Call& c) { c.metric.deleteCost = kInf; }, kInvalid,
     POINTPROTO_REASON_NOT_FINITE, kSet, POINTPROTO_SETTING_DELETE_COST},
    {"msu_unmatched_negative", true, false, [](Call& c) { setMsu(c), c.metric.unmatchedCost = -0.5; }, kInvalid,
     POINTPROTO_REASON_BELOW_RANGE, kSet, POINTPROTO_SETTING_UNMATCHED_COST},
    {"stdist_insert_negative", true, true, [](Call& c) { c.metric.insertCost = -2; }, kInvalid,
     POINTPROTO_REASON_BELOW_RANGE, kSet, POINTPROTO_SETTING_INSERT_COST},
    {"weight_negative", true, true, [](Call& c) { c.weights[1] = -1; }, kInvalid, POINTPROTO_REASON_BELOW_RANGE, kSet,
     POINTPROTO_SETTING_DIM_WEIGHTS, -1, -1, -1, 1},
    {"weight_nan", false, true, [](Call& c) { c.weights[0] = kNaN; }, kInvalid, POINTPROTO_REASON_NOT_FINITE, kSet,
     POINTPROTO_SETTING_DIM_WEIGHTS, -1, -1, -1, 0},
    {"power_zero", true, true, [](Call& c) { c.metric.power = 0; }, kInvalid, POINTPROTO_REASON_BELOW_RANGE, kSet,
     POINTPROTO_SETTING_POWER},
    {"power_infinite", true, true, [](Call& c) { c.metric.power = kInf; }, kInvalid, POINTPROTO_REASON_NOT_FINITE, kSet,
     POINTPROTO_SETTING_POWER},
    {"search_depth_negative", true, true, [](Call& c) { c.metric.searchDepth = -1; }, kInvalid,
     POINTPROTO_REASON_BELOW_RANGE, kSet, POINTPROTO_SETTING_SEARCH_DEPTH},
    {"tolerance_negative", false, true, [](Call& c) { c.metric.tolerance = -0.25; }, kInvalid,
     POINTPROTO_REASON_BELOW_RANGE, kSet, POINTPROTO_SETTING_TOLERANCE},
    {"kind_unknown", true, false, [](Call& c) { c.metric.kind = 9; }, kInvalid, POINTPROTO_REASON_UNKNOWN_METRIC,
     POINTPROTO_ARG_METRIC},
    {"optimal_costs_overflow", false, true,
     [](Call& c) { c.metric.kind = POINTPROTO_METRIC_OPTIMAL, c.metric.insertCost = c.metric.deleteCost = 1e308; },
     kInvalid, POINTPROTO_REASON_OVERFLOW, kSet, POINTPROTO_SETTING_INSERT_COST},
    {"optimal_weight_negative", true, true,
     [](Call& c) { c.metric.kind = POINTPROTO_METRIC_OPTIMAL, c.weights[0] = -1; }, kInvalid,
     POINTPROTO_REASON_BELOW_RANGE, kSet, POINTPROTO_SETTING_DIM_WEIGHTS, -1, -1, -1, 0},
    {"threads_negative", true, false, [](Call& c) { c.run.nThreads = -1; }, kInvalid, POINTPROTO_REASON_THREADS,
     POINTPROTO_ARG_RUN},
    {"pdist_out_count", true, false, [](Call& c) { c.outCount = 5; }, kInvalid, POINTPROTO_REASON_OUTPUT_SIZE, kOut},
    {"cdist_out_count", false, false, [](Call& c) { c.rowBegin = 1, c.outCount = 8; }, kInvalid,
     POINTPROTO_REASON_OUTPUT_SIZE, kOut},
    {"out_null", true, false, [](Call& c) { c.out = nullptr; }, kInvalid, POINTPROTO_REASON_NULL, kOut},
    {"row_begin_negative", false, false, [](Call& c) { c.rowBegin = -1; }, kInvalid, POINTPROTO_REASON_ROWS,
     POINTPROTO_ARG_ROWS},
    {"row_end_beyond", false, false, [](Call& c) { c.rowEnd = 5; }, kInvalid, POINTPROTO_REASON_ROWS,
     POINTPROTO_ARG_ROWS},
    {"rows_reversed", false, false, [](Call& c) { c.rowBegin = 3, c.rowEnd = 2; }, kInvalid, POINTPROTO_REASON_ROWS,
     POINTPROTO_ARG_ROWS},
    // Sizes: the offsets are never read, so a two-entry array stands for a
    // collection of 2^33 items.
    {"pdist_too_large", true, false, [](Call& c) { c.x.count = std::int64_t{1} << 33; }, POINTPROTO_TOO_LARGE,
     POINTPROTO_REASON_SIZE, kOut},
    {"pdist_too_many_bytes", true, false, [](Call& c) { c.x.count = kInt32Max; }, POINTPROTO_TOO_LARGE,
     POINTPROTO_REASON_SIZE, kOut},
    {"cdist_too_large", false, false,
     [](Call& c) {
       // The number of entries, (2^31 - 1)^2 or about 4.6e18, still fits in 64 bits, but at 8
       // bytes each the size does not. The output count stays at 8, so the size must be judged
       // before the output count is compared.
       c.x.count = c.y.count = kInt32Max;
       c.rowEnd = kInt32Max;
     },
     POINTPROTO_TOO_LARGE, POINTPROTO_REASON_SIZE, kOut},
    {"values_beyond_memory", true, true,
     [](Call& c) {
       // One pattern of 2^31 - 1 points, each with 2^31 - 1 coordinates. Both numbers fit in 32
       // bits, and it is their product that no memory can hold.
       c.xs.offsets = {0, kInt32Max};
       // The weights are still the two of the fixture, although the settings now announce one for
       // each dimension, so the refusal has to come before they are read.
       c.x = {c.xs.values.data(), c.xs.offsets.data(), 1, std::numeric_limits<std::int32_t>::max()};
       c.outCount = 0;
     },
     POINTPROTO_TOO_LARGE, POINTPROTO_REASON_SIZE, kX},
    // The settings as the checked family takes them.
    {"setting_twice", true, false, [](Call& c) { c.extra = {{POINTPROTO_SETTING_SHIFT_COST, 1, &kTwo}}; }, kInvalid,
     POINTPROTO_REASON_SETTING_TWICE, kSet, POINTPROTO_SETTING_SHIFT_COST, -1, -1, -1, -1, Refusal::kCheckedOnly},
    {"not_a_setting_of_vp", false, false, [](Call& c) { c.extra = {{POINTPROTO_SETTING_POWER, 1, &kTwo}}; }, kInvalid,
     POINTPROTO_REASON_NOT_A_SETTING_OF, kSet, POINTPROTO_SETTING_POWER, -1, -1, -1, -1, Refusal::kCheckedOnly},
    {"unknown_setting", true, true, [](Call& c) { c.extra = {{99, 1, &kTwo}}; }, kInvalid,
     POINTPROTO_REASON_UNKNOWN_SETTING, kSet, -1, -1, -1, -1, -1, Refusal::kCheckedOnly},
    {"weights_of_three_for_two_dims", true, true,
     [](Call& c) { c.metric.dimWeights = nullptr, c.extra = {{POINTPROTO_SETTING_DIM_WEIGHTS, 3, kThree}}; }, kInvalid,
     POINTPROTO_REASON_LENGTH, kSet, POINTPROTO_SETTING_DIM_WEIGHTS, -1, -1, -1, -1, Refusal::kCheckedOnly},
    {"kinds_not_whole", true, true, [](Call& c) { c.extra = {{POINTPROTO_SETTING_DIM_KINDS, 1, &kHalf}}; }, kInvalid,
     POINTPROTO_REASON_NOT_WHOLE, kSet, POINTPROTO_SETTING_DIM_KINDS, -1, -1, -1, -1, Refusal::kCheckedOnly},
    {"greedy_above_one", true, true, [](Call& c) { c.metric.greedyOnly = 2; }, kInvalid, POINTPROTO_REASON_ABOVE_RANGE,
     kSet, POINTPROTO_SETTING_GREEDY_ONLY, -1, -1, -1, -1, Refusal::kCheckedOnly},
    // 0 * infinity: a shift cost of 0 with times 1e308 apart on both sides of 0.
    {"zero_times_infinite_shift", false, false,
     [](Call& c) { c.metric.shiftCost = 0, c.xs.values[0] = -1e308, c.ys.values[2] = 1e308; }, kInvalid,
     POINTPROTO_REASON_OVERFLOW, kSet, POINTPROTO_SETTING_INSERT_COST, -1, -1, -1, -1, Refusal::kCheckedOnly},
    {"zero_weight_infinite_difference", true, true,
     [](Call& c) { c.weights[0] = 0, c.xs.values[0] = -1e308, c.xs.values[4] = 1e308; }, kInvalid,
     POINTPROTO_REASON_OVERFLOW, kSet, POINTPROTO_SETTING_INSERT_COST, -1, -1, -1, -1, Refusal::kCheckedOnly},
    {"cost_sums_overflow", true, false, [](Call& c) { c.metric.insertCost = c.metric.deleteCost = 1e308; }, kInvalid,
     POINTPROTO_REASON_OVERFLOW, kSet, POINTPROTO_SETTING_INSERT_COST, -1, -1, -1, -1, Refusal::kCheckedOnly},
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

// Runs the spoiled call through the checked family first, compares each field of its refusal, then
// runs the same call through the first family and compares the status and the text.
TEST_P(RefusalTest, IsRefusedForItsReasonByBothFamiliesAndNothingWritten) {
  const Refusal& r = GetParam();
  Call call(r.pdist, r.patterns);
  r.spoil(call);
  pointproto_refusal refusal;
  // Fills the struct with a pattern that matches no expectation, so a field the library leaves
  // unset fails its comparison instead of passing by chance.
  std::memset(&refusal, 0x5a, sizeof refusal);
  const std::int32_t checked = call.invokeChecked(refusal);
  if (r.families == Refusal::kFirstOnly) {
    // The checked family must accept these calls. For metric_null there is nothing to ask of it,
    // as it takes the kind by value and has no pointer to refuse; the status is then compared with
    // itself.
    EXPECT_EQ(checked, r.metricNull() ? checked : POINTPROTO_OK) << refusal.text;
    // An accepted call has written its distances, so the buffer is filled again; otherwise the
    // last check would blame the first family for them.
    std::fill(call.buffer.begin(), call.buffer.end(), -7.0);
  } else {
    EXPECT_EQ(checked, r.status) << refusal.text;
    EXPECT_EQ(refusal.status, r.status);
    // Compares the names of the reasons rather than their numbers, so that a failure can be read
    // without looking up the codes.
    EXPECT_STREQ(pointproto_reasonName(refusal.reason), pointproto_reasonName(r.reason)) << refusal.text;
    EXPECT_EQ(refusal.argument, r.argument) << refusal.text;
    EXPECT_EQ(refusal.setting, r.setting) << refusal.text;
    EXPECT_EQ(refusal.item, r.item) << refusal.text;
    EXPECT_EQ(refusal.point, r.point) << refusal.text;
    EXPECT_EQ(refusal.coordinate, r.coordinate) << refusal.text;
    EXPECT_EQ(refusal.entry, r.entry) << refusal.text;
    EXPECT_GT(std::strlen(refusal.text), 0u);
    // Looks at all 16 entries, those beyond the output count included.
    for (double v : call.buffer) EXPECT_EQ(v, -7.0) << "an entry was written";
  }
  // These cases depend on settings the metric struct cannot carry, or on checks not expected of
  // the first family, so no expectation is held against it.
  if (r.families == Refusal::kCheckedOnly) return;
  char message[512] = "unset";
  EXPECT_EQ(call.invoke(message, sizeof message), r.status) << message;
  // One wording: the first family writes the checked family's text.
  if (r.families == Refusal::kBoth) {
    // The refusal still holds the text of the checked call above. The message buffer of 512 bytes
    // must be long enough for that text, or the cut would look like a different wording.
    EXPECT_STREQ(message, refusal.text);
  }
  for (double v : call.buffer) EXPECT_EQ(v, -7.0) << "an entry was written";
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Guards the table above: if an unspoiled Call were refused, a case could pass or fail because of
// the fixture and not because of the fault it plants. It covers both shapes of matrix with trains
// and with patterns.
TEST(Refusal, ValidCallsOfTheFixtureAreAccepted) {
  for (bool pdist : {true, false})
    for (bool patterns : {true, false}) {
      Call call(pdist, patterns);
      char message[64];
      EXPECT_EQ(call.invoke(message, sizeof message), POINTPROTO_OK) << message;
    }
}

TEST(Refusal, MessageIsCutToItsBuffer) {
  Call call(true);
  call.metric.shiftCost = -1;
  char message[8] = "1234567";
  // Replaces the terminator of the array with a marker. From here on the text ends only where the
  // library writes a terminator, and the marker shows a write past the given size.
  message[7] = 'z';
  // A size of 5 leaves room for four characters and the terminator, so the text is cut to "shif"
  // while the array behind it has 8 bytes.
  EXPECT_EQ(call.invoke(message, 5), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(message, "shif");
  EXPECT_EQ(message[7], 'z');
  EXPECT_EQ(call.invoke(nullptr, 0), POINTPROTO_INVALID_ARGUMENT);
  // A null message with a positive size must be treated like no message at all: the status comes
  // back and nothing is written through the pointer.
  EXPECT_EQ(call.invoke(nullptr, 100), POINTPROTO_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace pointproto::testing
