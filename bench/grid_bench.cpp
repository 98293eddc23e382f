// Benchmarks of the grid routines: plain reference against the library's path.
//
// Workload kernProto: a 3-D collection of 20 patterns, each a jittered copy of
// one template of n points with a tenth of its points replaced by points at
// random, 20 candidate values per coordinate (8000 candidates). The argument
// is n, the points per pattern.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <random>
#include <vector>

#include "grid/kern_proto.h"
#include "grid_reference.h"

namespace {

using namespace pointproto;

constexpr std::size_t kPatterns = 20;
constexpr std::size_t kDims = 3;
constexpr std::size_t kPerPatternWhenGrowingP = 50;

struct Workload {
  std::size_t nPatterns = kPatterns;
  std::vector<double> points;  // column-major
  std::vector<std::int32_t> labels;
  std::vector<double> patternWeights = std::vector<double>(kPatterns, 1.0);
  std::vector<double> dimWeights = std::vector<double>(kDims, 1.0);
  std::vector<std::int32_t> dimKinds = std::vector<std::int32_t>(kDims, 1);
  std::vector<double> dimTolerance = std::vector<double>(kDims, 0.01);
  std::vector<std::int32_t> dimMaxValues = std::vector<std::int32_t>(kDims, 20);

  std::size_t nPoints() const { return labels.size(); }
  LabelledCollection collection() const {
    return {.points = points,
            .nPoints = nPoints(),
            .nDims = kDims,
            .labels = labels,
            .nPatterns = nPatterns,
            .patternWeights = patternWeights};
  }
  double deleteCost = 0.1;
  grid::CostSettings costs() const { return {{dimWeights, dimKinds, 1.0}, 0.1, deleteCost}; }
  grid::GridSettings settings() const { return {dimTolerance, dimMaxValues}; }
};

Workload makeWorkload(std::size_t perPattern, std::size_t nPatterns = kPatterns, double replacedShare = 0.1) {
  std::mt19937 rng(static_cast<std::uint32_t>(1000 + perPattern + 7919 * (nPatterns - kPatterns)));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::normal_distribution<double> jitter(0.0, 0.01);
  std::vector<double> shape(perPattern * kDims);
  for (double& v : shape) v = unit(rng);
  Workload w;
  w.nPatterns = nPatterns;
  w.patternWeights.assign(nPatterns, 1.0);
  // Patterns with nothing in common: a prototype point left unmatched in a
  // pattern costs little, so the prototype takes a point for every few
  // patterns that agree.
  if (replacedShare >= 1.0) w.deleteCost = 0.004;
  const std::size_t n = nPatterns * perPattern;
  w.points.resize(n * kDims);
  for (std::size_t p = 0; p < nPatterns; ++p)
    for (std::size_t k = 0; k < perPattern; ++k) {
      const std::size_t i = p * perPattern + k;
      const bool replaced = unit(rng) < replacedShare;
      for (std::size_t d = 0; d < kDims; ++d)
        w.points[i + d * n] = replaced ? unit(rng) : shape[k * kDims + d] + jitter(rng);
      w.labels.push_back(static_cast<std::int32_t>(p + 1));
    }
  return w;
}

struct Output {
  std::vector<double> proto;
  std::vector<std::int32_t> protoMatch;
  grid::KernProtoResult result;

  bool operator==(const Output& o) const {
    if (result.nProto != o.result.nProto || protoMatch != o.protoMatch ||
        std::bit_cast<std::uint64_t>(result.objective) != std::bit_cast<std::uint64_t>(o.result.objective))
      return false;
    for (std::size_t k = 0; k < proto.size(); ++k)
      if (std::bit_cast<std::uint64_t>(proto[k]) != std::bit_cast<std::uint64_t>(o.proto[k])) return false;
    return true;
  }
};

template <bool plain>
Output run(const Workload& w) {
  Output out;
  out.proto.assign(w.nPoints() * kDims, 0.0);
  out.protoMatch.assign(w.nPoints(), -1);
  if constexpr (plain)
    out.result = reference::grid::kernProto(w.collection(), w.costs(), w.settings(), out.proto, out.protoMatch);
  else out.result = grid::kernProto(w.collection(), w.costs(), w.settings(), out.proto, out.protoMatch);
  return out;
}

const Workload& workload(std::size_t perPattern, std::size_t nPatterns = kPatterns, double replacedShare = 0.1) {
  static std::map<std::tuple<std::size_t, std::size_t, double>, Workload> cache;
  const auto key = std::tuple{perPattern, nPatterns, replacedShare};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, makeWorkload(perPattern, nPatterns, replacedShare)).first;
  return it->second;
}

const Output& fastOutput(std::size_t perPattern) {
  static std::map<std::size_t, Output> cache;
  auto it = cache.find(perPattern);
  if (it == cache.end()) it = cache.emplace(perPattern, run<false>(workload(perPattern))).first;
  return it->second;
}

void BM_kernProtoPlain(benchmark::State& state) {
  const auto perPattern = static_cast<std::size_t>(state.range(0));
  const Workload& w = workload(perPattern);
  Output out;
  for (auto _ : state) {
    out = run<true>(w);
    benchmark::DoNotOptimize(out);
  }
  // Checked once, outside the timed loop: the plain output is at hand here.
  if (!(out == fastOutput(perPattern))) state.SkipWithError("plain and fast outputs differ");
  state.counters["nProto"] = static_cast<double>(out.result.nProto);
}

void BM_kernProtoFast(benchmark::State& state) {
  const auto perPattern = static_cast<std::size_t>(state.range(0));
  const Workload& w = workload(perPattern);
  Output out;
  for (auto _ : state) {
    out = run<false>(w);
    benchmark::DoNotOptimize(out);
  }
  state.counters["nProto"] = static_cast<double>(out.result.nProto);
}

// The growth in the number of patterns P, 50 points each: the plain path
// (the oracle, checked once) up to 40 patterns, the fast one up to 320.
void BM_kernProtoPatterns(benchmark::State& state, bool plain, double replacedShare) {
  const auto nPatterns = static_cast<std::size_t>(state.range(0));
  const Workload& w = workload(kPerPatternWhenGrowingP, nPatterns, replacedShare);
  Output out;
  for (auto _ : state) {
    out = plain ? run<true>(w) : run<false>(w);
    benchmark::DoNotOptimize(out);
  }
  if (plain && !(out == run<false>(w))) state.SkipWithError("plain and fast outputs differ");
  state.counters["nProto"] = static_cast<double>(out.result.nProto);
}

BENCHMARK_CAPTURE(BM_kernProtoPatterns, plain, true, 0.1)
    ->Name("kernProto_patterns:plain")
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_kernProtoPatterns, fast, false, 0.1)
    ->Name("kernProto_patterns:fast")
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Arg(160)
    ->Arg(320)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Patterns with nothing in common (every point at random): the prototype
// grows with the number of patterns, each point matching a few of them.
BENCHMARK_CAPTURE(BM_kernProtoPatterns, plain, true, 1.0)
    ->Name("kernProto_random:plain")
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_kernProtoPatterns, fast, false, 1.0)
    ->Name("kernProto_random:fast")
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Arg(80)
    ->Arg(160)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The plain path runs up to 100 points per pattern: at 200 it takes well over
// a minute, while the fast path alone shows how its cost grows.
BENCHMARK(BM_kernProtoPlain)
    ->Name("kernProto_20x:plain")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_kernProtoFast)
    ->Name("kernProto_20x:fast")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
