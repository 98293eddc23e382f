// The plain form of the sparse optimal matching solver, kept as the oracle for
// the library's solver (src/optimal/solver.h), which must return the same
// matching, pair costs and duals to the bit on every input.
#pragma once

#include <cstddef>

#include "optimal/candidates.h"
#include "optimal/solver.h"

namespace pointproto::reference::optimal {

// Same contract as pointproto::optimal::solveMatching: successive shortest
// paths, one Dijkstra search per row with the same tie rules, written
// plainly: one record per column, every edge of a relaxed row offered to the
// queue through the full test of the order, and a heap entry holding the
// whole tentative distance, its rank and the column's place.
pointproto::optimal::Solution solveMatching(const pointproto::optimal::Candidates& candidates, std::size_t n1,
                                            std::size_t n2, double threshold);

}  // namespace pointproto::reference::optimal
