// Benchmarks of the distance routines: plain reference against the library's path.
//
// stdist on two 2-D patterns of n uniform points under the three settings of
// searchDepth and greedyOnly that build on the greedy: the pure greedy, the greedy
// with the exchange improvement after every step, and the path search of
// depth 2. The plain path runs only at the sizes where it takes at most
// about 30 s; the fast path also runs at larger sizes to show how it grows.
// At 1000, 2000 and 4000 points the path search of depth 2 also runs the
// greedy with exchange on the same input as its baseline, so the ratio
// table gives depth 2 / exchange from the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "distance/stdist.h"
#include "distance_reference.h"
#include "uniform_patterns.h"

namespace {

using namespace pointproto;
using distance::MatchSettings;

// Two patterns of n points, uniform on a square of side sqrt(n) (about one
// point per unit of area), with Euclidean costs. insertCost = deleteCost =
// 1.2 leaves about 10 % of the points unmatched.
using bench::Patterns;
const Patterns& patterns(std::size_t n) { return bench::uniformPatterns(n, 20261222, 1.0); }

const std::vector<double> kWeights{1.0, 1.0};
const std::vector<std::int32_t> kKinds{1, 1};
constexpr double kUnmatchedCost = 1.2;

struct Outcome {
  std::vector<std::int32_t> match1, match2;
  double dist = 0.0;
  bool operator==(const Outcome&) const = default;
};

Outcome run(bool plain, std::size_t n, const MatchSettings& s) {
  const Patterns& p = patterns(n);
  const distance::CostModel model{kWeights, kKinds, 1.0};
  Outcome out{std::vector<std::int32_t>(n), std::vector<std::int32_t>(n), 0.0};
  out.dist = plain ? reference::distance::stdist(p.first, n, p.second, n, model, s, out.match1, out.match2)
                   : distance::stdist(p.first, n, p.second, n, model, s, out.match1, out.match2);
  return out;
}

struct Workload {
  const char* name;
  MatchSettings settings;
  std::vector<std::size_t> bothSizes;      // plain and fast
  std::vector<std::size_t> fastSizes;      // fast only: the plain path would take far more than 30 s
  std::vector<std::size_t> baselineSizes;  // fast sizes that also time the greedy with exchange
};

const MatchSettings kExchange{kUnmatchedCost, kUnmatchedCost, 0.0, 0, 0};

const Workload kWorkloads[] = {
    {"stdist_greedy", {kUnmatchedCost, kUnmatchedCost, 0.0, 0, 1}, {250, 500, 1000, 2000}, {4000}, {}},
    {"stdist_exchange", kExchange, {250, 500, 1000, 2000}, {4000}, {}},
    {"stdist_exchange_tol0.1", {kUnmatchedCost, kUnmatchedCost, 0.1, 0, 0}, {1000}, {}, {}},
    {"stdist_depth2",
     {kUnmatchedCost, kUnmatchedCost, 0.0, 2, 0},
     {125, 250, 400},
     {1000, 2000, 4000},
     {1000, 2000, 4000}},
    {"stdist_depth2_tol0.1", {kUnmatchedCost, kUnmatchedCost, 0.1, 2, 0}, {250}, {1000}, {}},
};

// Outcomes of the runs so far, to check once per workload and size that the
// two paths agree.
using OutcomeKey = std::tuple<std::string, std::size_t, bool>;
std::map<OutcomeKey, Outcome>& outcomes() {
  static std::map<OutcomeKey, Outcome> kept;
  return kept;
}

void benchStdist(benchmark::State& state, const Workload& w, bool plain, bool plainRuns) {
  const auto n = static_cast<std::size_t>(state.range(0));
  patterns(n);
  Outcome last;
  for (auto _ : state) {
    last = run(plain, n, w.settings);
    benchmark::DoNotOptimize(last.dist);
  }
  std::size_t unmatched = 0;
  for (std::int32_t v : last.match1) unmatched += v == -1 ? 1 : 0;
  state.counters["unmatched%"] = 100.0 * static_cast<double>(unmatched) / static_cast<double>(n);

  if (!plainRuns) return;  // a fast-only size: nothing to check against
  auto& kept = outcomes();
  const OutcomeKey mine{w.name, n, plain}, theirs{w.name, n, !plain};
  kept[mine] = last;
  if (!kept.contains(theirs)) {
    if (plain) return;                        // the fast run checks against this one
    kept[theirs] = run(true, n, w.settings);  // the plain run was filtered out: once, untimed
  }
  if (!(kept[theirs] == last)) state.SkipWithError("plain and fast paths disagree");
}

// The greedy with exchange on the input of a depth-2 run, its baseline.
void benchBaseline(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  patterns(n);
  for (auto _ : state) benchmark::DoNotOptimize(run(false, n, kExchange).dist);
}

// Plain before fast at every size, so that the fast run finds the plain
// outcome to check against.
const bool kRegistered = [] {
  for (const Workload& w : kWorkloads) {
    auto add = [&](std::size_t n, bool plain, bool plainRuns) {
      const std::string name = std::string(w.name) + (plain ? ":plain" : ":fast");
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&w, plain, plainRuns](benchmark::State& state) {
                                     benchStdist(state, w, plain, plainRuns);
                                   })
          ->Arg(static_cast<std::int64_t>(n))
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);  // the same for both paths, so their names pair up in the ratio table
    };
    for (std::size_t n : w.bothSizes) {
      add(n, true, true);
      add(n, false, true);
    }
    for (std::size_t n : w.fastSizes) add(n, false, false);
    for (std::size_t n : w.baselineSizes)
      benchmark::RegisterBenchmark((std::string(w.name) + ":baseline").c_str(), benchBaseline)
          ->Arg(static_cast<std::int64_t>(n))
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
  }
  return true;
}();

}  // namespace
