// Pricing prototypes against a labelled collection with the pattern distance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "distance/stdist.h"
#include "common/work_vector.h"
#include "marginal/collection.h"

namespace pointproto::marginal {

// For every lattice point t (point-major, nLattice points), the objective of
// the prototype made of the nWorkProto points of workProto (point-major)
// followed by lattice point t: the sum over the patterns, from pattern 0
// upward, of distance x pattern weight, with the prototype as the first
// pattern of the distance. An empty pattern costs (nWorkProto + 1) deleteCost.
// Writes latticeObjectives[0 .. nLattice). Throws std::bad_alloc when working
// memory cannot be had.
void checkLattice(const LabelledCollection& collection, std::span<const double> lattice, std::size_t nLattice,
                  std::span<const double> workProto, std::size_t nWorkProto, const distance::CostModel& model,
                  const distance::MatchSettings& settings, std::span<double> latticeObjectives);

// Matches every pattern of the collection separately against the nProto
// points of proto (point-major) and writes each collection point's prototype
// partner, or -1, to protoMatch (nPoints entries). Points that belong to no
// pattern keep -1. Throws std::bad_alloc when working memory cannot be had.
void adjustMatch(const LabelledCollection& collection, std::span<const double> proto, std::size_t nProto,
                 const distance::CostModel& model, const distance::MatchSettings& settings,
                 std::span<std::int32_t> protoMatch);

}  // namespace pointproto::marginal
