// Plain reference versions of the distance routines, kept as the oracle for
// the library's faster paths: every step is carried out in full, with whole
// scans of the cost table and of every couple of matched rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "distance/stdist.h"

namespace pointproto::reference::distance {

using pointproto::distance::CostModel;
using pointproto::distance::MatchSettings;

// Same contract as pointproto::distance::stdist. The exchange improvement is
// the library's fixMatching; the path search keeps the full path table and a
// level snapshot when searchDepth > 0.
double stdist(std::span<const double> points1, std::size_t n1, std::span<const double> points2, std::size_t n2,
              const CostModel& model, const MatchSettings& settings, std::span<std::int32_t> match1,
              std::span<std::int32_t> match2);

}  // namespace pointproto::reference::distance
