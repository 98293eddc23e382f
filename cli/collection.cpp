#include "collection.h"

#include <algorithm>
#include <numeric>

namespace pointproto::cli {

Grouped group(const Collection& c) {
  Grouped g;
  g.nDims = c.nDims;
  const std::size_t nPatterns = c.nPatterns();
  g.offsets.assign(nPatterns + 1, 0);
  for (std::int32_t label : c.labels) ++g.offsets[static_cast<std::size_t>(label)];
  for (std::size_t p = 0; p < nPatterns; ++p) g.offsets[p + 1] += g.offsets[p];
  g.members.resize(c.nPoints());
  std::vector<std::int64_t> fill(g.offsets.begin(), g.offsets.end() - 1);
  for (std::size_t i = 0; i < c.nPoints(); ++i)
    g.members[static_cast<std::size_t>(fill[static_cast<std::size_t>(c.labels[i] - 1)]++)] = i;
  g.values.resize(c.coords.size());
  for (std::size_t p = 0; p < nPatterns; ++p) {
    const std::size_t first = static_cast<std::size_t>(g.offsets[p]);
    const std::size_t n = g.size(p);
    double* out = g.values.data() + first * c.nDims;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t point = g.members[first + i];
      for (std::size_t d = 0; d < c.nDims; ++d) out[i + d * n] = c.coords[point * c.nDims + d];
    }
  }
  return g;
}

SortedTrain sortedTrain(const double* times, std::size_t n) {
  SortedTrain t;
  t.order.resize(n);
  std::iota(t.order.begin(), t.order.end(), std::size_t{0});
  std::stable_sort(t.order.begin(), t.order.end(), [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
  t.times.reserve(n);
  for (std::size_t k : t.order) t.times.push_back(times[k]);
  return t;
}

void sortTrains(Grouped& g) {
  for (std::size_t p = 0; p + 1 < g.offsets.size(); ++p) {
    double* first = g.values.data() + g.offsets[p];
    std::stable_sort(first, first + g.size(p));
  }
}

std::vector<double> columnMajor(const Collection& c) {
  const std::size_t n = c.nPoints();
  std::vector<double> out(c.coords.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < c.nDims; ++d) out[i + d * n] = c.coords[i * c.nDims + d];
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> firstDescendingTime(const Collection& c) {
  // The largest time seen so far per train; points of a train come in file order.
  std::vector<std::size_t> last(c.nPatterns(), c.nPoints());
  for (std::size_t i = 0; i < c.nPoints(); ++i) {
    const auto p = static_cast<std::size_t>(c.labels[i] - 1);
    const std::size_t before = last[p];
    last[p] = i;
    if (before == c.nPoints()) continue;
    if (c.coords[i * c.nDims] < c.coords[before * c.nDims]) return std::pair{i, before};
  }
  return std::nullopt;
}

}  // namespace pointproto::cli
