#include "metric.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "distance/stdist.h"
#include "optimal/optimal.h"
#include "trains/msu_dist.h"
#include "trains/vp_alg.h"

namespace pointproto::cli {

const std::vector<std::string_view>& metricNames() {
  static const std::vector<std::string_view> names{"vp", "msu", "stdist", "optimal"};
  return names;
}

const std::vector<std::string_view>& metricSettings(std::string_view metric) {
  static const std::vector<std::string_view> vp{"shift-cost", "insert-cost", "delete-cost"};
  static const std::vector<std::string_view> msu{"shift-cost", "unmatched-cost"};
  static const std::vector<std::string_view> stdist{"insert-cost", "delete-cost", "tolerance", "search-depth",
                                                    "greedy-only", "dim-weights", "dim-kinds", "power"};
  if (metric == "vp") return vp;
  if (metric == "msu") return msu;
  static const std::vector<std::string_view> optimal{"insert-cost", "delete-cost", "dim-weights", "dim-kinds", "power"};
  if (metric == "stdist") return stdist;
  if (metric == "optimal") return optimal;
  throw std::logic_error("unknown metric");
}

bool isTrainMetric(std::string_view metric) { return metric == "vp" || metric == "msu"; }

std::vector<std::string_view> allMetricSettings() { return settingsOfAny(metricNames(), &metricSettings); }

Metric resolveMetric(std::string_view name, const Settings& s, std::size_t nDims, const CommandLine& line) {
  Metric m;
  m.name = std::string(name);
  m.nDims = nDims;
  m.shiftCost = s.scalar("shift-cost");
  m.insertCost = s.scalar("insert-cost");
  m.deleteCost = s.scalar("delete-cost");
  m.unmatchedCost = s.scalar("unmatched-cost");
  m.tolerance = s.scalar("tolerance");
  m.power = s.scalar("power");
  m.searchDepth = static_cast<std::int32_t>(s.scalar("search-depth"));
  m.greedyOnly = static_cast<std::int32_t>(s.scalar("greedy-only"));
  // The least-cost matching weighs a pair against both costs together.
  if (name == "optimal" && !std::isfinite(m.insertCost + m.deleteCost))
    throw line.error("--insert-cost",
                     "the sum of --insert-cost and --delete-cost must be finite for the optimal metric");
  if (!isTrainMetric(name)) {
    m.dimWeights = s.list("dim-weights", nDims, line, "coordinates");
    m.dimKinds = asInts(s.list("dim-kinds", nDims, line, "coordinates"));
  }
  return m;
}

nlohmann::ordered_json Metric::json() const {
  nlohmann::ordered_json j;
  for (std::string_view option : metricSettings(name)) {
    const std::string key(option);
    if (option == "shift-cost") j[key] = shiftCost;
    if (option == "insert-cost") j[key] = insertCost;
    if (option == "delete-cost") j[key] = deleteCost;
    if (option == "unmatched-cost") j[key] = unmatchedCost;
    if (option == "tolerance") j[key] = tolerance;
    if (option == "search-depth") j[key] = searchDepth;
    if (option == "greedy-only") j[key] = greedyOnly;
    if (option == "dim-weights") j[key] = dimWeights;
    if (option == "dim-kinds") j[key] = dimKinds;
    if (option == "power") j[key] = power;
  }
  return j;
}

double itemDistance(const Metric& m, const double* a, std::size_t na, const double* b, std::size_t nb,
                    std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  const std::span<const double> x(a, na * m.nDims), y(b, nb * m.nDims);
  if (m.name == "vp") {
    const trains::VpCosts costs{m.shiftCost, m.insertCost, m.deleteCost};
    if (match1.empty() && match2.empty()) return trains::vpDistance(x, y, costs);
    return trains::vpAlg(x, y, costs, match1, match2);
  }
  if (m.name == "msu") return trains::msuDist(x, y, m.unmatchedCost, m.shiftCost);
  const distance::CostModel model{m.dimWeights, m.dimKinds, m.power};
  if (m.name == "optimal") {
    const optimal::OptimalMatching r = optimal::optimalMatching(x, na, y, nb, model, m.insertCost, m.deleteCost);
    // The caller may not want the matching: its spans are empty then.
    if (match1.size() == r.match1.size()) std::copy(r.match1.begin(), r.match1.end(), match1.begin());
    if (match2.size() == r.match2.size()) std::copy(r.match2.begin(), r.match2.end(), match2.begin());
    return r.dist;
  }
  const distance::MatchSettings settings{m.insertCost, m.deleteCost, m.tolerance, m.searchDepth, m.greedyOnly};
  if (match1.empty() && match2.empty()) {
    std::vector<std::int32_t> m1(na), m2(nb);
    return distance::stdist(x, na, y, nb, model, settings, m1, m2);
  }
  return distance::stdist(x, na, y, nb, model, settings, match1, match2);
}

}  // namespace pointproto::cli
