// Least-cost matching on the full, capped table of pair costs, for pattern
// pairs where most pairs are candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/work_vector.h"

namespace pointproto::optimal {

// The assignment of `rows` rows to `cols` >= rows columns on the row-major
// rows x cols table `table`, where an entry is a pair cost below the
// threshold, or +infinity for a pair that is no candidate, priced at the
// threshold: matching a row there stands for leaving it (and that column)
// unmatched, which costs threshold = insertCost + deleteCost more than
// matching it, exactly as a row left unmatched does. So the least
// assignment of the capped table is a least matching. Returns, per row, its
// column where that is a candidate pair, else -1.
//
// Method: the shortest augmenting path algorithm of Jonker and Volgenant
// (column reduction, reduction transfer, two rounds of augmenting row
// reduction, then a Dijkstra-like augmentation per row still free, scanning
// the table densely), on the square table padded with cols - rows rows of
// zeros. When the table holds no +infinity, every value is a sum of pair
// costs and is carried in one double; otherwise values are carried as
// (thresholds, rest of pair costs) as in solver.h, so that the threshold
// never swallows the pair costs. Deterministic (fixed scan orders; ties go
// to the lowest column). Time: O(rows x cols) per augmentation step, in
// practice about that of a few scans of the table per free row; memory:
// O(cols) besides the table.
// Throws std::bad_alloc when memory cannot be had.
WorkVector<std::int32_t> solveDense(std::span<const double> table, std::size_t rows, std::size_t cols,
                                    double threshold);

}  // namespace pointproto::optimal
