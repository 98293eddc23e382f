// Benchmark of the edit distance at many shift costs: the distance matrix
// of 200 Poisson trains of about 200 times (rate 20 per second over 10 s,
// insertion and deletion costs 1) at the 8 shift costs of a usual sweep,
// q = 1, 2, 5, 10, 20, 50, 100, 200 per second.
//
//   vpShiftsMatrix/<threads>: one pass of vpDistanceManyShifts (one lane
//     per q) against 8 passes of vpDistanceMany (one lane per pair, one q
//     each), the pairs cut into the same chunks of 64 and taken by the same
//     threads from one counter; 1 thread and every core (0), on the best
//     instruction set and with both sides pinned to AVX2 (second argument 1).
//
//   vpShiftsPairwise/<threads>: the same through pointproto_pairwise, as the
//     hosts call it: one call with shiftCosts (8 matrices) against 8 calls
//     with shiftCost.
//
//   vpProfile/<n>: the distance as a function of q of two Poisson trains of
//     n times (rate 20 per second), insertion and deletion costs 1; counters:
//     pieces, and ns_per_cell, the time over n1 * n2 * min(n1, n2) / 2 (flat
//     when the cost grows as the cube of the length).
//
//   vpBanded_q<q>/<n>: two Poisson trains of n times at 20 per second,
//     costs 1, shift cost q: :plain is vpDistance (the full table), :fast
//     the banded distance (segments between gaps of (ins + del) / q).
//
// Both matrix forms are timed in turns in each iteration (the fastest of each kept, which
// the load of a shared machine disturbs least) and checked once to agree to
// the bit. Counters: many_q_s and single_q_s (seconds per matrix of 8 q) and
// many_over_single, their ratio.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "poisson_pairs.h"
#include "pointproto_batch.h"
#include "trains/vp_band.h"
#include "trains/vp_many.h"
#include "trains/vp_profile.h"
#include "trains/vp_shifts.h"

namespace {

using namespace pointproto;

const std::vector<double> kShifts = {1, 2, 5, 10, 20, 50, 100, 200};
constexpr std::size_t kChunk = 64;

// The pairs of a condensed matrix of 200 Poisson trains over 10 s at rate 20.
using Matrix = bench::TrainPairs;

const Matrix& matrix() {
  static const Matrix m = bench::poissonPairs(200, 200);
  return m;
}

// Runs body(chunk) for every chunk of kChunk pairs on `threads` threads.
template <class Body>
void onThreads(std::size_t pairs, unsigned threads, Body body) {
  const std::size_t chunks = (pairs + kChunk - 1) / kChunk;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t c; (c = next.fetch_add(1)) < chunks;) body(c);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

// out[k * pairs + p], one block per q.
void singleQ(const Matrix& m, unsigned threads, std::vector<double>& out) {
  const std::size_t pairs = m.first.size();
  onThreads(pairs, threads, [&](std::size_t c) {
    const std::size_t p0 = c * kChunk, n = std::min(kChunk, pairs - p0);
    const auto f = std::span(m.first).subspan(p0, n), s = std::span(m.second).subspan(p0, n);
    for (std::size_t k = 0; k < kShifts.size(); ++k)
      trains::vpDistanceMany(f, s, {kShifts[k], 1.0, 1.0}, std::span(out).subspan(k * pairs + p0, n));
  });
}

void manyQ(const Matrix& m, unsigned threads, std::vector<double>& out) {
  const std::size_t pairs = m.first.size();
  onThreads(pairs, threads, [&](std::size_t c) {
    const std::size_t p0 = c * kChunk, n = std::min(kChunk, pairs - p0);
    const auto f = std::span(m.first).subspan(p0, n), s = std::span(m.second).subspan(p0, n);
    double block[kChunk * 8];
    trains::vpDistanceManyShifts(f, s, {kShifts, 1.0, 1.0}, std::span(block, n * kShifts.size()));
    for (std::size_t k = 0; k < kShifts.size(); ++k)
      std::copy_n(block + k * n, n, out.begin() + static_cast<std::ptrdiff_t>(k * pairs + p0));
  });
}

double seconds(auto&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_vpShiftsMatrix(benchmark::State& state) {
  // Second argument 1: both sides pinned to AVX2 (when the CPU has it).
  const bool avx2 = state.range(1) == 1;
  if (avx2 && (hwy::SupportedTargets() & HWY_AVX2) == 0) {
    state.SkipWithError("no AVX2 on this CPU");
    return;
  }
  if (avx2) hwy::SetSupportedTargetsForTest(HWY_AVX2);
  const Matrix& m = matrix();
  const unsigned threads = state.range(0) ? static_cast<unsigned>(state.range(0))
                                          : std::max(1u, std::thread::hardware_concurrency());
  std::vector<double> single(m.first.size() * kShifts.size()), many(single.size());
  singleQ(m, threads, single);
  manyQ(m, threads, many);
  for (std::size_t k = 0; k < single.size(); ++k)
    if (std::bit_cast<std::uint64_t>(single[k]) != std::bit_cast<std::uint64_t>(many[k])) {
      state.SkipWithError("the many-q matrix differs from the single-q matrices");
      return;
    }
  double bestSingle = 1e300, bestMany = 1e300;
  for (auto _ : state) {
    bestSingle = std::min(bestSingle, seconds([&] { singleQ(m, threads, single); }));
    bestMany = std::min(bestMany, seconds([&] { manyQ(m, threads, many); }));
  }
  state.counters["threads"] = threads;
  state.counters["single_q_s"] = bestSingle;
  state.counters["many_q_s"] = bestMany;
  state.counters["many_over_single"] = bestMany / bestSingle;
  state.SetLabel(trains::shifts::targetName());
  if (avx2) hwy::SetSupportedTargetsForTest(0);
}

void BM_vpShiftsPairwise(benchmark::State& state) {
  const Matrix& m = matrix();
  std::vector<double> values;
  std::vector<std::int64_t> offsets{0};
  for (const auto& t : m.trains) {
    values.insert(values.end(), t.begin(), t.end());
    offsets.push_back(static_cast<std::int64_t>(values.size()));
  }
  const pointproto_collection c{values.data(), offsets.data(), static_cast<std::int64_t>(m.trains.size()), 1};
  const pointproto_run run{static_cast<std::int32_t>(state.range(0)), nullptr, nullptr};
  const double one = 1.0;
  const std::size_t pairs = m.first.size();
  std::vector<double> single(pairs * kShifts.size()), many(single.size());
  auto singleQ = [&] {
    for (std::size_t k = 0; k < kShifts.size(); ++k) {
      const pointproto_setting_value v[] = {{POINTPROTO_SETTING_SHIFT_COST, 1, &kShifts[k]},
                                            {POINTPROTO_SETTING_INSERT_COST, 1, &one},
                                            {POINTPROTO_SETTING_DELETE_COST, 1, &one}};
      const pointproto_settings s{v, 3};
      pointproto_pairwise(POINTPROTO_METRIC_VP, &c, &s, &run, single.data() + k * pairs,
                          static_cast<std::int64_t>(pairs), nullptr);
    }
  };
  auto manyQ = [&] {
    const pointproto_setting_value v[] = {{POINTPROTO_SETTING_SHIFT_COSTS, static_cast<std::int64_t>(kShifts.size()),
                                           kShifts.data()},
                                          {POINTPROTO_SETTING_INSERT_COST, 1, &one},
                                          {POINTPROTO_SETTING_DELETE_COST, 1, &one}};
    const pointproto_settings s{v, 3};
    pointproto_pairwise(POINTPROTO_METRIC_VP, &c, &s, &run, many.data(), static_cast<std::int64_t>(many.size()),
                        nullptr);
  };
  singleQ();
  manyQ();
  for (std::size_t k = 0; k < single.size(); ++k)
    if (std::bit_cast<std::uint64_t>(single[k]) != std::bit_cast<std::uint64_t>(many[k])) {
      state.SkipWithError("the many-q matrices differ from the single-q matrices");
      return;
    }
  double bestSingle = 1e300, bestMany = 1e300;
  for (auto _ : state) {
    bestSingle = std::min(bestSingle, seconds(singleQ));
    bestMany = std::min(bestMany, seconds(manyQ));
  }
  state.counters["single_q_s"] = bestSingle;
  state.counters["many_q_s"] = bestMany;
  state.counters["many_over_single"] = bestMany / bestSingle;
}

BENCHMARK(BM_vpShiftsPairwise)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_vpProfile(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(static_cast<std::uint32_t>(n));
  std::exponential_distribution<double> gap(20.0);
  std::vector<double> a(n), b(n);
  double t = 0;
  for (double& x : a) x = t += gap(rng);
  t = 0;
  for (double& x : b) x = t += gap(rng);
  std::size_t pieces = 0;
  for (auto _ : state) {
    const auto profile = trains::vpDistanceProfile(a, b, 1.0, 1.0);
    pieces = profile.size();
    benchmark::DoNotOptimize(profile.data());
  }
  state.counters["pieces"] = static_cast<double>(pieces);
  const double cells = static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n) / 2;
  state.counters["ns_per_cell"] = benchmark::Counter(cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}

BENCHMARK(BM_vpProfile)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_vpBanded(benchmark::State& state, double q, bool banded) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(static_cast<std::uint32_t>(n) + 7);
  std::exponential_distribution<double> gap(20.0);
  std::vector<double> a(n), b(n);
  double t = 0;
  for (double& x : a) x = t += gap(rng);
  t = 0;
  for (double& x : b) x = t += gap(rng);
  const trains::VpCosts costs{q, 1.0, 1.0};
  for (auto _ : state) {
    const double d = banded ? trains::vpDistanceBanded(a, b, costs) : trains::vpDistance(a, b, costs);
    benchmark::DoNotOptimize(d);
  }
}

const int kBandedRegistered = [] {
  for (const double q : {1.0, 20.0, 50.0, 200.0})
    for (const bool banded : {false, true}) {
      const std::string name = "vpBanded_q" + std::to_string(static_cast<int>(q)) + (banded ? ":fast" : ":plain");
      benchmark::RegisterBenchmark(name.c_str(), BM_vpBanded, q, banded)->Arg(100)->Arg(1000);
    }
  return 0;
}();

BENCHMARK(BM_vpShiftsMatrix)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
