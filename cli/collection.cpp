/*
 * Copies a point-major collection into column-major layouts: group() orders the points by pattern
 * with a stable counting sort and then writes one block per pattern, while columnMajor()
 * transposes all points as one block and ignores the patterns.
 */
#include "collection.h"

namespace pointproto::cli {

Grouped group(const Collection& c) {
  Grouped g;
  g.nDims = c.nDims;
  const std::size_t nPatterns = c.nPatterns();
  g.offsets.assign(nPatterns + 1, 0);
  // Labels start at 1, so slot 0 stays zero and the running sum yields start offsets: labels 1,2,1
  // give counts 0,2,1 and offsets 0,2,3.
  for (std::int32_t label : c.labels) ++g.offsets[static_cast<std::size_t>(label)];
  for (std::size_t p = 0; p < nPatterns; ++p) g.offsets[p + 1] += g.offsets[p];
  g.members.resize(c.nPoints());
  // A copy, because placing the points advances these positions while offsets must keep the
  // starts.
  std::vector<std::int64_t> fill(g.offsets.begin(), g.offsets.end() - 1);
  for (std::size_t i = 0; i < c.nPoints(); ++i)
    g.members[static_cast<std::size_t>(fill[static_cast<std::size_t>(c.labels[i] - 1)]++)] = i;
  g.values.resize(c.coords.size());
  if (c.hasMarks()) {
    g.marks.resize(c.nPoints());
    for (std::size_t k = 0; k < c.nPoints(); ++k) g.marks[k] = c.marks[g.members[k]];
  }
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

std::vector<double> columnMajor(const Collection& c) {
  const std::size_t n = c.nPoints();
  std::vector<double> out(c.coords.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t d = 0; d < c.nDims; ++d) out[i + d * n] = c.coords[i * c.nDims + d];
  return out;
}

}  // namespace pointproto::cli
