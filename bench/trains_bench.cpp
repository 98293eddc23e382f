// Benchmarks of the spike-train routines: plain reference against the
// library's path.
//
// sortThis: n random doubles, 1 % of them NaN.
// (vpAlg and the distance of many pairs: vp_bench.cpp.)
// vpProto, msuProto: trains of about 60 times, each a jittered copy of one
//   template of 60 times with a tenth of them dropped and a tenth added at
//   random; candGap 0, tolerance 0. The argument is the number of trains.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "trains/proto.h"
#include "trains/sort_this.h"
#include "trains/vp_alg.h"
#include "trains_reference.h"

namespace {

using namespace pointproto;

// Equality of bit patterns, not of values: with == a NaN would never equal itself, so any sort
// output holding one would count as different, while 0.0 and -0.0 would pass as equal. NaNs must
// therefore agree in sign and payload too.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// sortThis

const std::vector<double>& sortInput(std::size_t n) {
  // Built once per n from a seed that depends on n alone, so the plain and the fast benchmark sort
  // identical data. References to map elements stay valid when later sizes are inserted.
  static std::map<std::size_t, std::vector<double>> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    std::mt19937 rng(static_cast<std::uint32_t>(n));
    std::uniform_real_distribution<double> value(0.0, 1.0);
    std::vector<double> v(n);
    // The first draw decides whether the entry is NaN and a second one supplies the value, so a
    // NaN uses one draw and a number two. At n = 2500 about 25 entries are NaN.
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
    // The sort works in place, so the unsorted input has to be restored each time; otherwise every
    // iteration after the first would sort sorted data. The copy is part of the timing in both
    // variants.
    v = input;
    if constexpr (plain) reference::trains::sortThis(v);
    else trains::sortThis(v);
    benchmark::DoNotOptimize(v.data());
  }
  // After the loop, v holds the last timed result. The other implementation sorts a fresh copy
  // once, untimed, for the comparison.
  std::vector<double> other = input;
  if constexpr (plain) trains::sortThis(other);
  else reference::trains::sortThis(other);
  if (!sameBits(v, other)) state.SkipWithError("plain and fast outputs differ");
}

// ---------------------------------------------------------------------------
// vpProto and msuProto

constexpr std::size_t kTemplateSize = 60;

// Trains laid end to end: points and labels run in parallel, and weights has one entry per train,
// which is where view() takes the number of patterns from.
struct Collection {
  std::vector<double> points;
  std::vector<std::int32_t> labels;
  std::vector<double> weights;
  LabelledCollection view() const {
    return {.points = points,
            .nPoints = points.size(),
            .nDims = 1,
            .labels = labels,
            .nPatterns = weights.size(),
            .patternWeights = weights};
  }
};

// With 60 template times, about 54 survive the drop and 6 are added, so 40 trains give about 2400
// points. Neither the template nor the times within a train are sorted.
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
      // Appends to both arrays together so that they stay aligned; labels count from 1, so train p
      // = 0 gets label 1.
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

using Builder = trains::ProtoResult (*)(const LabelledCollection&, const trains::ProtoSettings&, std::span<double>);

// The buffer gets maxProto zeros before the call and is cut to nProto after it, so comparisons see
// only the times reported. nProto must not be negative: the cast would turn it into a huge size.
ProtoOutput build(Builder b, const Collection& c) {
  ProtoOutput out;
  out.proto.assign(static_cast<std::size_t>(kProtoSettings.maxProto), 0.0);
  out.result = b(c.view(), kProtoSettings, out.proto);
  out.proto.resize(static_cast<std::size_t>(out.result.nProto));
  return out;
}

// Each instantiation has its own static cache, so vpProto and msuProto results for the same
// nTrains never mix.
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
  // Compares two runs of the fast builder, which shows repeatability only; agreement with the
  // reference is checked in BM_protoPlain.
  if (!(out == fastProto<msu>(nTrains))) state.SkipWithError("fast output is not reproducible");
  state.counters["nProto"] = static_cast<double>(out.result.nProto);
}

}  // namespace

// Both sortThis variants take the same sizes and so share the cached inputs; the fixed iteration
// counts differ, 2 here against 50 for the fast one.
BENCHMARK(BM_sortThis<true>)
    ->Name("sortThis:plain")
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_sortThis<false>)
    ->Name("sortThis:fast")
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// The template argument selects the builder: false for vpProto, true for msuProto. With one
// iteration, the reported time is that of a single run.
BENCHMARK(BM_protoPlain<false>)
    ->Name("vpProto:plain")
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_protoFast<false>)
    ->Name("vpProto:fast")
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_protoPlain<true>)
    ->Name("msuProto:plain")
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_protoFast<true>)
    ->Name("msuProto:fast")
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
