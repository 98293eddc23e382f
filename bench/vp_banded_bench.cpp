// Benchmarks of the banded edit distance in distance matrices, through
// pointproto_pairwise and pointproto_cross as the hosts call them.
//
//   vpBandedMatrix/<n>/<q>/<threads>: the condensed matrix of Poisson trains
//     of n times each at 20 per second (200 trains of 100 times, 64 of
//     1000), insertion and deletion costs 1, shift cost q per second: the
//     plain matrix (banded = 0, the many-pairs lane kernel) against the
//     banded one (banded = 1), timed in turns in each iteration, the fastest
//     of each kept. threads 0: every core. Counters: plain_s, banded_s,
//     plain_over_banded (above 1: the banded matrix is faster), and
//     worst_rel, the largest |banded - plain| / plain of the run's entries
//     (checked against the proven bound once; the run stops with an error
//     when an entry exceeds it).
//
//   vpBandedLarge: rows of the matrix over 100 000 trains of 100 times at
//     q = 200, every core: a sample of 200 rows x 100 000 columns through
//     pointproto_cross, banded and plain in turns, the banded time
//     extrapolated to the 100 000 x 99 999 / 2 entries of the condensed
//     matrix (counters extrapolated_s, sample_s, plain_sample_s,
//     plain_over_banded) and its memory (matrix_GB: 8 bytes an entry; the
//     kernel's working memory per thread is O(times of a chunk of 64
//     pairs), some hundred kilobytes, besides).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "pointproto_batch.h"
#include "trains/vp_band.h"

namespace {

// `count` trains of exactly n Poisson times at 20 per second, as one flat
// collection.
struct Flat {
  std::vector<double> values;
  std::vector<std::int64_t> offsets{0};
  pointproto_collection view() const {
    return {values.data(), offsets.data(), static_cast<std::int64_t>(offsets.size() - 1), 1};
  }
};

Flat poissonTrains(std::size_t count, std::size_t n, unsigned seed) {
  Flat f;
  std::mt19937 rng(seed);
  std::exponential_distribution<double> gap(20.0);
  f.values.reserve(count * n);
  for (std::size_t p = 0; p < count; ++p) {
    double t = 0;
    for (std::size_t k = 0; k < n; ++k) f.values.push_back(t += gap(rng));
    f.offsets.push_back(static_cast<std::int64_t>(f.values.size()));
  }
  return f;
}

struct Settings {
  double q, one = 1.0, flag;
  pointproto_setting_value v[4];
  Settings(double q_, bool banded) : q(q_), flag(banded ? 1.0 : 0.0) {
    v[0] = {POINTPROTO_SETTING_SHIFT_COST, 1, &q};
    v[1] = {POINTPROTO_SETTING_INSERT_COST, 1, &one};
    v[2] = {POINTPROTO_SETTING_DELETE_COST, 1, &one};
    v[3] = {POINTPROTO_SETTING_BANDED, 1, &flag};
  }
  pointproto_settings view() const { return {v, 4}; }
};

double seconds(auto&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_vpBandedMatrix(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto q = static_cast<double>(state.range(1));
  const auto threads = static_cast<std::int32_t>(state.range(2));
  const Flat f = poissonTrains(n >= 1000 ? 64 : 200, n, 31);
  const pointproto_collection c = f.view();
  const std::size_t count = f.offsets.size() - 1, pairs = count * (count - 1) / 2;
  const pointproto_run run{threads, nullptr, nullptr};
  const Settings plainS(q, false), bandedS(q, true);
  const pointproto_settings ps = plainS.view(), bs = bandedS.view();
  std::vector<double> plain(pairs), banded(pairs);
  auto matrix = [&](const pointproto_settings& s, std::vector<double>& out) {
    pointproto_refusal r{};
    if (pointproto_pairwise(POINTPROTO_METRIC_VP, &c, &s, &run, out.data(), static_cast<std::int64_t>(pairs), &r) !=
        POINTPROTO_OK) {
      std::fprintf(stderr, "pointproto_pairwise: %s\n", r.text);
      return false;
    }
    return true;
  };
  if (!matrix(ps, plain) || !matrix(bs, banded)) {
    state.SkipWithError("pointproto_pairwise refused the run");
    return;
  }
  const double bound = pointproto::trains::vpBandedRelativeBound(n, n);
  double worst = 0.0;
  for (std::size_t k = 0; k < pairs; ++k) {
    const double rel = plain[k] > 0 ? std::fabs(banded[k] - plain[k]) / plain[k] : std::fabs(banded[k]);
    worst = std::max(worst, rel);
  }
  if (worst > bound) {
    state.SkipWithError("a banded entry lies outside its bound");
    return;
  }
  double bestPlain = 1e300, bestBanded = 1e300;
  for (auto _ : state) {
    bestPlain = std::min(bestPlain, seconds([&] { matrix(ps, plain); }));
    bestBanded = std::min(bestBanded, seconds([&] { matrix(bs, banded); }));
  }
  state.counters["plain_s"] = bestPlain;
  state.counters["banded_s"] = bestBanded;
  state.counters["plain_over_banded"] = bestPlain / bestBanded;
  state.counters["worst_rel"] = worst;
  state.counters["ns_per_pair_banded"] = bestBanded * 1e9 / static_cast<double>(pairs);
}

void registerMatrices(benchmark::internal::Benchmark* b) {
  for (const std::int64_t n : {100, 1000})
    for (const std::int64_t q : {1, 20, 50, 200})
      for (const std::int64_t threads : {1, 0}) b->Args({n, q, threads});
}

BENCHMARK(BM_vpBandedMatrix)->Apply(registerMatrices)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_vpBandedLarge(benchmark::State& state) {
  constexpr std::size_t kTrains = 100000, kRows = 200, kTimes = 100;
  const Flat f = poissonTrains(kTrains, kTimes, 41);
  const pointproto_collection c = f.view();
  const pointproto_run run{0, nullptr, nullptr};
  const Settings plainS(200.0, false), bandedS(200.0, true);
  const pointproto_settings ps = plainS.view(), bs = bandedS.view();
  std::vector<double> out(kRows * kTrains);
  auto rows = [&](const pointproto_settings& s) {
    pointproto_refusal r{};
    if (pointproto_cross(POINTPROTO_METRIC_VP, &c, &c, 0, kRows, &s, &run, out.data(),
                         static_cast<std::int64_t>(out.size()), &r) != POINTPROTO_OK)
      std::fprintf(stderr, "pointproto_cross: %s\n", r.text);
  };
  double bestPlain = 1e300, bestBanded = 1e300;
  for (auto _ : state) {
    bestPlain = std::min(bestPlain, seconds([&] { rows(ps); }));
    bestBanded = std::min(bestBanded, seconds([&] { rows(bs); }));
  }
  const double entries = double(kTrains) * double(kTrains - 1) / 2;
  const double sampled = double(kRows) * double(kTrains);
  state.counters["sample_s"] = bestBanded;
  state.counters["plain_sample_s"] = bestPlain;
  state.counters["plain_over_banded"] = bestPlain / bestBanded;
  state.counters["extrapolated_s"] = bestBanded * entries / sampled;
  state.counters["matrix_GB"] = entries * 8 / 1e9;
  state.counters["ns_per_pair"] = bestBanded * 1e9 / sampled;
  state.SetLabel("extrapolated from 200 rows x 100000 columns");
}

BENCHMARK(BM_vpBandedLarge)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
