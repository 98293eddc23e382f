// The candidate lattice: a few candidate values per coordinate inside a
// search box, and every combination of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "marginal/collection.h"

namespace pointproto::marginal {

// Greedy farthest-point choice inside the open interval (lower, upper).
// chosen[0 .. nChosen) holds indexes into `values` chosen before (they may lie
// outside the interval). With nothing chosen, the first value inside is taken
// first. Then, while fewer than nToChoose are chosen, the inside value whose
// nearest chosen value is farthest away is appended (the lowest index on a
// tie), as long as that distance is positive. Never writes beyond
// chosen.size() entries. Returns the new number of chosen indexes.
std::size_t sample(std::span<const double> values, double lower, double upper, std::span<std::int32_t> chosen,
                   std::size_t nChosen, std::int64_t nToChoose);

// The most points a lattice of these per-coordinate sizes can have: the
// product of the sizes in 64 bits (a size below 1 counts as 0). Throws
// std::bad_alloc when the product does not fit.
std::size_t latticeCapacity(std::span<const std::int32_t> latticeSizes);

struct LatticeSettings {
  std::span<const std::int32_t> latticeSizes;  // values per coordinate, nDims entries
  std::span<const double> spacingFrac;         // least spacing as a fraction of the box width
};

// Builds the lattice of the box [boxLower, boxUpper]: per coordinate up to
// latticeSizes[d] candidate values, preferring low scores and keeping chosen
// values one spacing apart, then every combination in odometer order (last
// coordinate fastest), point-major into `lattice`, which needs room for
// latticeCapacity(latticeSizes) points. Returns the number of points: 0, with
// nothing written, when some coordinate gets no value (also when a size is
// below 1 or there is no coordinate).
std::size_t findLattice(std::span<const double> boxLower, std::span<const double> boxUpper, const CandidateTable& cand,
                        std::span<const double> candScores, const LatticeSettings& settings, std::span<double> lattice);

}  // namespace pointproto::marginal
