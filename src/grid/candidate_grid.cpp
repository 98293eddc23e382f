/*
 * Builds candidate points by combining coordinate values picked from the collection.
 * candidateValues packs one list per coordinate into a shared store, gridSize multiplies the list
 * lengths, and writeGrid counts through the combinations. The size has to be known before writing,
 * because it is both the row count and the column stride of the output; makeGrid runs the steps in
 * that order.
 */
#include "grid/candidate_grid.h"

#include <algorithm>
#include <cmath>

#include "common/boundary.h"
#include "common/distinct_values.h"

namespace pointproto::grid {

std::size_t valueCapacity(std::int32_t dimMaxValue, std::size_t nPoints) noexcept {
  if (dimMaxValue <= 0) return nPoints;
  return std::min(static_cast<std::size_t>(dimMaxValue), nPoints);
}

CandidateValues candidateValues(std::span<const double> points, std::size_t nPoints,
                                std::span<const double> dimTolerance, std::span<const std::int32_t> dimMaxValues) {
  const std::size_t nDims = dimTolerance.size();
  std::size_t storeSize = 0;
  for (std::size_t d = 0; d < nDims; ++d) {
    const std::size_t room = valueCapacity(dimMaxValues[d], nPoints);
    // An unsigned sum that wraps ends up smaller than it started.
    if (storeSize + room < storeSize) throw std::bad_alloc();
    storeSize += room;
  }
  CandidateValues out;
  out.values.resize(storeSize);
  out.start.resize(nDims + 1);

  // Lists are packed by what was accepted, not by the room reserved: accepting 2 and then 3 values
  // gives start = 0, 2, 5.
  std::size_t used = 0;
  for (std::size_t d = 0; d < nDims; ++d) {
    out.start[d] = used;
    const std::int32_t limit = dimMaxValues[d];
    used += distinctValues(points.data() + d * nPoints, nPoints, dimTolerance[d],
                           limit > 0 ? static_cast<std::size_t>(limit) : 0, out.values.data() + used);
  }
  out.start[nDims] = used;
  return out;
}

std::size_t gridSize(const CandidateValues& values) {
  std::size_t product = 1;
  for (std::size_t d = 0; d < values.nDims(); ++d) product = checkedProduct(product, values.count(d));
  return product;
}

void writeGrid(const CandidateValues& values, std::span<double> grid, std::size_t nCandidates) {
  const std::size_t nDims = values.nDims();
  if (nDims == 0) return;
  // Mixed-radix counter over the value indices, digit nDims - 1 fastest.
  WorkVector<std::size_t> digit(nDims, 0);
  for (std::size_t j = 0; j < nCandidates; ++j) {
    for (std::size_t d = 0; d < nDims; ++d) grid[j + d * nCandidates] = values.value(d, digit[d]);
    // A digit that reaches its list's length returns to 0 and carries into the next slower one, so
    // with lengths 2 and 3 the indices (0, 2) are followed by (1, 0).
    for (std::size_t d = nDims; d-- > 0;) {
      if (++digit[d] < values.count(d)) break;
      digit[d] = 0;
    }
  }
}

CandidateGrid makeGrid(std::span<const double> points, std::size_t nPoints, std::span<const double> dimTolerance,
                       std::span<const std::int32_t> dimMaxValues) {
  const CandidateValues values = candidateValues(points, nPoints, dimTolerance, dimMaxValues);
  CandidateGrid out;
  out.nCandidates = gridSize(values);
  out.coords.resize(checkedProduct(out.nCandidates, values.nDims()));
  writeGrid(values, out.coords, out.nCandidates);
  return out;
}

}  // namespace pointproto::grid
