// Plain reference versions of the grid routines, kept as the oracle for the
// library's faster paths, and written from the definition rather than from
// the library's loops: patterns are scanned one by one through their labels,
// every step prices every candidate from scratch, the grown prototype is
// built in a fresh array, and the candidate grid is decoded candidate by
// candidate from its mixed-radix index.
//
// Library pieces still called, and so not judged here: distance::pointCost
// (the point-pair cost of the model) and grid::protoObjective (the final
// objective, a sum in the library's point order).
#include "grid_reference.h"

#include <cmath>
#include <vector>

#include "common/unmatched.h"
#include "distance/point_cost.h"
#include "grid/kern_proto.h"

namespace pointproto::reference::grid {
namespace {

// The value of point i for candidate x: its pair cost less insertCost.
double value(const LabelledCollection& c, std::size_t i, std::span<const double> x, const CostSettings& costs) {
  return distance::pointCost(x.data(), 1, c.points.data() + i, c.nPoints, costs.model) - costs.insertCost;
}

bool inPattern(const LabelledCollection& c, std::size_t i, std::size_t p) {
  return c.labels[i] == static_cast<std::int32_t>(p + 1);
}

// Pattern p's lowest value strictly below deleteCost over its unmatched
// points (deleteCost if none), and the first point reaching it (or none).
struct PatternBest {
  double value;
  std::int32_t point;
};

PatternBest patternBest(const LabelledCollection& c, std::span<const std::int32_t> protoMatch, std::size_t p,
                        std::span<const double> x, const CostSettings& costs) {
  PatternBest b{costs.deleteCost, pointproto::kUnmatched};
  for (std::size_t i = 0; i < c.nPoints; ++i) {
    if (!inPattern(c, i, p) || protoMatch[i] != pointproto::kUnmatched) continue;
    const double v = value(c, i, x, costs);
    if (v < b.value) b = {v, static_cast<std::int32_t>(i)};
  }
  return b;
}

// The candidate values of coordinate d: each value of the column in order
// unless one kept before lies closer than the tolerance; at most `limit`
// when limit > 0.
std::vector<double> coordinateValues(const LabelledCollection& c, std::size_t d, double tolerance, std::int32_t limit) {
  std::vector<double> kept;
  for (std::size_t i = 0; i < c.nPoints; ++i) {
    if (limit > 0 && kept.size() == static_cast<std::size_t>(limit)) break;
    const double x = c.points[i + d * c.nPoints];
    bool close = false;
    for (double k : kept) close = close || std::fabs(k - x) < tolerance;
    if (!close) kept.push_back(x);
  }
  return kept;
}

}  // namespace

double kern(const LabelledCollection& c, std::span<const std::int32_t> protoMatch, std::span<const double> candidate,
            const CostSettings& costs, std::span<double> best) {
  double delta = 0.0;
  for (std::size_t p = 0; p < c.nPatterns; ++p) {
    best[p] = patternBest(c, protoMatch, p, candidate, costs).value;
    delta += c.patternWeights[p] * best[p];
  }
  return delta;
}

bool kernAddPt(const LabelledCollection& c, std::span<std::int32_t> protoMatch, const CostSettings& costs,
               std::span<double> proto, std::size_t& nProto, std::span<const double> grid, std::size_t nCandidates) {
  const std::size_t nDims = costs.nDims();
  const std::size_t n = nProto;
  auto candidate = [&](std::size_t j) {
    std::vector<double> x(nDims);
    for (std::size_t d = 0; d < nDims; ++d) x[d] = grid[j + d * nCandidates];
    return x;
  };

  // The first candidate whose objective is the lowest, below nPoints x deleteCost.
  std::vector<double> best(c.nPatterns);
  double lowest = static_cast<double>(c.nPoints) * costs.deleteCost;
  bool found = false;
  std::size_t choice = 0;
  for (std::size_t j = 0; j < nCandidates; ++j) {
    const double objective = reference::grid::kern(c, protoMatch, candidate(j), costs, best);
    if (objective < lowest) {
      lowest = objective;
      found = true;
      choice = j;
    }
  }
  if (!found || !(lowest < 0.0)) return false;

  // The prototype with n + 1 rows: the old rows, then the chosen candidate.
  const std::vector<double> x = candidate(choice);
  std::vector<double> grown((n + 1) * nDims);
  for (std::size_t d = 0; d < nDims; ++d) {
    for (std::size_t i = 0; i < n; ++i) grown[i + d * (n + 1)] = proto[i + d * n];
    grown[n + d * (n + 1)] = x[d];
  }
  for (std::size_t k = 0; k < grown.size(); ++k) proto[k] = grown[k];
  nProto = n + 1;

  // Each pattern's partner of the new point.
  for (std::size_t p = 0; p < c.nPatterns; ++p) {
    const PatternBest b = patternBest(c, protoMatch, p, x, costs);
    if (b.point != pointproto::kUnmatched) protoMatch[static_cast<std::size_t>(b.point)] = static_cast<std::int32_t>(n);
  }
  return true;
}

KernProtoResult kernProto(const LabelledCollection& c, const CostSettings& costs, const GridSettings& settings,
                          std::span<double> proto, std::span<std::int32_t> protoMatch) {
  // The grid: every combination of the coordinates' candidate values, the
  // last coordinate changing fastest.
  const std::size_t nDims = costs.nDims();
  std::vector<std::vector<double>> values(nDims);
  std::size_t nCandidates = 1;
  for (std::size_t d = 0; d < nDims; ++d) {
    values[d] = coordinateValues(c, d, settings.dimTolerance[d], settings.dimMaxValues[d]);
    nCandidates *= values[d].size();
  }
  std::vector<double> grid(nCandidates * nDims);
  for (std::size_t j = 0; j < nCandidates; ++j) {
    std::size_t rest = j;
    for (std::size_t d = nDims; d-- > 0;) {
      grid[j + d * nCandidates] = values[d][rest % values[d].size()];
      rest /= values[d].size();
    }
  }

  for (std::int32_t& m : protoMatch) m = pointproto::kUnmatched;
  KernProtoResult result;
  while (result.nProto < c.nPoints &&
         reference::grid::kernAddPt(c, protoMatch, costs, proto, result.nProto, grid, nCandidates)) {
  }
  result.objective = pointproto::grid::protoObjective(c, costs, proto, result.nProto, protoMatch);
  return result;
}

}  // namespace pointproto::reference::grid
