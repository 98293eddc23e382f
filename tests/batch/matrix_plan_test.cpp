// The matrix plan (how pairs are cut into tiles, spread over workers and
// handed to the vp kernels in chunks) changes no entry: matrices of few
// pairs, of chunks whose last vector group is part-filled, and of very
// unequal trains, on 1 to 64 threads, entry by entry against vpAlg, under
// every instruction set this CPU can run (the portable one included); and
// tiny and small matrices on every thread count from 1 to the cores + 1,
// on the pool's threads (the calling thread working or only calling the
// progress callback) and on threads started for the call.
#include <gtest/gtest.h>

#include <hwy/targets.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "batch_support.h"
#include "trains/vp_wavefront.h"
#include "simd_targets.h"

namespace pointproto::testing {
namespace {

template <class Body>
void forEachTarget(Body body) {
  testing::forEachTarget(trains::wavefront::targetName, body);
}

pointproto_metric vp(double shift, double insert, double del) {
  pointproto_metric m{};
  m.kind = POINTPROTO_METRIC_VP;
  m.shiftCost = shift;
  m.insertCost = insert;
  m.deleteCost = del;
  return m;
}

// Trains of sizes lo .. hi on the integers 0 .. range (so with many equal
// times, within a train and across trains), every fifth train a copy of
// the one before, sorted.
Flat tiedTrains(std::uint32_t seed, std::size_t count, int lo, int hi, int range) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> size(lo, hi), value(0, range);
  Flat f;
  for (std::size_t p = 0; p < count; ++p) {
    if (p % 5 == 4) {
      f.add(f.items.back());
      continue;
    }
    Item item;
    item.n = size(rng);
    item.values.resize(static_cast<std::size_t>(item.n));
    for (double& v : item.values) v = value(rng);
    std::sort(item.values.begin(), item.values.end());
    f.add(item);
  }
  return f;
}

std::string describe(const std::string& target, const char* name, int threads, std::size_t i, std::size_t j) {
  return target + " " + name + " threads " + std::to_string(threads) + " pair (" + std::to_string(i) + ", " +
         std::to_string(j) + ")";
}

void expectPdist(const std::string& target, const char* name, const Flat& x, const pointproto_metric& m, int threads) {
  const pointproto_collection xv = x.view();
  const std::size_t n = x.items.size();
  const pointproto_run run{threads, nullptr, nullptr};
  std::vector<double> out(n * (n - 1) / 2, -7.0);
  ASSERT_EQ(pointproto_pdist(&xv, &m, &run, out.data(), static_cast<std::int64_t>(out.size()), nullptr, 0),
            POINTPROTO_OK);
  std::size_t e = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j, ++e) {
      const double want = single(m, 1, x.items[i], x.items[j]);
      ASSERT_TRUE(sameBits(out[e], want))
          << describe(target, name, threads, i, j) << ": got " << out[e] << ", vpAlg " << want;
    }
}

void expectCdist(const std::string& target, const char* name, const Flat& x, const Flat& y, std::int64_t rowBegin,
                 std::int64_t rowEnd, const pointproto_metric& m, int threads) {
  const pointproto_collection xv = x.view(), yv = y.view();
  const std::size_t columns = y.items.size();
  const pointproto_run run{threads, nullptr, nullptr};
  std::vector<double> out(static_cast<std::size_t>(rowEnd - rowBegin) * columns, -7.0);
  ASSERT_EQ(pointproto_cdist(&xv, &yv, rowBegin, rowEnd, &m, &run, out.data(), static_cast<std::int64_t>(out.size()),
                             nullptr, 0),
            POINTPROTO_OK);
  for (std::int64_t i = rowBegin; i < rowEnd; ++i)
    for (std::size_t j = 0; j < columns; ++j) {
      const double got = out[static_cast<std::size_t>(i - rowBegin) * columns + j];
      const double want = single(m, 1, x.items[static_cast<std::size_t>(i)], y.items[j]);
      ASSERT_TRUE(sameBits(got, want)) << describe(target, name, threads, static_cast<std::size_t>(i), j) << ": got "
                                       << got << ", vpAlg " << want;
    }
}

struct PlanCase {
  const char* name;
  std::size_t count;  // trains
  int lo, hi, range;  // sizes lo .. hi, times 0 .. range
  pointproto_metric metric;
};

// Each case's work exceeds what runs on the calling thread (a few million
// cells), so its pairs go to worker threads, few to a worker.
const PlanCase kFewPairs[] = {
    // 45 pairs of long trains: a tile of a few pairs per worker, groups of
    // the many-pairs kernel part-filled, pairs that go one by one.
    {"ten_long_trains", 10, 300, 700, 250, vp(1, 1, 1)},
    {"ten_long_trains_steep", 10, 350, 650, 60, vp(20, 1, 1)},
    // 21 pairs, fewer than the threads of the larger runs below.
    {"seven_longer_trains", 7, 500, 900, 400, vp(0.5, 2, 0.75)},
    // Sizes from 0 (empty) to long: the one-pair and row-by-row paths mixed.
    {"unequal_sizes", 12, 0, 900, 300, vp(0, 1, 0.5)},
};

TEST(MatrixPlan, FewPairsOfLongTrainsEqualVpAlgOnAnyThreadCount) {
  forEachTarget([](const std::string& target) {
    for (const PlanCase& c : kFewPairs) {
      const Flat x = tiedTrains(static_cast<std::uint32_t>(c.count * 31 + c.hi), c.count, c.lo, c.hi, c.range);
      for (int threads : {1, 2, 7, 15, 64}) expectPdist(target, c.name, x, c.metric, threads);
    }
  });
}

TEST(MatrixPlan, SmallBlocksEqualVpAlgOnAnyThreadCount) {
  // Row ranges of a block: one row of long trains against a few, and a few
  // rows against many.
  const Flat x = tiedTrains(41, 6, 400, 800, 300);
  const Flat y = tiedTrains(42, 9, 300, 900, 300);
  const pointproto_metric m = vp(2, 1, 1.5);
  forEachTarget([&](const std::string& target) {
    for (int threads : {1, 3, 15}) {
      expectCdist(target, "one_row", x, y, 2, 3, m, threads);
      expectCdist(target, "four_rows", x, y, 1, 5, m, threads);
    }
  });
}

// On the calling thread a matrix of m trains is one chunk of m (m - 1) / 2
// pairs: every count of pairs left over after the full vector groups
// (0 .. 7 for groups of eight), for short trains (the many-pairs kernel
// keeps them) and trains of about a hundred times (one by one pays).
TEST(MatrixPlan, EveryPartFilledLastGroupEqualsVpAlg) {
  struct Sizes {
    const char* name;
    int lo, hi, range;
  };
  const Sizes sizes[] = {{"short", 0, 12, 8}, {"medium", 60, 140, 60}, {"mixed", 0, 160, 40}};
  const pointproto_metric metrics[] = {vp(1, 1, 1), vp(20, 1, 1), vp(0, 1, 0.5)};
  forEachTarget([&](const std::string& target) {
    for (const Sizes& s : sizes)
      for (const pointproto_metric& m : metrics)
        for (std::size_t count = 2; count <= 12; ++count) {
          const Flat x = tiedTrains(static_cast<std::uint32_t>(count * 7 + s.hi), count, s.lo, s.hi, s.range);
          expectPdist(target, s.name, x, m, 4);
        }
  });
}

TEST(MatrixPlan, ManyUnequalPairsEqualVpAlg) {
  // A few long trains among many short ones: the tiles, cut by estimated
  // work and finer towards the end, fall inside rows and across them.
  Flat x;
  const Flat shortOnes = tiedTrains(78, 70, 0, 40, 30);
  const Flat longOnes = tiedTrains(79, 6, 600, 1200, 500);
  std::size_t s = 0, l = 0;
  for (std::size_t p = 0; p < 76; ++p) x.add(p % 13 == 5 && l < 6 ? longOnes.items[l++] : shortOnes.items[s++ % 70]);
  const pointproto_metric m = vp(1, 1, 1);
  forEachTarget([&](const std::string& target) {
    for (int threads : {1, 5, 15}) expectPdist(target, "unequal", x, m, threads);
  });
}

// A progress callback that only counts its calls (the calling thread then
// waits for the workers instead of computing with them).
std::int32_t countCalls(std::int64_t, std::int64_t, void* calls) {
  ++*static_cast<int*>(calls);
  return 0;
}

// How the workers of a run are had.
enum class Workers { kPoolCallerComputes, kPoolCallerReports, kThreadsPerCall };

TEST(MatrixPlan, TinyAndSmallMatricesGiveTheSameBitsOnEveryThreadCount) {
  // Tiny: 6 trains of 100 to 200 times (15 pairs, about 3 * 10^5 cells,
  // two or three workers); small: 20 trains of 80 to 120 (190 pairs, about
  // 2 * 10^6 cells, a worker per 12 or so pairs): both above what stays on
  // the calling thread, with many equal times.
  struct Shape {
    const char* name;
    std::size_t count;
    int lo, hi, range;
  };
  const Shape shapes[] = {{"tiny", 6, 100, 200, 70}, {"small", 20, 80, 120, 50}};
  const pointproto_metric m = vp(0.75, 1, 1);
  const int most = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u)) + 1;
  forEachTarget([&](const std::string& target) {
    for (const Shape& shape : shapes) {
      const Flat x = tiedTrains(static_cast<std::uint32_t>(shape.count * 13 + 5), shape.count, shape.lo, shape.hi,
                                shape.range);
      const pointproto_collection xv = x.view();
      const std::size_t n = x.items.size();
      std::vector<double> want;
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) want.push_back(single(m, 1, x.items[i], x.items[j]));
      for (Workers how : {Workers::kPoolCallerComputes, Workers::kPoolCallerReports, Workers::kThreadsPerCall}) {
        if (how == Workers::kThreadsPerCall) setenv("POINTPROTO_THREADS_PER_CALL", "1", 1);
        for (int threads = 1; threads <= most; ++threads) {
          int calls = 0;
          const pointproto_run run{threads, how == Workers::kPoolCallerReports ? countCalls : nullptr, &calls};
          std::vector<double> out(want.size(), -7.0);
          ASSERT_EQ(pointproto_pdist(&xv, &m, &run, out.data(), static_cast<std::int64_t>(out.size()), nullptr, 0),
                    POINTPROTO_OK);
          for (std::size_t e = 0; e < want.size(); ++e)
            ASSERT_TRUE(sameBits(out[e], want[e]))
                << target << " " << shape.name << " threads " << threads << " workers " << static_cast<int>(how)
                << " entry " << e << ": got " << out[e] << ", vpAlg " << want[e];
          if (how == Workers::kPoolCallerReports) {
            EXPECT_GE(calls, 1);
          }
        }
        unsetenv("POINTPROTO_THREADS_PER_CALL");
      }
    }
  });
}

}  // namespace
}  // namespace pointproto::testing
