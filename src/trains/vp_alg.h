// Edit distance between two spike trains, with one optimal alignment.
#pragma once

#include <cstdint>
#include <span>

namespace pointproto::trains {

struct VpCosts {
  double shiftCost = 0.0;   // per unit of time difference of a matched pair
  double insertCost = 0.0;  // a time of the second train left unmatched
  double deleteCost = 0.0;  // a time of the first train left unmatched
};

// Aligns `train1` with `train2` in the order given, writes the alignment to
// match1 (train1.size() entries) and match2 (train2.size() entries) and
// returns the distance. On equal costs a deletion wins over an insertion and
// both win over a pair. Throws std::bad_alloc when the tables cannot be had
// (the matching vectors are then left as they were).
//
// Tables of more than a few hundred cells under finite costs are swept by
// the vector kernels of vp_wavefront.h, chosen at run time for the CPU;
// the others, and every table under a non-finite cost, row by row. Both
// give the same bits.
//
// Working memory: a move table of two bits per cell (n1 * n2 / 4 bytes,
// rounded up to whole strips of rows) and O(n2) doubles.
double vpAlg(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2);

// The same distance without the alignment (O(n2) doubles of working
// memory, the same choice of kernel as vpAlg); it equals the distance vpAlg
// returns to the bit. Throws std::bad_alloc.
double vpDistance(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs);

}  // namespace pointproto::trains
