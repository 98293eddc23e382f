// Benchmarks of the spike-train edit distance: the plain full tables, the
// library, and the limit kernels of vp_limits.h, in one run.
//
// vpAlg/<n>: two Poisson trains of n times each (rate 1), costs 1.
//   :plain     the full-table reference (two (n+1)^2 tables)
//   :fast      the library's vpAlg (distance and alignment)
//   :baseline  the fastest distance-only loop there is on this machine: the
//              AVX2 register wavefront of vp_limits (the scalar four-row
//              loop without AVX2)
// The fast run also reports its time per cell against the limit kernels,
// timed in turns with it in the same process: vs_baseline, vs_wave_moves (the wavefront
// that records a move per cell but does no trace-back) and vs_scalar (the
// fastest scalar distance loop). vpAlg_rows/<n> is the row-by-row form
// (two rows and a move table), which the library runs for small tables
// and non-finite costs.
//
// vpDistanceMany/<n>: 16 pairs of such trains, all of n times.
//   :plain     one pair after the other with the row-by-row distance
//   :fast      the library's vpDistanceMany (one pair per vector lane)
//   :baseline  the limit kernel with four pairs per vector
// vpDistanceMany_mixed/<m>: m pairs of trains of 20 to 120 times each, as
// the rows of a distance matrix of short trains see them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "trains/vp_alg.h"
#include "trains/vp_many.h"
#include "trains/vp_wavefront.h"
#include "trains_reference.h"
#include "vp_limits.h"

namespace {

using namespace pointproto;

const trains::VpCosts kCosts{1.0, 1.0, 1.0};

std::vector<double> poissonTrain(std::mt19937& rng, std::size_t n) {
  std::exponential_distribution<double> gap(1.0);
  std::vector<double> t(n);
  double now = 0.0;
  for (double& x : t) x = now += gap(rng);
  return t;
}

struct TrainPair {
  std::vector<double> first, second;
};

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

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double nsPerCell(double seconds, double cells) { return seconds * 1e9 / cells; }

// Times `body` once per benchmark iteration and returns the fastest.
template <class Body>
double fastest(benchmark::State& state, Body body) {
  double best = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, secondsSince(start));
  }
  return best;
}

// ---------------------------------------------------------------------------
// One pair

enum class Limit { scalar, wave, waveMoves };

double runLimit(Limit which, const TrainPair& p, bench::LimitWorkspace& w) {
  switch (which) {
    case Limit::scalar: return bench::limitScalarRows(p.first, p.second, kCosts, w);
    case Limit::wave: return bench::limitWave(p.first, p.second, kCosts, w);
    case Limit::waveMoves: return bench::limitWaveMoves(p.first, p.second, kCosts, w);
  }
  return 0.0;
}

bool limitRuns(Limit which) { return which == Limit::scalar || bench::haveAvx2(); }

// The fastest distance-only loop available here.
Limit baselineKind() { return bench::haveAvx2() ? Limit::wave : Limit::scalar; }

// The fastest time of each body when they run in turns, round after round,
// for at least `seconds` in all: a comparison that the load of a shared
// machine affects alike.
template <class... Bodies>
std::vector<double> fastestInTurns(double seconds, Bodies... bodies) {
  std::vector<double> best(sizeof...(Bodies), 1e300);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 5 || secondsSince(start) < seconds; ++round) {
    std::size_t k = 0;
    (
        [&] {
          const auto t = std::chrono::steady_clock::now();
          bodies();
          best[k] = std::min(best[k], secondsSince(t));
          ++k;
        }(),
        ...);
  }
  return best;
}

struct Alignment {
  std::vector<std::int32_t> match1, match2;
  double dist = 0.0;
  bool operator==(const Alignment& o) const {
    return match1 == o.match1 && match2 == o.match2 && bits(dist) == bits(o.dist);
  }
};

enum class Form { plain, fast, rows };

Alignment align(Form form, const TrainPair& p) {
  Alignment r;
  r.match1.assign(p.first.size(), 0);
  r.match2.assign(p.second.size(), 0);
  switch (form) {
    case Form::plain: r.dist = reference::trains::vpAlg(p.first, p.second, kCosts, r.match1, r.match2); break;
    case Form::fast: r.dist = trains::vpAlg(p.first, p.second, kCosts, r.match1, r.match2); break;
    case Form::rows: r.dist = trains::vpAlgByRows(p.first, p.second, kCosts, r.match1, r.match2); break;
  }
  return r;
}

const Alignment& plainAlignment(std::size_t n) {
  static std::map<std::size_t, Alignment> cache;
  auto it = cache.find(n);
  if (it == cache.end()) it = cache.emplace(n, align(Form::plain, trainPair(n))).first;
  return it->second;
}

template <Form form>
void BM_vpAlg(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const TrainPair& p = trainPair(n);
  const double cells = static_cast<double>(n) * static_cast<double>(n);
  Alignment out;
  const double best = fastest(state, [&] {
    out = align(form, p);
    benchmark::DoNotOptimize(out);
  });
  if (!(out == plainAlignment(n))) state.SkipWithError("output differs from the plain tables");
  state.counters["ns_per_cell"] = nsPerCell(best, cells);
  state.counters["fastest_s"] = best;
  if constexpr (form == Form::fast) {
    // Per cell against the limit kernels, timed in turns with the library.
    state.SetLabel(trains::wavefront::targetName());
    bench::LimitWorkspace w;
    auto library = [&] { benchmark::DoNotOptimize(align(Form::fast, p)); };
    auto limit = [&](Limit which) { return [&, which] { benchmark::DoNotOptimize(runLimit(which, p, w)); }; };
    if (bench::haveAvx2()) {
      const auto t = fastestInTurns(0.3, library, limit(Limit::wave), limit(Limit::waveMoves), limit(Limit::scalar));
      state.counters["vs_baseline"] = t[0] / t[1];
      state.counters["vs_wave_moves"] = t[0] / t[2];
      state.counters["vs_scalar"] = t[0] / t[3];
    } else {
      const auto t = fastestInTurns(0.3, library, limit(Limit::scalar));
      state.counters["vs_baseline"] = state.counters["vs_scalar"] = t[0] / t[1];
    }
  }
}

void BM_vpLimit(benchmark::State& state, Limit which) {
  const auto n = static_cast<std::size_t>(state.range(0));
  if (!limitRuns(which)) {
    state.SkipWithError("needs AVX2 and FMA");
    return;
  }
  const TrainPair& p = trainPair(n);
  bench::LimitWorkspace w;
  double dist = 0.0;
  const double best = fastest(state, [&] { benchmark::DoNotOptimize(dist = runLimit(which, p, w)); });
  if (bits(dist) != bits(plainAlignment(n).dist)) state.SkipWithError("distance differs from the plain tables");
  state.counters["ns_per_cell"] = nsPerCell(best, static_cast<double>(n) * static_cast<double>(n));
  state.counters["fastest_s"] = best;
}

void BM_vpAlgBaseline(benchmark::State& state) { BM_vpLimit(state, baselineKind()); }

void BM_vpDistance(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const TrainPair& p = trainPair(n);
  double dist = 0.0;
  const double best = fastest(state,
                              [&] { benchmark::DoNotOptimize(dist = trains::vpDistance(p.first, p.second, kCosts)); });
  if (bits(dist) != bits(plainAlignment(n).dist)) state.SkipWithError("distance differs from the plain tables");
  state.counters["ns_per_cell"] = nsPerCell(best, static_cast<double>(n) * static_cast<double>(n));
  bench::LimitWorkspace w;
  const auto t = fastestInTurns(
      0.2, [&] { benchmark::DoNotOptimize(trains::vpDistance(p.first, p.second, kCosts)); },
      [&] { benchmark::DoNotOptimize(runLimit(baselineKind(), p, w)); });
  state.counters["vs_baseline"] = t[0] / t[1];
}

// ---------------------------------------------------------------------------
// Many pairs

struct PairSet {
  std::vector<std::vector<double>> first, second;
  std::vector<std::span<const double>> firstViews, secondViews;
  double cells = 0.0;
};

PairSet makePairs(std::mt19937& rng, std::size_t count, std::size_t least, std::size_t most) {
  PairSet s;
  std::uniform_int_distribution<std::size_t> size(least, most);
  for (std::size_t k = 0; k < count; ++k) {
    s.first.push_back(poissonTrain(rng, size(rng)));
    s.second.push_back(poissonTrain(rng, size(rng)));
    s.cells += static_cast<double>(s.first.back().size()) * static_cast<double>(s.second.back().size());
  }
  s.firstViews.assign(s.first.begin(), s.first.end());
  s.secondViews.assign(s.second.begin(), s.second.end());
  return s;
}

constexpr std::size_t kManyPairs = 16;

const PairSet& equalPairs(std::size_t n) {
  static std::map<std::size_t, PairSet> cache;
  auto it = cache.find(n);
  if (it == cache.end()) {
    std::mt19937 rng(static_cast<std::uint32_t>(9000 + n));
    it = cache.emplace(n, makePairs(rng, kManyPairs, n, n)).first;
  }
  return it->second;
}

const PairSet& mixedPairs(std::size_t count) {
  static std::map<std::size_t, PairSet> cache;
  auto it = cache.find(count);
  if (it == cache.end()) {
    std::mt19937 rng(static_cast<std::uint32_t>(500 + count));
    it = cache.emplace(count, makePairs(rng, count, 20, 120)).first;
  }
  return it->second;
}

std::vector<double> oneByOne(const PairSet& s) {
  std::vector<double> out(s.first.size());
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = trains::vpDistanceByRows(s.first[k], s.second[k], kCosts);
  return out;
}

std::vector<double> fourPerVector(const PairSet& s, bench::LimitWorkspace& w) {
  std::vector<double> out(s.first.size());
  for (std::size_t k = 0; k + 4 <= out.size(); k += 4) {
    const std::span<const double> a[4] = {s.first[k], s.first[k + 1], s.first[k + 2], s.first[k + 3]};
    const std::span<const double> b[4] = {s.second[k], s.second[k + 1], s.second[k + 2], s.second[k + 3]};
    double d[4];
    bench::limitFourPairs(a, b, kCosts, w, d);
    std::copy(d, d + 4, out.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return out;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](double x, double y) { return bits(x) == bits(y); });
}

enum class Many { plain, fast, fourPerVector };

template <Many form, bool mixed>
void BM_vpMany(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const PairSet& s = mixed ? mixedPairs(n) : equalPairs(n);
  if (form == Many::fourPerVector && !bench::haveAvx2()) {
    state.SkipWithError("needs AVX2 and FMA");
    return;
  }
  bench::LimitWorkspace w;
  std::vector<double> out(s.first.size());
  const double best = fastest(state, [&] {
    if constexpr (form == Many::plain) out = oneByOne(s);
    if constexpr (form == Many::fast) trains::vpDistanceMany(s.firstViews, s.secondViews, kCosts, out);
    if constexpr (form == Many::fourPerVector) out = fourPerVector(s, w);
    benchmark::DoNotOptimize(out.data());
  });
  if (!sameBits(out, oneByOne(s))) state.SkipWithError("distances differ from one pair at a time");
  state.counters["ns_per_cell"] = nsPerCell(best, s.cells);
  state.counters["fastest_s"] = best;
  if constexpr (form == Many::fast && !mixed) {
    if (bench::haveAvx2()) {
      const auto t = fastestInTurns(
          0.3, [&] { trains::vpDistanceMany(s.firstViews, s.secondViews, kCosts, out); },
          [&] { benchmark::DoNotOptimize(fourPerVector(s, w)); });
      state.counters["vs_four_pairs"] = t[0] / t[1];
    }
  }
}

}  // namespace

// Sizes 250 to 5000: the plain tables fit in the cache up to about 1000.
#define POINTPROTO_VP_SIZES ->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(5000)
BENCHMARK(BM_vpAlg<Form::plain>)->Name("vpAlg:plain") POINTPROTO_VP_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_vpAlg<Form::fast>)->Name("vpAlg:fast") POINTPROTO_VP_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_vpAlgBaseline)->Name("vpAlg:baseline") POINTPROTO_VP_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_vpAlg<Form::rows>)->Name("vpAlg_rows") POINTPROTO_VP_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK_CAPTURE(BM_vpLimit, scalar, Limit::scalar)
    ->Name("vpAlg_limit_scalar") POINTPROTO_VP_SIZES->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK_CAPTURE(BM_vpLimit, waveMoves, Limit::waveMoves)
    ->Name("vpAlg_limit_wave_moves") POINTPROTO_VP_SIZES->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_vpDistance)->Name("vpDistance") POINTPROTO_VP_SIZES->Unit(benchmark::kMillisecond)->MinTime(0.2);
#undef POINTPROTO_VP_SIZES

BENCHMARK(BM_vpMany<Many::plain, false>)
    ->Name("vpDistanceMany:plain")
    ->Arg(250)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_vpMany<Many::fast, false>)
    ->Name("vpDistanceMany:fast")
    ->Arg(250)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_vpMany<Many::fourPerVector, false>)
    ->Name("vpDistanceMany:baseline")
    ->Arg(250)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_vpMany<Many::plain, true>)
    ->Name("vpDistanceMany_mixed:plain")
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_vpMany<Many::fast, true>)
    ->Name("vpDistanceMany_mixed:fast")
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
