// Benchmarks of the batch layer: the vp distance matrix of a collection by
// pointproto_pdist, against a loop of vpAlg calls over the same pairs.
//
// Workloads: Poisson trains of rate 20 (times in seconds), shiftCost q = 20,
// insertCost = deleteCost = 1:
//   vpMatrix_100x200: 100 trains over 10 s (about 200 times each), 4950 pairs;
//   vpMatrix_1000x100: 1000 trains over 5 s (about 100 times each), 499500 pairs.
// "<workload>:plain" is the loop of vpAlg calls (alignment included, as a
// host gets it), "<workload>:fast" the batch layer on one thread,
// "<workload>_<k>threads:fast" and "<workload>_allcores:fast" on k threads
// and on every core. Counters: pairs per second, nanoseconds per cell of the
// edit-distance tables (n1 * n2 per pair) of wall-clock time, the speed-up
// over one thread, and for one thread its time per cell over the 0.13 ns per
// cell of the four-pairs-per-vector loop measured on a quiet machine
// (per_cell_vs_0.13ns) and over that same loop (limitFourPairs, four pairs
// of 200 times) timed in turns with the batch run in this process
// (vs_four_pairs), which the load of a shared machine affects alike. Every
// run checks once that its matrix equals the loop's to the bit.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "pointproto_batch.h"
#include "trains/vp_alg.h"
#include "vp_limits.h"

namespace {

using namespace pointproto;

constexpr double kVectorLoopNsPerCell = 0.13;

struct Workload {
  std::vector<double> values;
  std::vector<std::int64_t> offsets{0};
  double cells = 0.0;  // sum over the pairs of n1 * n2
  std::vector<double> loopMatrix;

  std::size_t count() const { return offsets.size() - 1; }
  std::size_t pairs() const { return count() * (count() - 1) / 2; }
  std::span<const double> train(std::size_t p) const {
    return {values.data() + offsets[p], static_cast<std::size_t>(offsets[p + 1] - offsets[p])};
  }
};

const trains::VpCosts kCosts{20.0, 1.0, 1.0};

const Workload& workload(std::size_t count, double seconds) {
  static std::map<std::size_t, Workload> cache;
  auto it = cache.find(count);
  if (it != cache.end()) return it->second;
  Workload w;
  std::mt19937 rng(static_cast<std::uint32_t>(count));
  std::exponential_distribution<double> gap(20.0);
  for (std::size_t p = 0; p < count; ++p) {
    for (double t = gap(rng); t < seconds; t += gap(rng)) w.values.push_back(t);
    w.offsets.push_back(static_cast<std::int64_t>(w.values.size()));
  }
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      w.cells += static_cast<double>(w.train(i).size()) * static_cast<double>(w.train(j).size());
  return cache.emplace(count, std::move(w)).first->second;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void setCounters(benchmark::State& state, const Workload& w, double best) {
  state.counters["pairs_per_s"] = static_cast<double>(w.pairs()) / best;
  state.counters["ns_per_cell"] = best * 1e9 / w.cells;
  state.counters["cells"] = w.cells;
}

// The loop a host writes: one vpAlg call per pair, alignment included.
void BM_loop(benchmark::State& state) {
  Workload& w = const_cast<Workload&>(workload(static_cast<std::size_t>(state.range(0)), static_cast<double>(state.range(1))));
  std::vector<double> out(w.pairs());
  std::vector<std::int32_t> match1, match2;
  double best = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t e = 0;
    for (std::size_t i = 0; i < w.count(); ++i)
      for (std::size_t j = i + 1; j < w.count(); ++j) {
        match1.resize(w.train(i).size());
        match2.resize(w.train(j).size());
        out[e++] = trains::vpAlg(w.train(i), w.train(j), kCosts, match1, match2);
      }
    benchmark::DoNotOptimize(out.data());
    best = std::min(best, secondsSince(start));
  }
  w.loopMatrix = out;
  setCounters(state, w, best);
}

std::map<std::size_t, double> oneThreadSeconds;

// Nanoseconds per cell of `batchRun` (over `cells`) and of the four-pairs
// loop on four pairs of n = 200 times, each the fastest of a few turns in
// which the two run one after the other.
std::pair<double, double> inTurnsWithFourPairs(const std::function<void()>& batchRun, double cells) {
  constexpr std::size_t n = 200, repeats = 200;
  std::mt19937 rng(17);
  std::exponential_distribution<double> gap(20.0);
  std::vector<std::vector<double>> trains(8, std::vector<double>(n));
  for (auto& t : trains) {
    double now = 0.0;
    for (double& v : t) v = now += gap(rng);
  }
  const std::span<const double> a[4] = {trains[0], trains[1], trains[2], trains[3]};
  const std::span<const double> b[4] = {trains[4], trains[5], trains[6], trains[7]};
  bench::LimitWorkspace w;
  double out[4];
  double batchBest = 1e300, limitBest = 1e300;
  for (int turn = 0; turn < 4; ++turn) {
    auto start = std::chrono::steady_clock::now();
    batchRun();
    batchBest = std::min(batchBest, secondsSince(start));
    start = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < repeats; ++r) {
      bench::limitFourPairs(a, b, kCosts, w, out);
      benchmark::DoNotOptimize(out);
    }
    limitBest = std::min(limitBest, secondsSince(start));
  }
  return {batchBest * 1e9 / cells, limitBest * 1e9 / (static_cast<double>(repeats) * 4.0 * n * n)};
}

template <std::int32_t threads>
void BM_batch(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const Workload& w = workload(count, static_cast<double>(state.range(1)));
  const pointproto_collection x{w.values.data(), w.offsets.data(), static_cast<std::int64_t>(w.count()), 1};
  pointproto_metric m{};
  m.kind = POINTPROTO_METRIC_VP;
  m.shiftCost = kCosts.shiftCost;
  m.insertCost = kCosts.insertCost;
  m.deleteCost = kCosts.deleteCost;
  const pointproto_run run{threads, nullptr, nullptr};
  std::vector<double> out(w.pairs());
  double best = 1e300;
  char message[256];
  std::int32_t status = POINTPROTO_OK;
  const auto batchRun = [&] {
    status = pointproto_pdist(&x, &m, &run, out.data(), static_cast<std::int64_t>(out.size()), message, sizeof message);
  };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    batchRun();
    best = std::min(best, secondsSince(start));
    if (status != POINTPROTO_OK) {
      state.SkipWithError(message);
      return;
    }
  }
  if (!w.loopMatrix.empty() && !sameBits(out, w.loopMatrix)) state.SkipWithError("batch and loop matrices differ");
  setCounters(state, w, best);
  if constexpr (threads == 1) {
    oneThreadSeconds[count] = best;
    state.counters["per_cell_vs_0.13ns"] = best * 1e9 / w.cells / kVectorLoopNsPerCell;
    if (bench::haveAvx2()) {
      const auto [batchNs, limitNs] = inTurnsWithFourPairs(batchRun, w.cells);
      state.counters["four_pairs_ns_per_cell"] = limitNs;
      state.counters["vs_four_pairs"] = batchNs / limitNs;
    }
  } else if (oneThreadSeconds.count(count)) {
    state.counters["speedup_vs_1thread"] = oneThreadSeconds[count] / best;
  }
  state.counters["threads"] = threads > 0 ? threads : static_cast<double>(std::thread::hardware_concurrency());
}

}  // namespace

// Arguments: trains, seconds of each train; the template argument is the
// thread count (0: every core).
BENCHMARK(BM_loop)->Name("vpMatrix_100x200:plain")->Args({100, 10})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_batch<1>)->Name("vpMatrix_100x200:fast")->Args({100, 10})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_batch<8>)->Name("vpMatrix_100x200_8threads:fast")->Args({100, 10})->Unit(benchmark::kMillisecond)
    ->Iterations(10)->UseRealTime();
BENCHMARK(BM_batch<0>)->Name("vpMatrix_100x200_allcores:fast")->Args({100, 10})->Unit(benchmark::kMillisecond)
    ->Iterations(10)->UseRealTime();
BENCHMARK(BM_loop)->Name("vpMatrix_1000x100:plain")->Args({1000, 5})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_batch<1>)->Name("vpMatrix_1000x100:fast")->Args({1000, 5})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_batch<8>)->Name("vpMatrix_1000x100_8threads:fast")->Args({1000, 5})->Unit(benchmark::kMillisecond)
    ->Iterations(2)->UseRealTime();
BENCHMARK(BM_batch<0>)->Name("vpMatrix_1000x100_allcores:fast")->Args({1000, 5})->Unit(benchmark::kMillisecond)
    ->Iterations(2)->UseRealTime();
