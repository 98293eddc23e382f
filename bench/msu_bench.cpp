// The nearest-neighbour spike-train distance on two trains of 1000 times
// with hundreds of undecided times, against the edit distance on the same
// trains as the baseline (the exhaustive search is out of reach there).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "trains/msu_dist.h"
#include "trains/vp_alg.h"

namespace {

using pointproto::trains::kUndecided;

struct MsuInput {
  std::vector<double> first, second;
  double shiftCost = 1.0;
  double unmatchedCost = 0.5;
};

// A Poisson train of rate 1; the second train is a jittered copy with 20 %
// of its times dropped and as many added at random.
const MsuInput& input(std::size_t n) {
  static std::vector<std::pair<std::size_t, MsuInput>> made;
  for (const auto& [size, in] : made)
    if (size == n) return in;
  std::mt19937 rng(1000 + static_cast<unsigned>(n));
  std::exponential_distribution<double> gap(1.0);
  std::normal_distribution<double> jitter(0.0, 0.1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  MsuInput in;
  double t = 0.0;
  for (std::size_t k = 0; k < n; ++k) in.first.push_back(t += gap(rng));
  const double span = t;
  std::size_t dropped = 0;
  for (double x : in.first) {
    if (unit(rng) < 0.2) {
      ++dropped;
      continue;
    }
    in.second.push_back(x + jitter(rng));
  }
  for (std::size_t k = 0; k < dropped; ++k) in.second.push_back(unit(rng) * span);
  std::sort(in.second.begin(), in.second.end());
  made.emplace_back(n, in);
  return made.back().second;
}

template <bool kPlain>
void BM_msuDist(benchmark::State& state) {
  const MsuInput& in = input(static_cast<std::size_t>(state.range(0)));
  const auto c = pointproto::trains::msuClassify(in.first, in.second, in.shiftCost, in.unmatchedCost);
  state.counters["undecided"] = static_cast<double>(std::count(c.status.begin(), c.status.end(), kUndecided));
  double dist = 0.0;
  for (auto _ : state) {
    dist = pointproto::trains::ppdist093004(in.first, in.second, in.shiftCost, in.unmatchedCost, kPlain);
    benchmark::DoNotOptimize(&dist);
  }
  state.counters["dist"] = dist;
}

void BM_vpAlgBaseline(benchmark::State& state) {
  const MsuInput& in = input(static_cast<std::size_t>(state.range(0)));
  std::vector<std::int32_t> match1(in.first.size()), match2(in.second.size());
  const pointproto::trains::VpCosts costs{in.shiftCost, in.unmatchedCost, in.unmatchedCost};
  double dist = 0.0;
  for (auto _ : state) {
    dist = pointproto::trains::vpAlg(in.first, in.second, costs, match1, match2);
    benchmark::DoNotOptimize(&dist);
  }
  state.counters["dist"] = dist;
}

}  // namespace

BENCHMARK(BM_msuDist<true>)
    ->Name("msuDist_jittered:plain")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_msuDist<false>)
    ->Name("msuDist_jittered:fast")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vpAlgBaseline)
    ->Name("msuDist_jittered:baseline")
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
