// Vector kernels of the spike-train edit distance, chosen at run time for
// the CPU at hand (AVX-512, AVX2, or a portable form without vector
// instructions). Every kernel performs, for every cell of the table, the
// same IEEE operations in the same order as the row-by-row form in
// vp_alg.cpp, so the distance and the moves are the same to the bit; only
// the order in which the cells are visited differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "trains/vp_alg.h"

namespace pointproto::trains {

// The row-by-row forms: two rows of costs and, for the alignment, a move
// table of two bits per cell. They take every input.
double vpAlgByRows(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
                   std::span<std::int32_t> match1, std::span<std::int32_t> match2);
double vpDistanceByRows(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs);

namespace wavefront {

// Whether the one-pair kernels below give the row-by-row results for these
// costs: they do for every train (NaN and infinite times included) as long
// as the three costs are finite.
bool takes(const VpCosts& costs) noexcept;

// One pair, the table swept in strips of rows along anti-diagonals, with
// the values of the last two diagonals held in registers. Both trains must
// be non-empty and `takes(costs)` true. The alignment keeps a move table of
// two bits per cell (about n1 * n2 / 4 bytes) and the pair-cost inputs of
// one strip; the distance only the input arrays and one row.
double align(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2);
double distance(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs);

// The same alignment with a deletion cost per time of train1 and an
// insertion cost per time of train2 (finite, or +inf to forbid the move),
// the top border summing the insertion costs of its columns and the left
// border the deletion costs of its rows. Every cell performs the operations
// of the row-by-row recurrence with those costs (a forbidden move reads
// +inf and is never selected); a NaN time never pairs. Both trains
// non-empty, shiftCost finite.
double alignPerLine(std::span<const double> train1, std::span<const double> train2, std::span<const double> deleteCosts,
                    std::span<const double> insertCosts, double shiftCost, std::span<std::int32_t> match1,
                    std::span<std::int32_t> match2);

// Whether distanceMany applies: finite costs and a shiftCost that is not
// negative (the padding rows below rely on it).
bool takesPairs(const VpCosts& costs) noexcept;

// Many pairs, one pair per vector lane: out[k] = the distance of first[k]
// and second[k]. Pairs of unequal sizes share a vector; a shorter first
// train is preceded by rows that reproduce the top border exactly, a
// shorter second train is followed by columns nobody reads.
void distanceMany(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                  const VpCosts& costs, std::span<double> out);

// The name of the instruction set the kernels run with now ("AVX2", ...).
std::string targetName();

}  // namespace wavefront
}  // namespace pointproto::trains
