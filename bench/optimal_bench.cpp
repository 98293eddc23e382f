// Benchmarks of the optimal matching distance.
//
// Two uniform 2-D patterns of n points each, on a square of side
// sqrt(n / 2000) (2000 points per unit of area, so that every size has the
// same density of candidate pairs as 2000 points in the unit square),
// Euclidean costs, insertCost = deleteCost = 0.03 (about 8 % of the points
// unmatched at the optimum).
//
// "optimal_vs_<construction>:plain" runs stdist with that construction and
// "optimal_vs_<construction>:fast" the optimal matching, on the same points,
// so the ratio table gives stdist's time over the optimum's; the stdist runs
// also report "gap%", how far their distance lies above the optimum.
// "optimal_scale" runs the optimum alone up to 1 000 000 points and reports the
// process's peak resident memory (getrusage) and the candidate pairs per
// point; run one size alone (--benchmark_filter=optimal_scale/100000) for
// that size's own peak.
//
// "optimal_everypair:plain" and ":fast" run the sparse and the dense solver
// on the same patterns with insertCost = deleteCost = the side of the square,
// so that every pair is a candidate (the dense solver is the automatic
// choice there). "optimal_ties" runs two interleaved square lattices, each
// point of one at the same distance from four points of the other, in
// shuffled order, with the same costs and density as optimal_scale: its
// time over optimal_scale's at the same size is the cost of the ties.
//
// "optimal_ties_turns" runs the lattices and the uniform patterns of the
// same size in turns, lattices then uniform, several rounds in one
// iteration, each timed apart: it reports the fastest and slowest time of
// each ("ties_s", "ties_max_s", "uniform_s", "uniform_max_s") and "ratio",
// the fastest lattice time over the fastest uniform one (the cost of the
// ties, measured under the same load).
//
// "optimal_solver_<case>:plain" and ":fast" run the plain solver kept as the
// reference (tests/reference/optimal_reference.h) and the library's solver
// on the same candidate pairs (the columns alone, the costs priced again) of
// the lattices and of the uniform patterns at 10^5 points, the fastest of a
// few runs each (fastest_s), and check that both give the same matching, pair
// costs and duals to the bit.
//
// "optimal_layout_<case>:plain" and ":fast" run the sparse solver with
// every pair's cost stored beside its column (12 bytes a pair) and with the
// columns alone, the costs priced again (4 bytes a pair), on the uniform
// patterns and the lattices at 10^5 and 10^6 points, and on the uniform
// patterns with the cost squared at 10^5; registered one after
// the other, so each size runs old, new, old, new in one run. Each run
// reports "B/pair", the growth of the process's peak resident memory over
// the candidate pairs (meaningful for the first run of a size that reaches
// a new peak: run one case alone for its own figure), and checks that both
// layouts give the same matching and distance to the bit (from the second
// run of a case on).
//
// "optimal_dense_<case>:plain" and ":fast" run the dense solver on the
// whole capped table stored and the automatic choice (the dense solver in 8
// bytes per candidate pair), in turns, with every pair a candidate and just
// above the share of candidates where the dense solver is chosen, the cost
// as it is and squared (see benchDense).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <random>
#include <vector>

#include <chrono>
#include <cstring>

#include "distance/stdist.h"
#include "optimal/candidates.h"
#include "optimal/optimal.h"
#include "optimal/solver.h"
#include "optimal_reference.h"
#include "uniform_patterns.h"

namespace {

using namespace pointproto;

constexpr double kUnmatchedCost = 0.03;
constexpr double kDensity = 2000.0;

using bench::Patterns;
const Patterns& patterns(std::size_t n) { return bench::uniformPatterns(n, 20261224, kDensity); }

const std::vector<double> kWeights{1.0, 1.0};
const std::vector<std::int32_t> kKinds{1, 1};
const distance::CostModel kModel{kWeights, kKinds, 1.0};

optimal::OptimalMatching runOptimal(std::size_t n) {
  const Patterns& p = patterns(n);
  return optimal::optimalMatching(p.first, n, p.second, n, kModel, kUnmatchedCost, kUnmatchedCost);
}

double optimum(std::size_t n) {
  static std::map<std::size_t, double> known;
  auto [at, fresh] = known.try_emplace(n, 0.0);
  if (fresh) at->second = runOptimal(n).dist;
  return at->second;
}

double unmatchedShare(const std::vector<std::int32_t>& match1) {
  std::size_t unmatched = 0;
  for (std::int32_t v : match1) unmatched += v == -1 ? 1 : 0;
  return 100.0 * static_cast<double>(unmatched) / static_cast<double>(match1.size());
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void benchOptimal(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  patterns(n);
  optimal::OptimalMatching last;
  for (auto _ : state) {
    last = runOptimal(n);
    benchmark::DoNotOptimize(last.dist);
  }
  state.counters["unmatched%"] = unmatchedShare({last.match1.begin(), last.match1.end()});
  state.counters["pairs/point"] = static_cast<double>(last.candidatePairs) / static_cast<double>(n);
  state.counters["peakMB"] = peakMegabytes();
}

void benchStdist(benchmark::State& state, distance::MatchSettings settings) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Patterns& p = patterns(n);
  std::vector<std::int32_t> match1(n), match2(n);
  double dist = 0.0;
  for (auto _ : state) {
    dist = distance::stdist(p.first, n, p.second, n, kModel, settings, match1, match2);
    benchmark::DoNotOptimize(dist);
  }
  const double best = optimum(n);
  state.counters["unmatched%"] = unmatchedShare(match1);
  state.counters["gap%"] = 100.0 * (dist - best) / best;
  if (dist < best * (1.0 - 1e-12)) state.SkipWithError("stdist below the optimum");
}

struct Construction {
  const char* name;
  distance::MatchSettings settings;
  std::vector<std::int64_t> sizes;
};

const Construction kConstructions[] = {
    {"greedy", {kUnmatchedCost, kUnmatchedCost, 0.0, 0, 1}, {500, 1000, 2000, 4000}},
    {"exchange", {kUnmatchedCost, kUnmatchedCost, 0.0, 0, 0}, {500, 1000, 2000, 4000}},
    {"depth2", {kUnmatchedCost, kUnmatchedCost, 0.0, 2, 0}, {500, 1000, 2000}},
};

double side(std::size_t n) { return std::sqrt(static_cast<double>(n) / kDensity); }

void benchEveryPair(benchmark::State& state, optimal::Method method) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Patterns& p = patterns(n);
  const double cost = side(n);
  optimal::OptimalMatching last;
  for (auto _ : state) {
    last = optimal::optimalMatchingBy(method, p.first, n, p.second, n, kModel, cost, cost);
    benchmark::DoNotOptimize(last.dist);
  }
  state.counters["pairs/point"] = static_cast<double>(last.candidatePairs) / static_cast<double>(n);
  state.counters["peakMB"] = peakMegabytes();
  state.counters["dist"] = last.dist;
}

// The cases of optimal_dense: every pair a candidate (insertCost =
// deleteCost = the side of the square), and just above the share of
// candidates at which the dense solver is chosen (the unmatched costs set at
// the 70 % quantile of the pair costs, of every pair up to 2000 points, of
// 4 million pairs drawn at random above), each with the cost as it is and
// squared (power 2); at 2000 and 10 000 points with every pair a candidate,
// at 2000 just above the switch.
enum DenseCase { kEveryPair, kEveryPairSquared, kSwitch, kSwitchSquared };
const char* const kDenseNames[] = {"everypair", "everypair_power2", "switch", "switch_power2"};
const distance::CostModel kDenseSquaredModel{kWeights, kKinds, 2.0};

double denseThreshold(DenseCase kind, std::size_t n) {
  const bool squared = kind == kEveryPairSquared || kind == kSwitchSquared;
  if (kind == kEveryPair || kind == kEveryPairSquared) {
    const double t = 2.0 * side(n);
    return squared ? t * t : t;
  }
  const Patterns& p = patterns(n);
  std::vector<double> costs;
  auto add = [&](std::size_t i, std::size_t j) {
    const double dx = p.first[i] - p.second[j], dy = p.first[i + n] - p.second[j + n];
    costs.push_back(dx * dx + dy * dy);
  };
  if (n <= 2000) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) add(i, j);
  } else {
    std::mt19937_64 rng(20261226);
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    for (int k = 0; k < 4000000; ++k) add(pick(rng), pick(rng));
  }
  const auto at = costs.begin() + static_cast<std::ptrdiff_t>(0.7 * static_cast<double>(costs.size()));
  std::nth_element(costs.begin(), at, costs.end());
  return squared ? *at : std::sqrt(*at);
}

std::map<std::tuple<int, std::size_t, optimal::Method>, optimal::OptimalMatching> denseResults;

// "optimal_dense_<case>:plain" runs the dense solver on the whole capped
// table stored (Method::denseStored), ":fast" the automatic choice (the
// dense solver keeping at most 8 bytes per candidate pair); registered one
// after the other, twice per size (old, new, old, new in one run). Each run
// reports the share of candidate pairs and checks, from the second run of a
// case on, that both give the same matching and distance to the bit.
void benchDense(benchmark::State& state, DenseCase kind, optimal::Method method) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Patterns& p = patterns(n);
  static std::map<std::pair<int, std::size_t>, double> thresholds;
  auto [at, fresh] = thresholds.try_emplace({kind, n}, 0.0);
  if (fresh) at->second = denseThreshold(kind, n);
  const double cost = 0.5 * at->second;
  const distance::CostModel& model = kind == kEveryPairSquared || kind == kSwitchSquared ? kDenseSquaredModel : kModel;
  optimal::OptimalMatching last;
  for (auto _ : state) {
    last = optimal::optimalMatchingBy(method, p.first, n, p.second, n, model, cost, cost);
    benchmark::DoNotOptimize(last.dist);
  }
  const optimal::Method other = method == optimal::Method::denseStored ? optimal::Method::automatic
                                                                       : optimal::Method::denseStored;
  const auto reference = denseResults.find({kind, n, other});
  if (reference != denseResults.end() &&
      (std::bit_cast<std::uint64_t>(last.dist) != std::bit_cast<std::uint64_t>(reference->second.dist) ||
       last.match1 != reference->second.match1 || last.match2 != reference->second.match2))
    state.SkipWithError("the dense solvers differ");
  if (last.rowDual.size() != 0) state.SkipWithError("the sparse solver ran");
  state.counters["candidates%"] =
      100.0 * static_cast<double>(last.candidatePairs) / (static_cast<double>(n) * static_cast<double>(n));
  denseResults[{kind, n, method}] = std::move(last);
}

// Two interleaved square lattices of about n points each, on the square of
// optimal_scale: the first pattern on the lattice, the second on the
// lattice offset by half a spacing in both coordinates, so that every inner
// point has four nearest points of the other pattern at the same distance;
// each pattern in shuffled order.
const Patterns& lattices(std::size_t n) {
  static std::map<std::size_t, Patterns> made;
  auto [at, fresh] = made.try_emplace(n);
  if (fresh) {
    const auto k = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const double spacing = side(n) / static_cast<double>(k);
    std::mt19937_64 rng(20261225 + n);
    for (const double offset : {0.0, 0.5}) {
      std::vector<std::pair<double, double>> all;
      for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b)
          all.emplace_back(spacing * (static_cast<double>(a) + offset), spacing * (static_cast<double>(b) + offset));
      std::shuffle(all.begin(), all.end(), rng);
      std::vector<double>& out = offset == 0.0 ? at->second.first : at->second.second;
      out.resize(2 * n);
      for (std::size_t i = 0; i < n; ++i) {
        out[i] = all[i].first;
        out[i + n] = all[i].second;
      }
    }
  }
  return at->second;
}

void benchTies(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Patterns& p = lattices(n);
  optimal::OptimalMatching last;
  for (auto _ : state) {
    last = optimal::optimalMatching(p.first, n, p.second, n, kModel, kUnmatchedCost, kUnmatchedCost);
    benchmark::DoNotOptimize(last.dist);
  }
  state.counters["unmatched%"] = unmatchedShare({last.match1.begin(), last.match1.end()});
  state.counters["pairs/point"] = static_cast<double>(last.candidatePairs) / static_cast<double>(n);
}

double secondsOf(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void benchTiesInTurns(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const int rounds = n >= 1000000 ? 2 : 5;
  const Patterns& ties = lattices(n);
  const Patterns& uniform = patterns(n);
  double tiesMin = 1e300, tiesMax = 0.0, uniformMin = 1e300, uniformMax = 0.0;
  for (auto _ : state)
    for (int round = 0; round < rounds; ++round)
      for (const Patterns* p : {&ties, &uniform}) {
        const double seconds = secondsOf([&] {
          const optimal::OptimalMatching m =
              optimal::optimalMatching(p->first, n, p->second, n, kModel, kUnmatchedCost, kUnmatchedCost);
          benchmark::DoNotOptimize(m.dist);
        });
        double& least = p == &ties ? tiesMin : uniformMin;
        double& most = p == &ties ? tiesMax : uniformMax;
        least = std::min(least, seconds);
        most = std::max(most, seconds);
      }
  state.counters["ties_s"] = tiesMin;
  state.counters["ties_max_s"] = tiesMax;
  state.counters["uniform_s"] = uniformMin;
  state.counters["uniform_max_s"] = uniformMax;
  state.counters["ratio"] = tiesMin / uniformMin;
}

// The candidate pairs of the lattices or of the uniform patterns, made once.
const optimal::Candidates& solverCandidates(bool onLattices, std::size_t n) {
  static std::map<std::pair<bool, std::size_t>, optimal::Candidates> made;
  auto [at, fresh] = made.try_emplace({onLattices, n});
  if (fresh) {
    const Patterns& p = onLattices ? lattices(n) : patterns(n);
    at->second = optimal::candidatePairs(p.first, n, p.second, n, kModel, 2.0 * kUnmatchedCost, {},
                                         optimal::CostLayout::recomputed);
  }
  return at->second;
}

template <class T>
bool sameBits(const WorkVector<T>& a, const WorkVector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The last result of each case and solver, to compare the solvers with.
std::map<std::pair<bool, bool>, optimal::Solution> solverResults;

void benchSolver(benchmark::State& state, bool onLattices, bool plain) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const optimal::Candidates& g = solverCandidates(onLattices, n);
  const double threshold = 2.0 * kUnmatchedCost;
  optimal::Solution last;
  double fastest = 1e300;
  for (auto _ : state)
    fastest = std::min(fastest, secondsOf([&] {
      last = plain ? reference::optimal::solveMatching(g, n, n, threshold) : optimal::solveMatching(g, n, n, threshold);
      benchmark::DoNotOptimize(last.match1.data());
    }));
  state.counters["fastest_s"] = fastest;
  const auto other = solverResults.find({onLattices, !plain});
  if (other != solverResults.end()) {
    const optimal::Solution& o = other->second;
    if (!sameBits(last.match1, o.match1) || !sameBits(last.match2, o.match2) || !sameBits(last.pairOf, o.pairOf) ||
        !sameBits(last.pairCost, o.pairCost) || !sameBits(last.rowDual, o.rowDual) ||
        !sameBits(last.colDual, o.colDual))
      state.SkipWithError("the solvers differ");
  }
  solverResults[{onLattices, plain}] = std::move(last);
}

// The cases of optimal_layout: the uniform patterns, the lattices, and the
// uniform patterns with the cost squared (power 2; the unmatched costs
// 2 * 0.03^2 each, so that the same pairs are candidates).
enum LayoutCase { kUniform, kLattices, kSquared };
const char* const kLayoutNames[] = {"uniform", "lattices", "uniform_power2"};
const distance::CostModel kSquaredModel{kWeights, kKinds, 2.0};

// The last result of each case and layout, to compare the layouts with.
std::map<std::tuple<int, std::size_t, optimal::Method>, optimal::OptimalMatching> layoutResults;

void benchLayout(benchmark::State& state, LayoutCase kind, optimal::Method method) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Patterns& p = kind == kLattices ? lattices(n) : patterns(n);
  const distance::CostModel& model = kind == kSquared ? kSquaredModel : kModel;
  const double cost = kind == kSquared ? 2.0 * kUnmatchedCost * kUnmatchedCost : kUnmatchedCost;
  const double before = peakMegabytes();
  optimal::OptimalMatching last;
  for (auto _ : state) {
    last = optimal::optimalMatchingBy(method, p.first, n, p.second, n, model, cost, cost);
    benchmark::DoNotOptimize(last.dist);
  }
  const optimal::Method other = method == optimal::Method::sparse ? optimal::Method::sparseStored
                                                                  : optimal::Method::sparse;
  const auto reference = layoutResults.find({kind, n, other});
  if (reference != layoutResults.end() &&
      (std::bit_cast<std::uint64_t>(last.dist) != std::bit_cast<std::uint64_t>(reference->second.dist) ||
       last.match1 != reference->second.match1 || last.match2 != reference->second.match2))
    state.SkipWithError("the layouts differ");
  state.counters["pairs/point"] = static_cast<double>(last.candidatePairs) / static_cast<double>(n);
  state.counters["B/pair"] = (peakMegabytes() - before) * 1048576.0 / static_cast<double>(last.candidatePairs);
  state.counters["peakMB"] = peakMegabytes();
  layoutResults[{kind, n, method}] = std::move(last);
}

const bool kRegistered = [] {
  for (const Construction& c : kConstructions)
    for (std::int64_t n : c.sizes) {
      const std::string base = std::string("optimal_vs_") + c.name;
      benchmark::RegisterBenchmark((base + ":plain").c_str(),
                                   [&c](benchmark::State& state) { benchStdist(state, c.settings); })
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
      benchmark::RegisterBenchmark((base + ":fast").c_str(), benchOptimal)
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
    }
  benchmark::RegisterBenchmark("optimal_scale", benchOptimal)
      ->Arg(2000)
      ->Arg(10000)
      ->Arg(30000)
      ->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(0.3);
  benchmark::RegisterBenchmark("optimal_everypair:plain",
                               [](benchmark::State& state) { benchEveryPair(state, optimal::Method::sparse); })
      ->Arg(2000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("optimal_everypair:fast",
                               [](benchmark::State& state) { benchEveryPair(state, optimal::Method::automatic); })
      ->Arg(2000)
      ->Arg(10000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  for (const DenseCase kind : {kEveryPair, kEveryPairSquared, kSwitch, kSwitchSquared})
    for (const std::int64_t n : {2000, 10000})
      for (int round = 0; round < 2; ++round) {
        // With a cap in the table the solver carries split values, about
        // 2.4 times slower: the switch cases run at the smaller size only.
        if ((kind == kSwitch || kind == kSwitchSquared) && n > 2000) continue;
        const std::string base = std::string("optimal_dense_") + kDenseNames[kind];
        benchmark::RegisterBenchmark((base + ":plain").c_str(),
                                     [kind](benchmark::State& state) {
                                       benchDense(state, kind, optimal::Method::denseStored);
                                     })
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark((base + ":fast").c_str(),
                                     [kind](benchmark::State& state) {
                                       benchDense(state, kind, optimal::Method::automatic);
                                     })
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
      }
  benchmark::RegisterBenchmark("optimal_ties", benchTies)
      ->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("optimal_ties_turns", benchTiesInTurns)
      ->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  for (const bool onLattices : {true, false})
    for (const bool plain : {true, false})
      benchmark::RegisterBenchmark(
          (std::string("optimal_solver_") + (onLattices ? "lattices" : "uniform") + (plain ? ":plain" : ":fast")).c_str(),
          [onLattices, plain](benchmark::State& state) { benchSolver(state, onLattices, plain); })
          ->Arg(100000)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
  for (const std::int64_t n : {100000, 1000000})
    for (const LayoutCase kind : {kUniform, kLattices, kSquared})
      for (int round = 0; round < 2; ++round) {
        if (kind == kSquared && n > 100000) continue;
        const std::string base = std::string("optimal_layout_") + kLayoutNames[kind];
        benchmark::RegisterBenchmark((base + ":plain").c_str(),
                                     [kind](benchmark::State& state) {
                                       benchLayout(state, kind, optimal::Method::sparseStored);
                                     })
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n >= 1000000 ? 1 : 3);
        benchmark::RegisterBenchmark((base + ":fast").c_str(),
                                     [kind](benchmark::State& state) {
                                       benchLayout(state, kind, optimal::Method::sparse);
                                     })
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(n >= 1000000 ? 1 : 3);
      }
  return true;
}();

}  // namespace
