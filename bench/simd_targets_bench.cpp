// The vector kernels on AVX2 and on AVX-512 side by side: every family's
// workload with the run-time dispatch pinned to AVX2 and then to AVX-512
// (hwy::SetSupportedTargetsForTest), the two timed in turns in each
// iteration (the fastest of each kept, which the load of a shared machine
// disturbs least) and checked once to give the same bits. Counters: avx2_s,
// avx512_s (seconds of the fastest run) and avx512_over_avx2, their ratio.
// On a CPU without AVX-512 the AVX-512 side is left out (avx2_s alone);
// without AVX2 the benchmark is skipped.
//
//   simdTargets_vpAlg/<n>: vpAlg (distance and alignment, the one-pair
//     wavefront), two Poisson trains of n times (rate 1), costs 1.
//   simdTargets_vpDistance/<n>: the same pair, the distance alone.
//   simdTargets_vpDistanceMany: vpDistanceMany (one pair per lane), the 1 770
//     pairs of 60 Poisson trains of about 200 times (rate 20 over 10 s), q = 20.
//   simdTargets_vpShifts: vpDistanceManyShifts (one q per lane) on the same
//     pairs at q = 1, 2, 5, 10, 20, 50, 100, 200.
//   simdTargets_msuDist/<n>: msuDist of a Poisson train of n times and a
//     jittered copy with a fifth of its times replaced (the alignment of the
//     undecided times is the edit distance's kernel with a cost per line).
//   simdTargets_optimalDense/<n>: the dense solver of the optimal matching
//     (its row scan is the vector kernel), two uniform 2-D patterns of n
//     points with every pair a candidate.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "optimal/dense_scan.h"
#include "optimal/optimal.h"
#include "trains/msu_dist.h"
#include "trains/vp_alg.h"
#include "trains/vp_many.h"
#include "trains/vp_shifts.h"
#include "trains/vp_wavefront.h"
#include "poisson_pairs.h"
#include "uniform_patterns.h"

namespace {

using namespace pointproto;

// One workload: run() gives every value it computes (for the comparison of
// the two targets' bits), target() the name of the instruction set its
// kernel dispatches to now.
struct Workload {
  std::function<std::vector<double>()> run;
  std::function<std::string()> target;
};

struct Target {
  std::int64_t bit;
  const char* name;  // as hwy::TargetName gives it
};
constexpr Target kAvx2{HWY_AVX2, "AVX2"}, kAvx512{HWY_AVX3, "AVX3"};

// Pins the dispatch to t for the scope, and back to the CPU's best after.
struct Pinned {
  explicit Pinned(const Target& t) { hwy::SetSupportedTargetsForTest(t.bit); }
  ~Pinned() { hwy::SetSupportedTargetsForTest(0); }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;
};

bool bitsEqual(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  return true;
}

void sideBySide(benchmark::State& state, const Workload& w) {
  const std::int64_t cpu = hwy::SupportedTargets();
  if ((cpu & kAvx2.bit) == 0) {
    state.SkipWithError("no AVX2 on this CPU");
    return;
  }
  const bool wide = (cpu & kAvx512.bit) != 0;
  std::vector<const Target*> targets{&kAvx2};
  if (wide) targets.push_back(&kAvx512);
  std::vector<std::vector<double>> results;
  for (const Target* t : targets) {
    const Pinned pin(*t);
    if (w.target() != t->name) {
      state.SkipWithError(("the kernel does not dispatch to " + std::string(t->name)).c_str());
      return;
    }
    results.push_back(w.run());
  }
  if (wide && !bitsEqual(results[0], results[1])) {
    state.SkipWithError("AVX2 and AVX-512 give different bits");
    return;
  }
  std::vector<double> best(targets.size(), 1e300);
  for (auto _ : state)
    for (std::size_t k = 0; k < targets.size(); ++k) {
      const Pinned pin(*targets[k]);
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(w.run().data());
      best[k] = std::min(best[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  state.counters["avx2_s"] = best[0];
  if (wide) {
    state.counters["avx512_s"] = best[1];
    state.counters["avx512_over_avx2"] = best[1] / best[0];
  } else {
    state.SetLabel("no AVX-512 on this CPU");
  }
}

std::vector<double> poissonTrain(std::mt19937& rng, double rate, std::size_t n) {
  std::exponential_distribution<double> gap(rate);
  std::vector<double> t(n);
  double now = 0.0;
  for (double& x : t) x = now += gap(rng);
  return t;
}

struct Pair {
  std::vector<double> first, second;
};

const Pair& trainPair(std::size_t n) {
  static std::vector<std::pair<std::size_t, Pair>> made;
  for (const auto& [size, p] : made)
    if (size == n) return p;
  std::mt19937 rng(4000 + static_cast<unsigned>(n));
  Pair p{poissonTrain(rng, 1.0, n), poissonTrain(rng, 1.0, n)};
  made.emplace_back(n, std::move(p));
  return made.back().second;
}

// A Poisson train of n times and a jittered copy, a fifth of its times
// dropped and as many added at random.
const Pair& jitteredPair(std::size_t n) {
  static std::vector<std::pair<std::size_t, Pair>> made;
  for (const auto& [size, p] : made)
    if (size == n) return p;
  std::mt19937 rng(5000 + static_cast<unsigned>(n));
  std::normal_distribution<double> jitter(0.0, 0.1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Pair p;
  p.first = poissonTrain(rng, 1.0, n);
  const double span = p.first.back();
  std::size_t dropped = 0;
  for (double x : p.first) {
    if (unit(rng) < 0.2) ++dropped;
    else p.second.push_back(x + jitter(rng));
  }
  for (std::size_t k = 0; k < dropped; ++k) p.second.push_back(unit(rng) * span);
  std::sort(p.second.begin(), p.second.end());
  made.emplace_back(n, std::move(p));
  return made.back().second;
}

// The pairs of a condensed matrix of 60 Poisson trains over 10 s at rate 20.
using Pairs = bench::TrainPairs;

const Pairs& matrixPairs() {
  static const Pairs m = bench::poissonPairs(60, 60);
  return m;
}

const trains::VpCosts kCosts{1.0, 1.0, 1.0};
const std::vector<double> kShifts = {1, 2, 5, 10, 20, 50, 100, 200};

std::string wavefrontTarget() { return trains::wavefront::targetName(); }

void BM_vpAlg(benchmark::State& state) {
  const Pair& p = trainPair(static_cast<std::size_t>(state.range(0)));
  sideBySide(state, {[&p] {
                       std::vector<std::int32_t> m1(p.first.size()), m2(p.second.size());
                       const double d = trains::vpAlg(p.first, p.second, kCosts, m1, m2);
                       std::vector<double> out{d};
                       for (std::int32_t m : m1) out.push_back(m);
                       return out;
                     },
                     wavefrontTarget});
}

void BM_vpDistance(benchmark::State& state) {
  const Pair& p = trainPair(static_cast<std::size_t>(state.range(0)));
  sideBySide(state,
             {[&p] { return std::vector<double>{trains::vpDistance(p.first, p.second, kCosts)}; }, wavefrontTarget});
}

void BM_vpDistanceMany(benchmark::State& state) {
  const Pairs& m = matrixPairs();
  sideBySide(state, {[&m] {
                       std::vector<double> out(m.first.size());
                       trains::vpDistanceMany(m.first, m.second, {20.0, 1.0, 1.0}, out);
                       return out;
                     },
                     wavefrontTarget});
}

void BM_vpShifts(benchmark::State& state) {
  const Pairs& m = matrixPairs();
  sideBySide(state, {[&m] {
                       std::vector<double> out(m.first.size() * kShifts.size());
                       trains::vpDistanceManyShifts(m.first, m.second, {kShifts, 1.0, 1.0}, out);
                       return out;
                     },
                     [] { return trains::shifts::targetName(); }});
}

void BM_msuDist(benchmark::State& state) {
  const Pair& p = jitteredPair(static_cast<std::size_t>(state.range(0)));
  sideBySide(state,
             {[&p] { return std::vector<double>{trains::msuDist(p.first, p.second, 0.5, 1.0)}; }, wavefrontTarget});
}

void BM_optimalDense(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bench::Patterns& p = bench::uniformPatterns(n, 20261226, 2000.0);
  static const std::vector<double> weights{1.0, 1.0};
  static const std::vector<std::int32_t> kinds{1, 1};
  const distance::CostModel model{weights, kinds, 1.0};
  const double cost = std::sqrt(static_cast<double>(n) / 2000.0);  // the side: every pair a candidate
  sideBySide(state, {[&] {
                       const optimal::OptimalMatching r = optimal::optimalMatchingBy(optimal::Method::dense, p.first, n,
                                                                                     p.second, n, model, cost, cost);
                       std::vector<double> out{r.dist};
                       for (auto m : r.match1) out.push_back(static_cast<double>(m));
                       return out;
                     },
                     [] { return optimal::scanTarget(); }});
}

BENCHMARK(BM_vpAlg)->Name("simdTargets_vpAlg")->Arg(2000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vpDistance)->Name("simdTargets_vpDistance")->Arg(2000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vpDistanceMany)->Name("simdTargets_vpDistanceMany")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vpShifts)->Name("simdTargets_vpShifts")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_msuDist)->Name("simdTargets_msuDist")->Arg(2000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_optimalDense)->Name("simdTargets_optimalDense")->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
