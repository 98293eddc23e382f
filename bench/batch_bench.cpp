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
//
// vpShape_1000spikes and vpShape_100spikes time a small matrix (10 and 20
// trains) and a large one (200 and 1000 trains) of the same trains in turns
// in one run, on the pool's threads and on threads started for each call,
// and report the small matrix's time per cell over the large one's on one
// thread and on every core, each variant's time on the pool over its time
// on threads of the call, the large one's speed-ups at 8 threads and on
// every core, processor time per cell against one thread's, the share of
// wall-clock time the threads held a core, and the load average (the
// machine may be shared).
#include <benchmark/benchmark.h>

#include <bit>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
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
  static std::map<std::pair<std::size_t, double>, Workload> cache;
  auto it = cache.find({count, seconds});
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
  return cache.emplace(std::pair(count, seconds), std::move(w)).first->second;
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
  Workload& w = const_cast<Workload&>(
      workload(static_cast<std::size_t>(state.range(0)), static_cast<double>(state.range(1))));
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

// User and system time of every thread of the process, in seconds.
double processCpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// pointproto_pdist of `w` on `threads` threads (0: every core) into `out`;
// the fastest of `repeats` calls, in seconds, or a negative value when the
// call is refused; `cpu`, when given, receives the processor time of that
// fastest call (every thread).
double pdistSeconds(const Workload& w, std::int32_t threads, std::vector<double>& out, int repeats,
                    double* cpu = nullptr) {
  const pointproto_collection x{w.values.data(), w.offsets.data(), static_cast<std::int64_t>(w.count()), 1};
  pointproto_metric m{};
  m.kind = POINTPROTO_METRIC_VP;
  m.shiftCost = kCosts.shiftCost;
  m.insertCost = kCosts.insertCost;
  m.deleteCost = kCosts.deleteCost;
  const pointproto_run run{threads, nullptr, nullptr};
  out.assign(w.pairs(), 0.0);
  char message[256];
  double best = 1e300;
  for (int k = 0; k < repeats; ++k) {
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t status = pointproto_pdist(&x, &m, &run, out.data(), static_cast<std::int64_t>(out.size()),
                                                 message, sizeof message);
    const double wall = secondsSince(start);
    if (wall < best) {
      best = wall;
      if (cpu) *cpu = processCpuSeconds() - cpuStart;
    }
    if (status != POINTPROTO_OK) return -1.0;
  }
  return best;
}

// Whether pdist's matrix of `w` is the vpAlg loop's, bit for bit.
bool matchesLoop(const Workload& w, const std::vector<double>& matrix) {
  std::vector<std::int32_t> match1, match2;
  std::size_t e = 0;
  for (std::size_t i = 0; i < w.count(); ++i)
    for (std::size_t j = i + 1; j < w.count(); ++j) {
      match1.resize(w.train(i).size());
      match2.resize(w.train(j).size());
      const double d = trains::vpAlg(w.train(i), w.train(j), kCosts, match1, match2);
      if (std::bit_cast<std::uint64_t>(d) != std::bit_cast<std::uint64_t>(matrix[e++])) return false;
    }
  return true;
}

// The load average of the last minute (the machine may be shared).
double loadAverage() {
  double load[1] = {-1.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// One train length, a small and a large matrix of it, timed in turns in
// one run (rounds of: small on 1 thread and on every core, large on 1, 8
// and every core, each on the pool's threads and on threads started for
// the call (POINTPROTO_THREADS_PER_CALL=1, the plan's other sizes too);
// each variant the fastest of its calls), so that the load of a shared
// machine weighs on every ratio alike. Counters: nanoseconds per cell of
// each variant (cells: sum over the pairs of n1 * n2, wall clock), the
// small matrix's time per cell over the large one's on one thread and on
// every core (small_vs_large_*; _percall: both on threads started for the
// call), each variant's time on the pool over its time on threads started
// for the call (pool_vs_percall_*), the large matrix's speed-up at 8
// threads and on every core over one thread, and the load average before
// and after. The small matrix is checked against the loop of vpAlg calls
// to the bit.
void BM_shape(benchmark::State& state) {
  const auto smallCount = static_cast<std::size_t>(state.range(0));
  const auto largeCount = static_cast<std::size_t>(state.range(1));
  const auto seconds = static_cast<double>(state.range(2));
  const Workload& small = workload(smallCount, seconds);
  const Workload& large = workload(largeCount, seconds);
  // Enough calls of the small matrix for each to be the fastest of a few
  // tens of milliseconds of calls.
  const int smallRepeats = static_cast<int>(std::clamp(2e7 / small.cells, 3.0, 200.0));
  const int allCores = static_cast<int>(std::thread::hardware_concurrency());
  struct Variant {
    const Workload* w;
    std::int32_t threads;
    bool perCall;
    int repeats;
    const char* name;
    double best = 1e300;
    double cpu = 0.0;  // processor time of the fastest call
  };
  enum {
    kSmall1,
    kSmallAll,
    kSmallAllPerCall,
    kLarge1,
    kLarge1PerCall,
    kLarge8,
    kLarge8PerCall,
    kLargeAll,
    kLargeAllPerCall
  };
  Variant variants[] = {{&small, 1, false, smallRepeats, "small_1thread"},
                        {&small, 0, false, smallRepeats, "small_allcores"},
                        {&small, 0, true, smallRepeats, "small_allcores_percall"},
                        {&large, 1, false, 1, "large_1thread"},
                        {&large, 1, true, 1, "large_1thread_percall"},
                        {&large, 8, false, 2, "large_8threads"},
                        {&large, 8, true, 2, "large_8threads_percall"},
                        {&large, 0, false, 2, "large_allcores"},
                        {&large, 0, true, 2, "large_allcores_percall"}};
  std::vector<double> out;
  const double loadBefore = loadAverage();
  for (auto _ : state) {
    for (Variant& v : variants) {
      if (v.perCall) setenv("POINTPROTO_THREADS_PER_CALL", "1", 1);
      double cpu = 0.0;
      const double t = pdistSeconds(*v.w, v.threads, out, v.repeats, &cpu);
      unsetenv("POINTPROTO_THREADS_PER_CALL");
      if (t < v.best) v.cpu = cpu;
      if (t < 0.0) {
        state.SkipWithError("pointproto_pdist refused the matrix");
        return;
      }
      v.best = std::min(v.best, t);
      if (v.w == &small && !matchesLoop(small, out)) {
        state.SkipWithError("the small matrix differs from the loop of vpAlg calls");
        return;
      }
    }
  }
  auto perCell = [](const Variant& v) { return v.best * 1e9 / v.w->cells; };
  for (const Variant& v : variants) state.counters[std::string("ns_per_cell_") + v.name] = perCell(v);
  // Processor time per cell over the one-thread run's: above 1 when the
  // threads slow each other down (shared caches, memory, clock); and the
  // share of the threads' wall-clock time they got a core.
  for (int k : {kLarge8, kLargeAll}) {
    const Variant& v = variants[k];
    const double threads = v.threads > 0 ? v.threads : allCores;
    const std::string suffix = k == kLarge8 ? "8threads" : "allcores";
    state.counters["cpu_vs_1thread_" + suffix] = v.cpu / variants[kLarge1].cpu;
    state.counters["busy_" + suffix] = v.cpu / (v.best * threads);
  }
  state.counters["small_vs_large_1thread"] = perCell(variants[kSmall1]) / perCell(variants[kLarge1]);
  state.counters["small_vs_large_allcores"] = perCell(variants[kSmallAll]) / perCell(variants[kLargeAll]);
  state.counters["small_vs_large_allcores_percall"] = perCell(variants[kSmallAllPerCall]) /
                                                      perCell(variants[kLargeAllPerCall]);
  for (int k : {kSmallAll, kLarge1, kLarge8, kLargeAll})
    state.counters[std::string("pool_vs_percall_") + variants[k].name] = variants[k].best / variants[k + 1].best;
  state.counters["speedup_8threads"] = variants[kLarge1].best / variants[kLarge8].best;
  state.counters["speedup_allcores"] = variants[kLarge1].best / variants[kLargeAll].best;
  state.counters["speedup_allcores_percall"] = variants[kLarge1PerCall].best / variants[kLargeAllPerCall].best;
  state.counters["cores"] = allCores;
  state.counters["load_before"] = loadBefore;
  state.counters["load_after"] = loadAverage();
}

}  // namespace

// Arguments: trains of the small matrix, of the large one, seconds of each
// train (times at 20 per second).
BENCHMARK(BM_shape)
    ->Name("vpShape_1000spikes")
    ->Args({10, 200, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_shape)
    ->Name("vpShape_100spikes")
    ->Args({20, 1000, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Arguments: trains, seconds of each train; the template argument is the
// thread count (0: every core).
BENCHMARK(BM_loop)->Name("vpMatrix_100x200:plain")->Args({100, 10})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_batch<1>)->Name("vpMatrix_100x200:fast")->Args({100, 10})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_batch<8>)
    ->Name("vpMatrix_100x200_8threads:fast")
    ->Args({100, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_batch<0>)
    ->Name("vpMatrix_100x200_allcores:fast")
    ->Args({100, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
BENCHMARK(BM_loop)->Name("vpMatrix_1000x100:plain")->Args({1000, 5})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_batch<1>)->Name("vpMatrix_1000x100:fast")->Args({1000, 5})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_batch<8>)
    ->Name("vpMatrix_1000x100_8threads:fast")
    ->Args({1000, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_batch<0>)
    ->Name("vpMatrix_1000x100_allcores:fast")
    ->Args({1000, 5})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
