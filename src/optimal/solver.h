// Least-cost matching on a sparse set of candidate pairs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/work_vector.h"
#include "optimal/candidates.h"

namespace pointproto::optimal {

// A matching and the dual values that prove it optimal.
//
// With the gain of a pair w_ij = threshold - cost_ij (> 0 on candidates), the
// matching maximises the total gain, which is the same as minimising
// sum of matched costs + threshold * (unmatched rows), hence the distance.
// The duals satisfy, up to rounding:
//   rowDual[i] >= 0, colDual[j] >= 0, rowDual[i] + colDual[j] >= w_ij for
//   every pair (trivially for the pairs that are not candidates, w_ij <= 0),
//   equality on matched pairs, rowDual = 0 on unmatched rows and colDual = 0
//   on unmatched columns,
// so that sum of duals = matched gain, an upper bound on the gain of every
// matching: the matching is optimal.
struct Solution {
  WorkVector<std::int32_t> match1;   // n1 entries: column or -1
  WorkVector<std::int32_t> match2;   // n2 entries: row or -1
  WorkVector<std::uint64_t> pairOf;  // n1 entries: candidate entry of row i's pair, or pairs()
  WorkVector<double> pairCost;       // n1 entries: the cost of row i's pair, or 0
  WorkVector<double> rowDual, colDual;
};

// Solves the matching of n1 rows and n2 columns (both < 2^31) whose possible
// pairs are `candidates`, each row's alternative being to stay unmatched at
// cost `threshold` (finite). Costs of candidates are finite and below the
// threshold.
//
// Successive shortest paths with potentials (the Hungarian method, one row
// at a time): row s joins through a shortest augmenting path, by Dijkstra on
// reduced costs, from s to a free column, where every row r also has a
// private column "r unmatched" of cost threshold. That column is always free
// when s joins, so the search stops at distance <= threshold - (its current
// potential) and explores only the part of the candidate graph near s. After
// each row the potentials keep every reduced cost >= 0 and every matched
// pair's reduced cost 0, so the matching of the rows inserted so far is
// optimal; after the last row it is optimal for the whole problem, and the
// potentials are the certificate.
//
// Exactness: every path length and potential is carried as a whole number
// of thresholds plus a rest at the scale of the pair costs (Value in
// solver.cpp), so the comparisons that choose the paths see the pair costs
// whatever the threshold: 1e17 + 0.1 and 1e17 + 4.9 stay apart. What remains
// is the rounding of sums of pair costs, at their own scale, which the tests
// bound at 1e-13 of the pair costs against oracles summing in binary128.
//
// Why this method: it is exact by construction (no epsilon scaling and no
// final check that could fail and need a fall-back, as an auction would), it works on the sparse candidate graph
// directly, each search touches only its neighbourhood (about 6 columns settled per row on uniform
// patterns), and its result is the same on every run.
//
// Ties are broken by a fixed order: rows join in the order of the cells of
// the candidate grid, within a cell by their coordinates, then by index
// (candidates.h), which keeps each search short where costs tie; the queue pops the smallest tentative
// distance, at equal distances a free column
// (which ends the path) before a matched one, then the smaller column, every
// real column before the "unmatched" columns, and among those the joining
// row's own first (so that at equal cost an earlier row keeps its partner),
// then the others by row; a tentative distance is replaced only by a
// strictly smaller one. The ranks use the points' indexes.
//
// Time: one Dijkstra per row over the region it reaches, O(E log V) on the
// E candidate pairs it touches and the V columns it reaches (4-ary heaps
// that hold each reached column once and lower its entry in place, the
// columns queued at exactly the distance settled last in a heap of their
// own ordered by rank alone; an offer that would come off after a free
// column already queued is never settled, so it is not queued at all).
// Memory: about 29 bytes per row and 29 per column besides the candidates,
// and the queue and lists of one search. The costs are read from the
// candidates' stored list when they have one, else priced again (the same
// doubles, candidates.h), so both layouts give the same result to the bit;
// priced again, where the cost takes powers, the costs of the rows relaxed
// last are kept for their next relaxations, in a ring of a quarter of a
// cost per candidate pair.
// Throws std::bad_alloc when memory cannot be had.
Solution solveMatching(const Candidates& candidates, std::size_t n1, std::size_t n2, double threshold);

}  // namespace pointproto::optimal
