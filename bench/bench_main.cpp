// The benchmark program. Every workload registers two benchmarks over the
// same seeded input, named "<workload>:plain" and "<workload>:fast" (Google
// Benchmark appends "/<arg>" for sized runs). Besides the usual report, the
// program ends with a table of the plain/fast time ratio of every pair. A
// workload may also register "<workload>:baseline", a bare loop the fast
// path is measured against; the table then gives fast/baseline as well. A
// run with a counter "fastest_s" enters the table with that time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved report stays plain text.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      for (const char* variant : {":plain", ":fast", ":baseline"}) {
        const auto at = name.find(variant);
        if (at == std::string::npos) continue;
        std::string key = name;
        key.erase(at, std::string(variant).size());
        // Run settings are not part of the workload's name.
        static const std::regex settings("/(iterations|min_time|repeats|real_time|manual_time)[^/]*");
        key = std::regex_replace(key, settings, "");
        auto& entry = times_[key];
        // A workload that times its iterations itself reports the fastest
        // one, which the load of a shared machine disturbs less than the mean.
        const auto fastest = run.counters.find("fastest_s");
        const double seconds = fastest != run.counters.end()
                                   ? fastest->second.value
                                   : run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        (variant[1] == 'p' ? entry.plain : variant[1] == 'f' ? entry.fast : entry.baseline) = seconds;
        if (std::find(order_.begin(), order_.end(), key) == order_.end()) order_.push_back(key);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %12s %12s %9s %12s %14s\n", "workload", "plain [s]", "fast [s]", "ratio", "baseline [s]",
                "fast/baseline");
    for (const std::string& key : order_) {
      const Times& t = times_[key];
      if (t.fast <= 0.0) continue;
      std::printf("%-40s ", key.c_str());
      if (t.plain > 0.0) std::printf("%12.4g %12.4g %8.1fx ", t.plain, t.fast, t.plain / t.fast);
      else std::printf("%12s %12.4g %9s ", "-", t.fast, "-");
      if (t.baseline > 0.0) std::printf("%12.4g %13.2fx", t.baseline, t.fast / t.baseline);
      std::printf("\n");
    }
    std::printf(
        "(wall-clock seconds per iteration, the fastest where a workload reports fastest_s; ratio = plain / fast)\n");
    order_.clear();
  }

 private:
  struct Times {
    double plain = 0.0;
    double fast = 0.0;
    double baseline = 0.0;
  };
  std::map<std::string, Times> times_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
