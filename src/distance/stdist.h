// Distance and matching between two multi-dimensional point patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "distance/point_cost.h"

namespace pointproto::distance {

struct MatchSettings {
  double insertCost = 0.0;  // an unmatched point of the second pattern
  double deleteCost = 0.0;  // an unmatched point of the first pattern
  double tolerance = 0.0;   // margin a chain candidate or an exchange must win by
  std::int32_t searchDepth = 0;
  std::int32_t greedyOnly = 0;
};

// Builds the matching of `points1` (n1 points) against `points2` (n2 points),
// both column-major with nDims = model.nDims() coordinates, writes it to
// match1 (n1 entries) and match2 (n2 entries) and returns the distance.
//
// Working memory: as the stdist block of pointproto.h states it. Throws
// std::bad_alloc when that memory cannot be had; match1 and match2 then
// hold -1 everywhere.
double stdist(std::span<const double> points1, std::size_t n1, std::span<const double> points2, std::size_t n2,
              const CostModel& model, const MatchSettings& settings, std::span<std::int32_t> match1,
              std::span<std::int32_t> match2);

}  // namespace pointproto::distance
