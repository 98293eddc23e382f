// Every refused input: its status, a message naming the argument, the item
// and the index, and an output left as it was. Sizes whose matrix cannot be
// held are refused by arithmetic, before any array is read or allocated.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A valid call, which each case spoils in one place.
struct Call {
  bool pairwise = true;  // pdist; otherwise cdist
  Flat xs, ys;
  pointproto_collection x{}, y{};
  const pointproto_collection* xp = &x;
  const pointproto_collection* yp = &y;
  pointproto_metric metric{};
  const pointproto_metric* metricp = &metric;
  pointproto_run run{1, nullptr, nullptr};
  std::int64_t rowBegin = 0, rowEnd = 0, outCount = 0;
  std::vector<double> buffer = std::vector<double>(16, -7.0);
  double* out = buffer.data();
  std::vector<double> weights{1.0, 1.0};

  explicit Call(bool pdist, bool patterns = false) : pairwise(pdist), xs(patterns ? 2 : 1), ys(patterns ? 2 : 1) {
    if (patterns) {
      xs.add(Item{{0, 1, 2, 3}, 2});
      xs.add(Item{{5, 6}, 1});
      xs.add(Item{});
      ys.add(Item{{1, 1}, 1});
      ys.add(Item{{0, 2, 4, 1, 3, 5}, 3});
      metric.kind = POINTPROTO_METRIC_STDIST;
      metric.insertCost = metric.deleteCost = 1.0;
      metric.power = 1.0;
      metric.dimWeights = weights.data();
    } else {
      xs.add(Item{{0, 1, 2}, 3});
      xs.add(Item{{1, 3}, 2});
      xs.add(Item{});
      xs.add(Item{{2, 2, 5}, 3});
      ys.add(Item{{4}, 1});
      ys.add(Item{{0, 9}, 2});
      metric.kind = POINTPROTO_METRIC_VP;
      metric.shiftCost = metric.insertCost = metric.deleteCost = metric.unmatchedCost = 1.0;
    }
    x = xs.view();
    y = ys.view();
    rowEnd = x.count;
    outCount = pairwise ? x.count * (x.count - 1) / 2 : x.count * y.count;
  }

  std::int32_t invoke(char* message, std::int64_t messageSize) {
    return pairwise ? pointproto_pdist(xp, metricp, &run, out, outCount, message, messageSize)
                    : pointproto_cdist(xp, yp, rowBegin, rowEnd, metricp, &run, out, outCount, message, messageSize);
  }
};

struct Refusal {
  const char* name;
  bool pdist;
  bool patterns;
  std::function<void(Call&)> spoil;
  std::int32_t status;
  const char* message;  // a part of the message
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

void setMsu(Call& c) { c.metric.kind = POINTPROTO_METRIC_MSU; }

const Refusal kRefusals[] = {
    {"x_null", true, false, [](Call& c) { c.xp = nullptr; }, POINTPROTO_INVALID_ARGUMENT, "x is NULL"},
    {"y_null", false, false, [](Call& c) { c.yp = nullptr; }, POINTPROTO_INVALID_ARGUMENT, "y is NULL"},
    {"metric_null", true, false, [](Call& c) { c.metricp = nullptr; }, POINTPROTO_INVALID_ARGUMENT, "metric is NULL"},
    {"negative_count", true, false, [](Call& c) { c.x.count = -1; }, POINTPROTO_INVALID_ARGUMENT,
     "x->count is -1; it must be >= 0"},
    {"trains_of_two_dims", true, false, [](Call& c) { c.x.nDims = 2; }, POINTPROTO_INVALID_ARGUMENT,
     "x->nDims is 2; the spike-train metrics take trains, nDims = 1"},
    {"msu_trains_of_two_dims", false, false, [](Call& c) { setMsu(c), c.y.nDims = 2; }, POINTPROTO_INVALID_ARGUMENT,
     "y->nDims is 2"},
    {"patterns_of_no_dims", true, true, [](Call& c) { c.x.nDims = 0; }, POINTPROTO_INVALID_ARGUMENT,
     "x->nDims is 0; it must be >= 1"},
    {"dims_differ", false, true, [](Call& c) { c.y.nDims = 1; }, POINTPROTO_INVALID_ARGUMENT,
     "y->nDims is 1 but x->nDims is 2"},
    {"offsets_null", true, false, [](Call& c) { c.x.offsets = nullptr; }, POINTPROTO_INVALID_ARGUMENT,
     "x->offsets is NULL"},
    {"offsets_not_from_zero", true, false, [](Call& c) { c.xs.offsets[0] = 1; }, POINTPROTO_INVALID_ARGUMENT,
     "x->offsets[0] is 1; it must be 0"},
    {"offsets_decrease", false, false, [](Call& c) { c.ys.offsets[1] = 4; }, POINTPROTO_INVALID_ARGUMENT,
     "y->offsets[2] is 3, below offsets[1] = 4"},
    {"offsets_decrease_train", true, false, [](Call& c) { c.xs.offsets[2] = 7; }, POINTPROTO_INVALID_ARGUMENT,
     "x->offsets[3] is 5, below offsets[2] = 7: the offsets must not decrease (train 2)"},
    {"train_beyond_32_bits", true, false,
     [](Call& c) {
       c.xs.offsets = {0, kInt32Max + 1};
       c.x = {c.xs.values.data(), c.xs.offsets.data(), 1, 1};
       c.outCount = 0;
     },
     POINTPROTO_INVALID_ARGUMENT, "x: train 0 has 2147483648 points; at most 2147483647"},
    {"count_beyond_32_bits", false, false,
     [](Call& c) {
       c.x.count = kInt32Max + 1;
       c.rowEnd = 0;
       c.outCount = 0;
     },
     POINTPROTO_INVALID_ARGUMENT, "x->count is 2147483648; at most 2147483647 items"},
    {"values_null", true, false, [](Call& c) { c.x.values = nullptr; }, POINTPROTO_INVALID_ARGUMENT,
     "x->values is NULL but x holds 8 values"},
    {"time_nan", true, false, [](Call& c) { c.xs.values[4] = kNaN; }, POINTPROTO_INVALID_ARGUMENT,
     "x: train 1, time 1 is NaN"},
    {"time_infinite", false, false, [](Call& c) { c.ys.values[0] = -kInf; }, POINTPROTO_INVALID_ARGUMENT,
     "y: train 0, time 0 is infinite"},
    {"train_not_ascending", true, false, [](Call& c) { c.xs.values[7] = 1.5; }, POINTPROTO_INVALID_ARGUMENT,
     "x: train 3 is not ascending: time 2 (1.5) is below time 1 (2)"},
    {"msu_train_not_ascending", false, false, [](Call& c) { setMsu(c), c.ys.values[1] = 10; },
     POINTPROTO_INVALID_ARGUMENT, "y: train 1 is not ascending: time 1 (9) is below time 0 (10)"},
    {"coordinate_nan", false, true, [](Call& c) { c.ys.values[5] = kNaN; }, POINTPROTO_INVALID_ARGUMENT,
     "y: pattern 1, point 0, coordinate 1 is NaN"},
    {"coordinate_infinite", true, true, [](Call& c) { c.xs.values[5] = kInf; }, POINTPROTO_INVALID_ARGUMENT,
     "x: pattern 1, point 0, coordinate 1 is infinite"},
    {"shift_negative", true, false, [](Call& c) { c.metric.shiftCost = -1; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->shiftCost is -1; it must be finite and >= 0"},
    {"insert_nan", true, false, [](Call& c) { c.metric.insertCost = kNaN; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->insertCost is nan"},
    {"delete_infinite", false, false, [](Call& c) { c.metric.deleteCost = kInf; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->deleteCost is inf"},
    {"msu_unmatched_negative", true, false, [](Call& c) { setMsu(c), c.metric.unmatchedCost = -0.5; },
     POINTPROTO_INVALID_ARGUMENT, "metric->unmatchedCost is -0.5"},
    {"stdist_insert_negative", true, true, [](Call& c) { c.metric.insertCost = -2; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->insertCost is -2"},
    {"weight_negative", true, true, [](Call& c) { c.weights[1] = -1; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->dimWeights[1] is -1; it must be finite and >= 0"},
    {"weight_nan", false, true, [](Call& c) { c.weights[0] = kNaN; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->dimWeights[0] is nan"},
    {"power_zero", true, true, [](Call& c) { c.metric.power = 0; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->power is 0; it must be finite and > 0"},
    {"power_infinite", true, true, [](Call& c) { c.metric.power = kInf; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->power is inf"},
    {"search_depth_negative", true, true, [](Call& c) { c.metric.searchDepth = -1; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->searchDepth is -1; it must be >= 0"},
    {"kind_unknown", true, false, [](Call& c) { c.metric.kind = 9; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->kind is 9; it must be 1 (vp), 2 (msu), 3 (stdist) or 4 (optimal)"},
    {"optimal_costs_overflow", false, true,
     [](Call& c) { c.metric.kind = POINTPROTO_METRIC_OPTIMAL, c.metric.insertCost = c.metric.deleteCost = 1e308; },
     POINTPROTO_INVALID_ARGUMENT, "metric->insertCost + metric->deleteCost is inf; it must be finite"},
    {"optimal_weight_negative", true, true,
     [](Call& c) { c.metric.kind = POINTPROTO_METRIC_OPTIMAL, c.weights[0] = -1; }, POINTPROTO_INVALID_ARGUMENT,
     "metric->dimWeights[0] is -1"},
    {"threads_negative", true, false, [](Call& c) { c.run.nThreads = -1; }, POINTPROTO_INVALID_ARGUMENT,
     "run->nThreads is -1; it must be >= 0"},
    {"pdist_out_count", true, false, [](Call& c) { c.outCount = 5; }, POINTPROTO_INVALID_ARGUMENT,
     "outCount is 5; it must be x->count * (x->count - 1) / 2 = 6"},
    {"cdist_out_count", false, false, [](Call& c) { c.rowBegin = 1, c.outCount = 8; }, POINTPROTO_INVALID_ARGUMENT,
     "outCount is 8; it must be (rowEnd - rowBegin) * y->count = 6"},
    {"out_null", true, false, [](Call& c) { c.out = nullptr; }, POINTPROTO_INVALID_ARGUMENT, "out is NULL"},
    {"row_begin_negative", false, false, [](Call& c) { c.rowBegin = -1; }, POINTPROTO_INVALID_ARGUMENT,
     "rowBegin is -1 and rowEnd is 4; they must satisfy 0 <= rowBegin <= rowEnd <= x->count = 4"},
    {"row_end_beyond", false, false, [](Call& c) { c.rowEnd = 5; }, POINTPROTO_INVALID_ARGUMENT,
     "rowBegin is 0 and rowEnd is 5"},
    {"rows_reversed", false, false, [](Call& c) { c.rowBegin = 3, c.rowEnd = 2; }, POINTPROTO_INVALID_ARGUMENT,
     "rowBegin is 3 and rowEnd is 2"},
    // Sizes: the offsets are never read, so a two-entry array stands for a
    // collection of 2^33 items.
    {"pdist_too_large", true, false, [](Call& c) { c.x.count = std::int64_t{1} << 33; }, POINTPROTO_TOO_LARGE,
     "x->count is 8589934592: its distance matrix of count * (count - 1) / 2 entries cannot be held"},
    {"pdist_too_many_bytes", true, false, [](Call& c) { c.x.count = kInt32Max; }, POINTPROTO_TOO_LARGE,
     "cannot be held"},
    {"cdist_too_large", false, false,
     [](Call& c) {
       c.x.count = c.y.count = kInt32Max;
       c.rowEnd = kInt32Max;
     },
     POINTPROTO_TOO_LARGE, "the block of (rowEnd - rowBegin) * y->count entries cannot be held"},
    {"values_beyond_memory", true, true,
     [](Call& c) {
       c.xs.offsets = {0, kInt32Max};
       c.x = {c.xs.values.data(), c.xs.offsets.data(), 1, std::numeric_limits<std::int32_t>::max()};
       c.outCount = 0;
     },
     POINTPROTO_TOO_LARGE, "x would hold offsets[count] * nDims = 2147483647 * 2147483647 values"},
};

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, IsRefusedWithItsMessageAndNothingWritten) {
  const Refusal& r = GetParam();
  Call call(r.pdist, r.patterns);
  r.spoil(call);
  char message[512] = "unset";
  EXPECT_EQ(call.invoke(message, sizeof message), r.status) << message;
  EXPECT_NE(std::string(message).find(r.message), std::string::npos) << "message: " << message;
  for (double v : call.buffer) EXPECT_EQ(v, -7.0) << "an entry was written";
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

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
  message[7] = 'z';
  EXPECT_EQ(call.invoke(message, 5), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_STREQ(message, "metr");
  EXPECT_EQ(message[7], 'z');
  EXPECT_EQ(call.invoke(nullptr, 0), POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(call.invoke(nullptr, 100), POINTPROTO_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace pointproto::testing
