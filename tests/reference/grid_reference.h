// Plain versions of the grid prototype routines: every step scans every
// candidate against every unmatched collection point, with nothing kept
// between candidates or steps. The oracle for the library's faster driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "grid/collection.h"
#include "grid/kern_proto.h"

namespace pointproto::reference::grid {

using pointproto::grid::CostSettings;
using pointproto::grid::GridSettings;
using pointproto::grid::KernProtoResult;

// Objective of one candidate under protoMatch; `best` holds nPatterns values.
double kern(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
            std::span<const double> candidate, const CostSettings& costs, std::span<double> best);

// One growth step: appends the first grid point with the lowest strictly
// negative objective, with its partners. Returns whether it appended.
bool kernAddPt(const LabelledCollection& collection, std::span<std::int32_t> protoMatch, const CostSettings& costs,
               std::span<double> proto, std::size_t& nProto, std::span<const double> grid, std::size_t nCandidates);

// The driver: grid, reset, growth until a step appends nothing or the
// prototype holds nPoints points, and the final objective.
KernProtoResult kernProto(const LabelledCollection& collection, const CostSettings& costs, const GridSettings& settings,
                          std::span<double> proto, std::span<std::int32_t> protoMatch);

}  // namespace pointproto::reference::grid
