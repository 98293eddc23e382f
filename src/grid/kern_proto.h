// The grid prototype driver: greedy growth from the empty prototype over a
// fixed grid of candidate points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "common/progress.h"
#include "grid/collection.h"

namespace pointproto::grid {

struct GridSettings {
  std::span<const double> dimTolerance;        // nDims entries
  std::span<const std::int32_t> dimMaxValues;  // nDims entries; 0 or less: no limit
};

struct KernProtoResult {
  std::size_t nProto = 0;
  double objective = 0.0;
};

// Builds the candidate grid of the collection (in storage sized from the grid
// itself), sets every protoMatch entry to -1 and repeats the growth step of
// kernAddPt until a step appends nothing or the prototype holds nPoints
// points, the room that `proto` (nPoints x nDims, column-major with nProto
// rows) offers. Returns the prototype's size and its objective
// (protoObjective).
//
// The steps keep every candidate's per-pattern best value and best point
// from one step to the next and scan anew only the entries whose best point
// was just matched, found through a list per collection point of the
// entries whose best point it is; this needs nCandidates x nPatterns
// entries of 16 bytes. When that is
// more than `cacheLimit` entries, or the memory cannot be had, the steps scan
// everything each time (kernAddPt). The outputs are the same either way.
// `observer`, when given, is told after every added point (out of nPoints).
// Throws std::bad_alloc when the grid or other working memory cannot be had.
KernProtoResult kernProto(const LabelledCollection& collection, const CostSettings& costs, const GridSettings& settings,
                          std::span<double> proto, std::span<std::int32_t> protoMatch,
                          std::size_t cacheLimit = std::numeric_limits<std::size_t>::max(),
                          ProgressObserver* observer = nullptr);

// Cost of the prototype (nProto points, column-major) against the collection
// under protoMatch: pointCost of every matched point (unweighted), plus
// patternWeights[p] * insertCost for every unmatched point of pattern p, plus
// patternWeights[p] * deleteCost * (nProto - matched points of p) for every
// pattern p, each kind of term added in the order of points, then of
// patterns. Points outside every pattern add nothing.
// Throws std::bad_alloc when its per-pattern counts cannot be had.
double protoObjective(const LabelledCollection& collection, const CostSettings& costs, std::span<const double> proto,
                      std::size_t nProto, std::span<const std::int32_t> protoMatch);

}  // namespace pointproto::grid
