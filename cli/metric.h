// The distances between two items: the metric named on the command line, its
// settings resolved for the input, and one call of the library's routine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "collection.h"
#include "settings.h"

namespace pointproto::cli {

// The metrics, the settings each takes, and whether it works on spike trains.
const std::vector<std::string_view>& metricNames();
const std::vector<std::string_view>& metricSettings(std::string_view metric);
bool isTrainMetric(std::string_view metric);
// The settings the distance and matrix subcommands offer: every metric's.
std::vector<std::string_view> allMetricSettings();

struct Metric {
  std::string name;
  double shiftCost = 1, insertCost = 1, deleteCost = 1, unmatchedCost = 1, tolerance = 0, power = 1;
  std::int32_t searchDepth = 0, greedyOnly = 1;
  std::vector<double> dimWeights;
  std::vector<std::int32_t> dimKinds;
  std::size_t nDims = 1;

  // The settings used, by their option names.
  nlohmann::ordered_json json() const;
  // Whether it finds a matching (msuDist does not).
  bool matches() const { return name != "msu"; }
};

// The metric with its settings for items of nDims coordinates; throws
// InputError for a per-coordinate list of the wrong length.
Metric resolveMetric(std::string_view name, const Settings& settings, std::size_t nDims, const CommandLine& line);

// The distance from item a (na points, column-major) to item b, as the
// library's routine computes it; match1 and match2 receive the matching
// when not empty (sizes na and nb). Throws std::bad_alloc without memory.
double itemDistance(const Metric& metric, const double* a, std::size_t na, const double* b, std::size_t nb,
                    std::span<std::int32_t> match1, std::span<std::int32_t> match2);

}  // namespace pointproto::cli
