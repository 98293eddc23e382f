// The spike-train edit distance as a function of the shift cost q.
//
// An alignment with k pairs of total time difference S costs q * S +
// (n2 - k) * insertCost + (n1 - k) * deleteCost, a line in q. The distance
// is the least of these lines, d(q) = min over k of (q * S_k + U_k), S_k the
// least total difference of an alignment with exactly k pairs and U_k =
// (n2 - k) * insertCost + (n1 - k) * deleteCost: a concave, piecewise
// linear function of q >= 0 with at most min(n1, n2) + 1 pieces. Its last
// piece has slope 0 (only coincident times paired), the value at q = +inf.
//
// Cost: S_k for every k by one table over (i, j, k), k <= min(i, j): about
// n1 * n2 * min(n1, n2) / 2 cells of one addition and two minima each (so
// eight times the work when both trains double), and 2 * (n2 + 1) *
// (min(n1, n2) + 1) doubles of memory; then the envelope in O(min(n1, n2)).
#pragma once

#include <cstdint>
#include <span>

#include "common/work_vector.h"

namespace pointproto::trains {

// d(q) = slope * q + intercept for q in [from, the next piece's from), the
// last piece to +inf; pairs = k, slope = S_k, intercept = U_k.
struct VpProfilePiece {
  double from = 0.0;
  double slope = 0.0;
  double intercept = 0.0;
  std::int64_t pairs = 0;
};

// The pieces in increasing order of q, the first from q = 0; slopes
// strictly decreasing. insertCost and deleteCost finite and >= 0; times
// finite (sorted or not: the alignment keeps the order given). Throws
// std::bad_alloc.
WorkVector<VpProfilePiece> vpDistanceProfile(std::span<const double> train1, std::span<const double> train2,
                                             double insertCost, double deleteCost);

// The profile's value at q >= 0 (q = +inf: the last intercept).
double vpProfileAt(std::span<const VpProfilePiece> profile, double q) noexcept;

}  // namespace pointproto::trains
