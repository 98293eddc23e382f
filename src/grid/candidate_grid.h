// The candidate grid: every combination of one candidate value per coordinate,
// the values taken from the collection's own coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"

namespace pointproto::grid {

// The candidate values of every coordinate, one list after the other.
struct CandidateValues {
  WorkVector<double> values;      // list of coordinate 0, then of coordinate 1, ...
  WorkVector<std::size_t> start;  // nDims + 1 positions: start of each list, then the end

  std::size_t nDims() const noexcept { return start.empty() ? 0 : start.size() - 1; }
  std::size_t count(std::size_t d) const noexcept { return start[d + 1] - start[d]; }
  double value(std::size_t d, std::size_t k) const noexcept { return values[start[d] + k]; }
};

// The most values that coordinate d can list: dimMaxValues[d] when that is
// positive (but never more than there are points), nPoints when it is 0 or
// less, which sets no limit.
std::size_t valueCapacity(std::int32_t dimMaxValue, std::size_t nPoints) noexcept;

// Scans column d of the column-major `points` (nPoints rows,
// nDims = dimTolerance.size() columns) point by point for every coordinate d:
// the first value is listed, a later one only when no listed value lies
// strictly closer to it than dimTolerance[d] (a difference that is not a
// number rejects nothing), and the scan of d ends as soon as its list holds
// dimMaxValues[d] values. Lists keep the order of acceptance.
// The value store is sized from valueCapacity, so every accepted value fits.
CandidateValues candidateValues(std::span<const double> points, std::size_t nPoints,
                                std::span<const double> dimTolerance, std::span<const std::int32_t> dimMaxValues);

// Number of grid points: the product of the list lengths (1 for no
// coordinate). Throws std::bad_alloc when the product does not fit a size.
std::size_t gridSize(const CandidateValues& values);

// Writes the first nCandidates grid points (nCandidates <= gridSize) into
// `grid`, column-major with nCandidates as the row stride, in lexicographic
// order of the value indices, the last coordinate's index changing fastest.
// Throws std::bad_alloc (before writing) when its counter cannot be had.
void writeGrid(const CandidateValues& values, std::span<double> grid, std::size_t nCandidates);

// The whole grid in working storage sized from the grid itself.
struct CandidateGrid {
  WorkVector<double> coords;  // nCandidates x nDims, column-major
  std::size_t nCandidates = 0;
};
CandidateGrid makeGrid(std::span<const double> points, std::size_t nPoints, std::span<const double> dimTolerance,
                       std::span<const std::int32_t> dimMaxValues);

}  // namespace pointproto::grid
