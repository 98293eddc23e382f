// Every entry of pdist and cdist equals the single routine on that pair in
// that order, whatever the number of threads; cancellation and progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

// The metrics in kCases store the addresses of these two arrays, so they have static storage and
// stay alive while the parameterised tests run.
const double kWeights2[] = {1.0, 0.5};
const std::int32_t kKinds2[] = {1, 0};

struct MetricCase {
  const char* name;
  pointproto_metric metric;
  std::int32_t nDims;
  int maxSize;  // item sizes 0 .. maxSize
  int range;    // values 0 .. range
};

// The empty braces zero every field before three are set, so the fields this metric does not use
// are zero or null rather than indeterminate.
pointproto_metric vp(double shift, double insert, double del) {
  pointproto_metric m{};
  m.kind = POINTPROTO_METRIC_VP;
  m.shiftCost = shift;
  m.insertCost = insert;
  m.deleteCost = del;
  return m;
}

pointproto_metric msu(double shift, double unmatched) {
  pointproto_metric m{};
  m.kind = POINTPROTO_METRIC_MSU;
  m.shiftCost = shift;
  m.unmatchedCost = unmatched;
  return m;
}

// Stores the two pointers as they come, without copying the arrays: weights and kinds must outlive
// the returned metric. Null for either is what the two _defaults_3d cases pass.
pointproto_metric stdistMetric(double insert, double del, const double* weights, const std::int32_t* kinds,
                               double power, double tolerance, std::int32_t depth, std::int32_t greedy) {
  pointproto_metric m{};
  m.kind = POINTPROTO_METRIC_STDIST;
  m.insertCost = insert;
  m.deleteCost = del;
  m.dimWeights = weights;
  m.dimKinds = kinds;
  m.power = power;
  m.tolerance = tolerance;
  m.searchDepth = depth;
  m.greedyOnly = greedy;
  return m;
}

// Builds on stdistMetric with tolerance, search depth and greedy flag at zero, then replaces the
// kind, so both metrics keep their costs, weights and power in the same fields.
pointproto_metric optimalMetric(double insert, double del, const double* weights, const std::int32_t* kinds,
                                double power) {
  pointproto_metric m = stdistMetric(insert, del, weights, kinds, power, 0, 0, 0);
  m.kind = POINTPROTO_METRIC_OPTIMAL;
  return m;
}

// Unequal insert and delete costs, such as 2 and 0.75, make a distance depend on the order of its
// pair, so an entry computed with the two items swapped would show. The names become part of the
// gtest test names, so they must be unique and hold just letters, digits and underscores.
const MetricCase kCases[] = {
    {"vp_unit", vp(1, 1, 1), 1, 30, 20},
    {"vp_asymmetric", vp(0.5, 2, 0.75), 1, 30, 20},
    {"vp_steep_shift", vp(20, 1, 1), 1, 40, 8},
    {"vp_free_shift", vp(0, 1, 0.5), 1, 12, 20},
    {"msu_unit", msu(1, 1), 1, 20, 20},
    {"msu_cheap_unmatched", msu(0.5, 0.25), 1, 24, 10},
    {"stdist_greedy", stdistMetric(1.5, 2.5, kWeights2, kKinds2, 1, 0, 0, 1), 2, 8, 4},
    {"stdist_exchange", stdistMetric(1.5, 2.5, kWeights2, kKinds2, 1, 0, 0, 0), 2, 8, 4},
    {"stdist_path", stdistMetric(2, 3, kWeights2, kKinds2, 1, 0, 1, 0), 2, 8, 4},
    {"stdist_deep_tolerant", stdistMetric(3, 2, kWeights2, kKinds2, 2, 0.5, 3, 0), 2, 9, 5},
    {"stdist_defaults_3d", stdistMetric(2, 2, nullptr, nullptr, 1.5, 0, 2, 1), 3, 7, 3},
    {"optimal", optimalMetric(1.5, 2.5, kWeights2, kKinds2, 1), 2, 8, 4},
    {"optimal_defaults_3d", optimalMetric(2, 1, nullptr, nullptr, 2), 3, 7, 3},
};

// gtest finds this overload by argument-dependent lookup and prints the case name in its reports
// instead of the bytes of the struct.
void PrintTo(const MetricCase& c, std::ostream* os) { *os << c.name; }

class MatrixTest : public ::testing::TestWithParam<MetricCase> {};

// Random collections with a few items forced empty.
Flat collection(const MetricCase& c, std::uint32_t seed, std::size_t count) {
  // A fixed seed gives a test the same items on every run, so a failing pair can be reproduced
  // from its indices.
  std::mt19937 rng(seed);
  Flat f = randomCollection(rng, count, c.nDims, c.maxSize, c.range, c.nDims == 1);
  Flat withEmpty(c.nDims);
  // Positions 2, 9, 16 and so on become empty. A collection of 17 therefore has three empty items,
  // which gives pairs with one empty side and pairs such as (2, 9) with both sides empty.
  for (std::size_t p = 0; p < f.items.size(); ++p) withEmpty.add(p % 7 == 2 ? Item{} : f.items[p]);
  return withEmpty;
}

void expectEntry(const MetricCase& c, const Flat& x, const Flat& y, std::size_t i, std::size_t j, double got,
                 int threads) {
  // The comparison below is on bits, with no tolerance: a kernel that adds the same costs in
  // another order and rounds differently fails. The item of x goes first, which matters for the
  // metrics with unequal costs.
  const double want = single(c.metric, c.nDims, x.items[i], y.items[j]);
  EXPECT_TRUE(sameBits(got, want)) << c.name << " threads " << threads << " pair (" << i << ", " << j << "): got "
                                   << got << ", single routine " << want << "\n  first " << show(x.items[i])
                                   << "\n  second " << show(y.items[j]);
}

// The condensed matrix of x on `threads` threads, entry by entry against the
// single routine.
void expectPdistEqualsSingleRoutine(const MetricCase& c, const Flat& x, int threads) {
  const pointproto_collection xv = x.view();
  const std::size_t n = x.items.size();
  const pointproto_run run{threads, nullptr, nullptr};
  // The fill of -7 cannot pass for a distance, so an entry the run forgot to write fails its
  // comparison.
  std::vector<double> out(n * (n - 1) / 2, -7.0);
  // A failed ASSERT returns from this helper alone; the caller goes on with its next thread count,
  // and the loop below does not read an output that was not computed.
  ASSERT_EQ(pointproto_pdist(&xv, &c.metric, &run, out.data(), static_cast<std::int64_t>(out.size()), nullptr, 0),
            POINTPROTO_OK);
  // The condensed matrix stores the upper triangle row by row. With n = 4 the order is (0,1),
  // (0,2), (0,3), (1,2), (1,3), (2,3), and pair (1,3) lands at 4*1 - 1*2/2 + (3-1-1) = 4.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      expectEntry(c, x, x, i, j, out[n * i - i * (i + 1) / 2 + (j - i - 1)], threads);
}

TEST_P(MatrixTest, PdistEntriesEqualTheSingleRoutine) {
  const MetricCase& c = GetParam();
  const Flat x = collection(c, 11, 17);
  const pointproto_collection xv = x.view();
  const std::size_t n = x.items.size();
  // The 17 items make 136 pairs, shared here by one, two and fifteen threads; the entries must not
  // depend on how the pairs are split.
  for (int threads : {1, 2, 15}) {
    const pointproto_run run{threads, nullptr, nullptr};
    std::vector<double> out(n * (n - 1) / 2, -7.0);
    // Starts as a non-empty text so that the check for "" below proves that a successful run
    // clears the message.
    char message[256] = "unset";
    ASSERT_EQ(pointproto_pdist(&xv, &c.metric, &run, out.data(), static_cast<std::int64_t>(out.size()), message,
                               sizeof message),
              POINTPROTO_OK)
        << message;
    EXPECT_STREQ(message, "");
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        expectEntry(c, x, x, i, j, out[n * i - i * (i + 1) / 2 + (j - i - 1)], threads);
  }
}

TEST_P(MatrixTest, CdistBlockAndRowRangesEqualTheSingleRoutine) {
  const MetricCase& c = GetParam();
  // The row ranges below are written for exactly 9 items in x; a change of this count needs a
  // change there too.
  const Flat x = collection(c, 21, 9);
  const Flat y = collection(c, 22, 11);
  const pointproto_collection xv = x.view(), yv = y.view();
  const std::size_t n = y.items.size();
  struct Rows {
    std::int64_t begin, end;
  };
  for (int threads : {1, 2, 15}) {
    // The whole block, a middle part, the last row alone, and an empty range. The empty range has
    // no entries to write and must still return OK.
    for (const Rows rows : {Rows{0, 9}, Rows{3, 7}, Rows{8, 9}, Rows{5, 5}}) {
      const pointproto_run run{threads, nullptr, nullptr};
      std::vector<double> out(static_cast<std::size_t>(rows.end - rows.begin) * n, -7.0);
      char message[256];
      ASSERT_EQ(pointproto_cdist(&xv, &yv, rows.begin, rows.end, &c.metric, &run, out.data(),
                                 static_cast<std::int64_t>(out.size()), message, sizeof message),
                POINTPROTO_OK)
          << message;
      // The output holds the requested rows and no others, so its first row is rows.begin. For
      // rows 3 to 7 and 11 columns, pair (5, 4) is at (5-3)*11 + 4 = 26.
      for (auto i = static_cast<std::size_t>(rows.begin); i < static_cast<std::size_t>(rows.end); ++i)
        for (std::size_t j = 0; j < n; ++j)
          expectEntry(c, x, y, i, j, out[(i - static_cast<std::size_t>(rows.begin)) * n + j], threads);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Metrics, MatrixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MetricCase>& info) { return info.param.name; });

// Enough pairs that a tile holds several full chunks of the vp kernel (64
// pairs), chunks that run across rows of the triangle.
TEST(Matrix, FullChunksEqualTheSingleRoutine) {
  // Seventy items make 2415 pairs. Row 0 alone has 69 of them and each later row one fewer, so
  // chunks of 64 cannot stay in step with the rows.
  const MetricCase c{"vp_many", vp(1, 1, 0.5), 1, 40, 30};
  const Flat x = collection(c, 31, 70);
  for (int threads : {1, 3}) expectPdistEqualsSingleRoutine(c, x, threads);
}

TEST(Matrix, EmptyMatricesNeedNoOutput) {
  const pointproto_metric m = vp(1, 1, 1);
  // Neither no item nor one item makes a pair, so pdist has nothing to write and accepts a null
  // output in both cases. The run and the message are null here as well.
  for (std::size_t count : {0, 1}) {
    Flat x;
    for (std::size_t p = 0; p < count; ++p) x.add(Item{{1.0, 2.0}, 2});
    const pointproto_collection xv = x.view();
    EXPECT_EQ(pointproto_pdist(&xv, &m, nullptr, nullptr, 0, nullptr, 0), POINTPROTO_OK);
    // The collection against itself has count * count entries: none for an empty one, where a null
    // output is accepted, and one for a single item, where the null output must be refused.
    EXPECT_EQ(pointproto_cdist(&xv, &xv, 0, static_cast<std::int64_t>(count), &m, nullptr, nullptr,
                               static_cast<std::int64_t>(count * count), nullptr, 0),
              count ? POINTPROTO_INVALID_ARGUMENT : POINTPROTO_OK);
  }
}

// Trains long enough that a whole run takes seconds on one thread.
Flat longTrains(std::size_t count, std::size_t spikes) {
  std::mt19937 rng(5);
  // The rate of 20 means an average gap of 0.05, so a train of 2000 spikes spans about 100 time
  // units.
  std::exponential_distribution<double> gap(20.0);
  Flat f;
  for (std::size_t p = 0; p < count; ++p) {
    Item item;
    double t = 0.0;
    // Pushing the running sum of non-negative gaps keeps each train ascending, which pdist
    // requires of its trains.
    for (std::size_t k = 0; k < spikes; ++k) item.values.push_back(t += gap(rng));
    item.n = static_cast<std::int32_t>(spikes);
    f.add(item);
  }
  return f;
}

// State shared between a test and its callback through userData. The tests read it after pdist has
// returned. lastDone starts at -1 so that a first report of 0 pairs done still counts as progress
// in order.
struct Watch {
  int calls = 0;
  int stopAfter = 0;  // 0: never
  std::int64_t lastDone = -1, lastTotal = -1;
  bool monotone = true;
  std::chrono::steady_clock::time_point stopped;
  double longestGap = 0.0;
  std::chrono::steady_clock::time_point previous = std::chrono::steady_clock::now();
};

// The progress callback: a non-zero return asks the run to stop. The fields are plain variables
// updated without a lock, so this needs the calls to come one at a time.
std::int32_t watch(std::int64_t done, std::int64_t total, void* userData) {
  auto& w = *static_cast<Watch*>(userData);
  const auto now = std::chrono::steady_clock::now();
  w.longestGap = std::max(w.longestGap, std::chrono::duration<double>(now - w.previous).count());
  w.previous = now;
  // Equal counts in a row are allowed; a count that falls, or one above the total, clears the
  // flag, and nothing sets it again.
  if (done < w.lastDone || done > total) w.monotone = false;
  w.lastDone = done;
  w.lastTotal = total;
  ++w.calls;
  if (w.stopAfter && w.calls >= w.stopAfter) {
    // Taken just before the request is returned, so the test measures the time the library needs
    // to wind down and not the callback's own work.
    w.stopped = std::chrono::steady_clock::now();
    return 1;
  }
  return 0;
}

TEST(Matrix, CancellationStopsQuicklyAndLeavesNaN) {
  // 3160 pairs of 2000 x 2000 cells: about a second of work on two threads
  // even for a vector kernel at the machine's limit; the callback stops the
  // run at its second call, about 100 ms in.
  const Flat x = longTrains(80, 2000);
  const pointproto_collection xv = x.view();
  const pointproto_metric m = vp(20, 1, 1);
  Watch w;
  w.stopAfter = 2;
  const pointproto_run run{2, watch, &w};
  const std::size_t n = x.items.size();
  std::vector<double> out(n * (n - 1) / 2, -7.0);
  char message[256];
  const std::int32_t status = pointproto_pdist(&xv, &m, &run, out.data(), static_cast<std::int64_t>(out.size()),
                                               message, sizeof message);
  // Read before any check so that the checks do not add to the time. It has a meaning only if the
  // callback asked to stop; otherwise the ASSERT on the status ends the test before the value is
  // used.
  const double afterStop = std::chrono::duration<double>(std::chrono::steady_clock::now() - w.stopped).count();
  ASSERT_EQ(status, POINTPROTO_CANCELLED) << message;
  EXPECT_NE(std::string(message).find("cancelled"), std::string::npos) << message;
  EXPECT_EQ(w.calls, 2) << "the callback is not called again after it asks to stop";
  EXPECT_EQ(w.lastTotal, static_cast<std::int64_t>(out.size()));
  EXPECT_LT(afterStop, 1.0) << "the run went on after the stop request";
  // Every entry is NaN or computed; computed ones (a sample of them, the
  // single routine being slow) equal the single routine.
  std::size_t computed = 0, nan = 0;
  // With two threads the computed entries need not be a prefix of the pairs, so every position is
  // looked at and no order is assumed.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double got = out[n * i - i * (i + 1) / 2 + (j - i - 1)];
      // An entry left at -7 is not NaN: it would count as computed and fail the comparison below
      // whenever it is among the sampled ones.
      if (std::isnan(got)) {
        ++nan;
        continue;
      }
      // The counter goes up for each computed entry, while the slow comparison runs for the 1st,
      // 17th, 33rd and so on.
      if (computed++ % 16 == 0) {
        EXPECT_TRUE(sameBits(got, single(m, 1, x.items[i], x.items[j]))) << "pair (" << i << ", " << j << ")";
      }
    }
  // The stop comes early in the run, so more than half of the pairs must be left undone, and the
  // next check wants at least some finished.
  EXPECT_GT(nan, out.size() / 2);
  EXPECT_GT(computed, 0u);
  EXPECT_EQ(computed + nan, out.size());
}

TEST(Matrix, ProgressIsReportedWhileRunningAndAtTheEnd) {
  // 276 pairs of 800 x 800 cells: tens of milliseconds on two threads, some
  // seconds under the sanitizers.
  const Flat x = longTrains(24, 800);
  const pointproto_collection xv = x.view();
  const pointproto_metric m = vp(20, 1, 1);
  Watch w;
  const pointproto_run run{2, watch, &w};
  std::vector<double> out(24 * 23 / 2);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(pointproto_pdist(&xv, &m, &run, out.data(), static_cast<std::int64_t>(out.size()), nullptr, 0),
            POINTPROTO_OK);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(w.monotone);
  EXPECT_EQ(w.lastDone, static_cast<std::int64_t>(out.size()));
  EXPECT_EQ(w.lastTotal, static_cast<std::int64_t>(out.size()));
  // Asks for one call at the end plus one for each full 0.2 s of the run. A run of 0.05 s needs at
  // least 1 call, one of 2.3 s at least 11 + 1 = 12.
  EXPECT_GE(w.calls, 1 + static_cast<int>(seconds / 0.2)) << "run of " << seconds << " s";
  for (double v : out) EXPECT_FALSE(std::isnan(v));
}

TEST(Matrix, RunsOnWorkerThreadsEqualTheSingleRoutine) {
  // The cases above are small enough to run on the calling thread; these
  // 780 pairs of 150 x 150 cells (about 18 million) go to worker threads,
  // one thread or several, and some of their trains are equal.
  const Flat trains = longTrains(39, 150);
  // Copies the 39 trains and adds train 3 again as the 40th, which makes 40 * 39 / 2 = 780 pairs
  // and gives pair (3, 39) two identical trains.
  Flat x(1);
  for (std::size_t p = 0; p < trains.items.size(); ++p) x.add(trains.items[p]);
  x.add(trains.items[3]);
  // The size and range are zero because no random collection is drawn from this case. Its name may
  // hold a comma and spaces since it appears in messages and not in a test name.
  const MetricCase c{"vp, long trains", vp(20, 1, 1), 1, 0, 0};
  for (int threads : {1, 2, 15}) expectPdistEqualsSingleRoutine(c, x, threads);
}

}  // namespace
}  // namespace pointproto::testing
