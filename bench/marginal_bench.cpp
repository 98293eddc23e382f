// Benchmarks of the marginal routines: plain reference against the library's path.
//
// Workload: margPT on a collection of 10 patterns in 2-D, each a jittered
// copy of one template of points in which a tenth of the points are replaced
// by random ones; latticeSizes 5 and 5, insertCost = deleteCost = 1,
// tolerance 0, maxPatternSize the pattern size. The headline runs 40 points
// per pattern with the pure greedy distance (searchDepth 0, greedyOnly 1);
// "exchange" runs the greedy with exchange improvement (greedyOnly 0); the
// sized runs show how the cost grows with the points per pattern.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "marginal/search.h"
#include "marginal_reference.h"

namespace {

using namespace pointproto;

struct Workload {
  std::size_t nDims = 2;
  std::size_t nPatterns = 10;
  std::size_t perPattern = 40;
  std::vector<double> points;  // column-major
  std::vector<std::int32_t> labels;
  std::vector<double> patternWeights;
  std::vector<double> dimWeights{1, 1};
  std::vector<std::int32_t> dimKinds{1, 1};
  std::vector<std::int32_t> latticeSizes{5, 5};
  std::vector<double> spacingFrac{0.1, 0.1};
  std::vector<double> dimTolerance{0.01, 0.01};
  distance::MatchSettings settings{1.0, 1.0, 0.0, 0, 1};

  LabelledCollection collection() const {
    return {.points = points,
            .nPoints = labels.size(),
            .nDims = nDims,
            .labels = labels,
            .nPatterns = nPatterns,
            .patternWeights = patternWeights};
  }
  distance::CostModel model() const { return {dimWeights, dimKinds, 1.0}; }
  marginal::LatticeSettings lattice() const { return {latticeSizes, spacingFrac}; }
};

Workload makeWorkload(std::size_t perPattern, std::int32_t greedyOnly) {
  Workload w;
  w.perPattern = perPattern;
  w.settings.greedyOnly = greedyOnly;
  std::mt19937 rng(static_cast<std::uint32_t>(20261222 + perPattern));
  std::uniform_real_distribution<double> uniform(0.0, 10.0);
  std::normal_distribution<double> jitter(0.0, 0.2);
  std::bernoulli_distribution replaced(0.1);
  std::vector<double> shape(perPattern * 2);
  for (double& v : shape) v = uniform(rng);
  const std::size_t n = w.nPatterns * perPattern;
  std::vector<double> rows;
  for (std::size_t p = 0; p < w.nPatterns; ++p) {
    w.patternWeights.push_back(1.0);
    for (std::size_t i = 0; i < perPattern; ++i) {
      const bool fresh = replaced(rng);
      for (std::size_t d = 0; d < 2; ++d) rows.push_back(fresh ? uniform(rng) : shape[i * 2 + d] + jitter(rng));
      w.labels.push_back(static_cast<std::int32_t>(p + 1));
    }
  }
  w.points.resize(n * 2);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t d = 0; d < 2; ++d) w.points[j + d * n] = rows[j * 2 + d];
  return w;
}

struct Output {
  std::vector<double> proto;
  std::vector<std::int32_t> protoMatch;
  marginal::PrototypeResult result;
  bool operator==(const Output& o) const {
    return proto == o.proto && protoMatch == o.protoMatch && result.nProto == o.result.nProto &&
           (result.objective == o.result.objective ||
            (result.objective != result.objective && o.result.objective != o.result.objective));
  }
};

template <bool plain>
Output run(const Workload& w) {
  Output out;
  out.proto.assign(w.perPattern * w.nDims, 0.0);
  out.protoMatch.assign(w.labels.size(), 0);
  const auto call = plain ? &reference::marginal::margPT : &marginal::margPT;
  out.result = call(w.collection(), w.model(), w.settings, w.lattice(), w.dimTolerance, w.perPattern, out.proto,
                    out.protoMatch);
  return out;
}

// One workload per size and setting, built once; plain and fast outputs are
// compared once, outside the timed loops.
struct Case {
  Workload workload;
  bool agree = false;
};

const Case& workloadCase(std::size_t perPattern, std::int32_t greedyOnly) {
  static std::map<std::pair<std::size_t, std::int32_t>, Case> cases;
  const auto key = std::make_pair(perPattern, greedyOnly);
  auto it = cases.find(key);
  if (it == cases.end()) {
    Case c;
    c.workload = makeWorkload(perPattern, greedyOnly);
    c.agree = run<true>(c.workload) == run<false>(c.workload);
    it = cases.emplace(key, std::move(c)).first;
  }
  return it->second;
}

// perPattern 0 takes the size from the benchmark's argument.
template <bool plain>
void BM_margPT(benchmark::State& state, std::int32_t greedyOnly, std::size_t perPattern) {
  if (perPattern == 0) perPattern = static_cast<std::size_t>(state.range(0));
  const Case& c = workloadCase(perPattern, greedyOnly);
  if (!c.agree) {
    state.SkipWithError("plain and fast outputs differ");
    return;
  }
  for (auto _ : state) {
    Output out = run<plain>(c.workload);
    benchmark::DoNotOptimize(out.result.objective);
  }
  state.counters["nProto"] = static_cast<double>(run<false>(c.workload).result.nProto);
}

void BM_headlinePlain(benchmark::State& s) { BM_margPT<true>(s, 1, 40); }
void BM_headlineFast(benchmark::State& s) { BM_margPT<false>(s, 1, 40); }
void BM_exchangePlain(benchmark::State& s) { BM_margPT<true>(s, 0, 40); }
void BM_exchangeFast(benchmark::State& s) { BM_margPT<false>(s, 0, 40); }
void BM_sizedPlain(benchmark::State& s) { BM_margPT<true>(s, 1, 0); }
void BM_sizedFast(benchmark::State& s) { BM_margPT<false>(s, 1, 0); }

}  // namespace

// The same run settings for both paths, so that their names pair up.
#define MARGINAL_BENCH(function, name) BENCHMARK(function)->Name(name)->Unit(benchmark::kMillisecond)->MinTime(0.3)

MARGINAL_BENCH(BM_headlinePlain, "margPT_10x40:plain");
MARGINAL_BENCH(BM_headlineFast, "margPT_10x40:fast");
MARGINAL_BENCH(BM_exchangePlain, "margPT_10x40_exchange:plain");
MARGINAL_BENCH(BM_exchangeFast, "margPT_10x40_exchange:fast");
MARGINAL_BENCH(BM_sizedPlain, "margPT_10xN:plain")->Arg(10);
MARGINAL_BENCH(BM_sizedFast, "margPT_10xN:fast")->Arg(10);
MARGINAL_BENCH(BM_sizedPlain, "margPT_10xN:plain")->Arg(20);
MARGINAL_BENCH(BM_sizedFast, "margPT_10xN:fast")->Arg(20);
MARGINAL_BENCH(BM_sizedPlain, "margPT_10xN:plain")->Arg(80);
MARGINAL_BENCH(BM_sizedFast, "margPT_10xN:fast")->Arg(80);
