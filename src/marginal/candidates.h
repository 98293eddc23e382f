// Candidate coordinate values of a collection and their one-coordinate scores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "marginal/collection.h"

namespace pointproto::marginal {

// Collects the distinct values of every coordinate of `points` (column-major,
// nPoints x nDims): per coordinate the first point's value, then every later
// value that lies no closer than dimTolerance[d] to each value already kept
// for that coordinate (a value is dropped when the tolerance is strictly
// greater than its distance to a kept one). Values keep their order of first
// appearance. Writes the values to candValues (room for nPoints x nDims) and
// the position of each coordinate's first value to candStart (nDims entries);
// returns the number of values. With no points every coordinate is empty.
std::size_t getPTC(std::span<const double> points, std::size_t nPoints, std::size_t nDims,
                   std::span<const double> dimTolerance, std::span<double> candValues,
                   std::span<std::int32_t> candStart);

// Scores every candidate value on its own coordinate: per pattern the cheaper
// of leaving a new prototype point with that value unmatched (deleteCost) and
// pairing it with the closest still unmatched point of the pattern in that
// coordinate (dimWeights[d] |c - x| - insertCost), weighted by the pattern's
// weight and summed from pattern 0 upward. Writes candScores (one per value).
// Throws std::bad_alloc when its per-pattern working array cannot be had.
void margKernWMatch(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
                    const CandidateTable& cand, std::span<const double> dimWeights, double insertCost,
                    double deleteCost, std::span<double> candScores);

}  // namespace pointproto::marginal
