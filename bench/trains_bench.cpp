// Benchmarks of the spike-train routines: plain reference against the
// library's path.
//
// sortThis: n random doubles, 1 % of them NaN.
// vpAlg: two Poisson trains of n times each (rate 1). Besides the plain/fast
//   pair, "vpAlg_<n>_baseline" is a bare distance-only loop over the same
//   cells; the fast run reports its time per cell against that loop.
// vpProto, msuProto: trains of about 60 times, each a jittered copy of one
//   template of 60 times with a tenth of them dropped and a tenth added at
//   random; candGap 0, tolerance 0. The argument is the number of trains.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "trains/proto.h"
#include "trains/sort_min.h"
#include "trains/vp_alg.h"
#include "trains_reference.h"

namespace {

using namespace pointproto;

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// sortThis

const std::vector<double>& sortInput(std::size_t n) {
  static std::map<std::size_t, std::vector<double>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    std::mt19937 rng(static_cast<std::uint32_t>(n));
    std::uniform_real_distribution<double> value(0.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = value(rng) < 0.01 ? std::nan("") : value(rng);
    it = cache.emplace(n, std::move(v)).first;
  }
  return it->second;
}

template <bool plain>
void BM_sortThis(benchmark::State& state) {
  const std::vector<double>& input = sortInput(static_cast<std::size_t>(state.range(0)));
  std::vector<double> v;
  for (auto _ : state) {
    v = input;
    if constexpr (plain)
      reference::trains::sortThis(v);
    else
      trains::sortThis(v);
    benchmark::DoNotOptimize(v.data());
  }
  std::vector<double> other = input;
  if constexpr (plain)
    trains::sortThis(other);
  else
    reference::trains::sortThis(other);
  if (!sameBits(v, other)) state.SkipWithError("plain and fast outputs differ");
}

// ---------------------------------------------------------------------------
// vpAlg

struct TrainPair {
  std::vector<double> first, second;
};

std::vector<double> poissonTrain(std::mt19937& rng, std::size_t n) {
  std::exponential_distribution<double> gap(1.0);
  std::vector<double> t(n);
  double now = 0.0;
  for (double& x : t) x = now += gap(rng);
  return t;
}

const TrainPair& trainPair(std::size_t n) {
  static std::map<std::size_t, TrainPair> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    std::mt19937 rng(static_cast<std::uint32_t>(7 * n + 1));
    TrainPair p;
    p.first = poissonTrain(rng, n);
    p.second = poissonTrain(rng, n);
    it = cache.emplace(n, std::move(p)).first;
  }
  return it->second;
}

const trains::VpCosts kVpCosts{1.0, 1.0, 1.0};

// The bare distance-only recurrence over the same cells, two rows of doubles,
// nothing recorded: the floor the full routine is measured against.
double baselineDistance(const std::vector<double>& a, const std::vector<double>& b, const trains::VpCosts& k) {
  const std::size_t n2 = b.size();
  std::vector<double> rows(2 * (n2 + 1));
  double* prev = rows.data();
  double* cur = prev + (n2 + 1);
  const double* t2 = b.data();
  const double insertCost = k.insertCost, deleteCost = k.deleteCost, shiftCost = k.shiftCost;
  prev[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) prev[j] = prev[j - 1] + insertCost;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const double x = a[i - 1];
    double left = prev[0] + deleteCost;
    cur[0] = left;
    for (std::size_t j = 1; j <= n2; ++j) {
      const double ins = left + insertCost;
      const double del = prev[j] + deleteCost;
      const double pair = std::fabs(x - t2[j - 1]) * shiftCost + prev[j - 1];
      const double m = ins < del ? ins : del;
      left = m > pair ? pair : m;
      cur[j] = left;
    }
    std::swap(prev, cur);
  }
  return prev[n2];
}

struct Alignment {
  std::vector<std::int32_t> match1, match2;
  double dist = 0.0;
  bool operator==(const Alignment& o) const {
    return match1 == o.match1 && match2 == o.match2 &&
           std::bit_cast<std::uint64_t>(dist) == std::bit_cast<std::uint64_t>(o.dist);
  }
};

template <bool plain>
Alignment align(const TrainPair& p) {
  Alignment r;
  r.match1.assign(p.first.size(), 0);
  r.match2.assign(p.second.size(), 0);
  if constexpr (plain)
    r.dist = reference::trains::vpAlg(p.first, p.second, kVpCosts, r.match1, r.match2);
  else
    r.dist = trains::vpAlg(p.first, p.second, kVpCosts, r.match1, r.match2);
  return r;
}

const Alignment& fastAlignment(std::size_t n) {
  static std::map<std::size_t, Alignment> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, align<false>(trainPair(n))).first;
  return it->second;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Nanoseconds per cell of the fastest iteration.
double nsPerCell(double seconds, std::size_t n) { return seconds * 1e9 / static_cast<double>(n * n); }

// Seconds of the fastest of a few baseline runs over n x n cells.
double baselineSeconds(std::size_t n) {
  static std::map<std::size_t, double> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    const TrainPair& p = trainPair(n);
    double best = 1e300;
    for (int k = 0; k < 5; ++k) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(baselineDistance(p.first, p.second, kVpCosts));
      best = std::min(best, secondsSince(start));
    }
    it = cache.emplace(n, best).first;
  }
  return it->second;
}

void BM_vpAlgPlain(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const TrainPair& p = trainPair(n);
  Alignment out;
  double best = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    out = align<true>(p);
    benchmark::DoNotOptimize(out);
    best = std::min(best, secondsSince(start));
  }
  if (!(out == fastAlignment(n))) state.SkipWithError("plain and fast outputs differ");
  state.counters["ns_per_cell"] = nsPerCell(best, n);
}

void BM_vpAlgFast(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const TrainPair& p = trainPair(n);
  const double baseline = baselineSeconds(n);
  Alignment out;
  double best = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    out = align<false>(p);
    benchmark::DoNotOptimize(out);
    best = std::min(best, secondsSince(start));
  }
  if (!(out == fastAlignment(n)) ||
      std::bit_cast<std::uint64_t>(baselineDistance(p.first, p.second, kVpCosts)) !=
          std::bit_cast<std::uint64_t>(out.dist))
    state.SkipWithError("fast output differs from the plain one or the baseline");
  state.counters["ns_per_cell"] = nsPerCell(best, n);
  state.counters["per_cell_vs_baseline"] = best / baseline;
}

void BM_vpAlgBaseline(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const TrainPair& p = trainPair(n);
  double best = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(baselineDistance(p.first, p.second, kVpCosts));
    best = std::min(best, secondsSince(start));
  }
  state.counters["ns_per_cell"] = nsPerCell(best, n);
}

// ---------------------------------------------------------------------------
// vpProto and msuProto

constexpr std::size_t kTemplateSize = 60;

struct Collection {
  std::vector<double> points;
  std::vector<std::int32_t> labels;
  std::vector<double> weights;
  trains::TrainCollection view() const { return {points, labels, weights.size(), weights}; }
};

const Collection& collection(std::size_t nTrains) {
  static std::map<std::size_t, Collection> cache;
  auto it = cache.find(nTrains);
  if (it == cache.end()) {
    std::mt19937 rng(static_cast<std::uint32_t>(4000 + nTrains));
    std::uniform_real_distribution<double> time(0.0, 1000.0), unit(0.0, 1.0);
    std::normal_distribution<double> jitter(0.0, 0.5);
    std::vector<double> tmpl(kTemplateSize);
    for (double& t : tmpl) t = time(rng);
    Collection c;
    for (std::size_t p = 0; p < nTrains; ++p) {
      auto add = [&](double t) {
        c.points.push_back(t);
        c.labels.push_back(static_cast<std::int32_t>(p + 1));
      };
      for (double t : tmpl)
        if (unit(rng) >= 0.1) add(t + jitter(rng));
      for (std::size_t k = 0; k < kTemplateSize / 10; ++k) add(time(rng));
      c.weights.push_back(1.0);
    }
    it = cache.emplace(nTrains, std::move(c)).first;
  }
  return it->second;
}

const trains::ProtoSettings kProtoSettings{100, 1.0, 1.0, 1.0, 0.0, 0.0};

struct ProtoOutput {
  std::vector<double> proto;
  trains::ProtoResult result;
  bool operator==(const ProtoOutput& o) const {
    return result.nProto == o.result.nProto && sameBits(proto, o.proto) &&
           std::bit_cast<std::uint64_t>(result.objective) == std::bit_cast<std::uint64_t>(o.result.objective);
  }
};

using Builder = trains::ProtoResult (*)(const trains::TrainCollection&, const trains::ProtoSettings&,
                                        std::span<double>);

ProtoOutput build(Builder b, const Collection& c) {
  ProtoOutput out;
  out.proto.assign(static_cast<std::size_t>(kProtoSettings.maxProto), 0.0);
  out.result = b(c.view(), kProtoSettings, out.proto);
  out.proto.resize(static_cast<std::size_t>(out.result.nProto));
  return out;
}

template <bool msu>
const ProtoOutput& fastProto(std::size_t nTrains) {
  static std::map<std::size_t, ProtoOutput> cache;
  auto it = cache.find(nTrains);
  if (it == cache.end())
    it = cache.emplace(nTrains, build(msu ? trains::msuProto : trains::vpProto, collection(nTrains))).first;
  return it->second;
}

template <bool msu>
void BM_protoPlain(benchmark::State& state) {
  const auto nTrains = static_cast<std::size_t>(state.range(0));
  const Collection& c = collection(nTrains);
  ProtoOutput out;
  for (auto _ : state) {
    out = build(msu ? reference::trains::msuProto : reference::trains::vpProto, c);
    benchmark::DoNotOptimize(out);
  }
  // Checked once, outside the timed loop: the plain output is at hand here.
  if (!(out == fastProto<msu>(nTrains))) state.SkipWithError("plain and fast outputs differ");
  state.counters["nProto"] = static_cast<double>(out.result.nProto);
  state.counters["times"] = static_cast<double>(c.points.size());
}

template <bool msu>
void BM_protoFast(benchmark::State& state) {
  const auto nTrains = static_cast<std::size_t>(state.range(0));
  const Collection& c = collection(nTrains);
  ProtoOutput out;
  for (auto _ : state) {
    out = build(msu ? trains::msuProto : trains::vpProto, c);
    benchmark::DoNotOptimize(out);
  }
  if (!(out == fastProto<msu>(nTrains))) state.SkipWithError("fast output is not reproducible");
  state.counters["nProto"] = static_cast<double>(out.result.nProto);
}

}  // namespace

BENCHMARK(BM_sortThis<true>)->Name("sortThis:plain")->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_sortThis<false>)->Name("sortThis:fast")->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)
    ->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK(BM_vpAlgPlain)->Name("vpAlg_5000:plain")->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_vpAlgFast)->Name("vpAlg_5000:fast")->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_vpAlgBaseline)->Name("vpAlg_5000_baseline")->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_vpAlgPlain)->Name("vpAlg:plain")->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)
    ->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_vpAlgFast)->Name("vpAlg:fast")->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)
    ->Unit(benchmark::kMillisecond)->MinTime(0.2);

BENCHMARK(BM_protoPlain<false>)->Name("vpProto:plain")->Arg(5)->Arg(10)->Arg(20)->Arg(40)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_protoFast<false>)->Name("vpProto:fast")->Arg(5)->Arg(10)->Arg(20)->Arg(40)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_protoPlain<true>)->Name("msuProto:plain")->Arg(5)->Arg(10)->Arg(20)->Arg(40)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_protoFast<true>)->Name("msuProto:fast")->Arg(5)->Arg(10)->Arg(20)->Arg(40)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
