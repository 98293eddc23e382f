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
// Working memory: two rows of the cost table and a move table of two bits
// per cell.
double vpAlg(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2);

// The same distance without the alignment (two rows of working memory); it
// equals the distance vpAlg returns to the bit. Throws std::bad_alloc.
double vpDistance(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs);

}  // namespace pointproto::trains
