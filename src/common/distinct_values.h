// The candidate values of one coordinate: the scan shared by the grid and the
// marginal prototype routines.
#pragma once

#include <cmath>
#include <cstddef>

namespace pointproto {

// Scans column[0 .. n) in order and keeps each value x for which no value
// kept before lies closer than `tolerance` (|kept - x| < tolerance rejects
// it, so a NaN on either side rejects nothing and the first value is always
// kept), writing the kept values to out[0 ...]. With limit > 0 the scan stops
// once `limit` values are kept. Returns how many were kept; `out` needs room
// for min(n, limit) of them. O(n x kept) comparisons.
inline std::size_t distinctValues(const double* column, std::size_t n, double tolerance, std::size_t limit,
                                  double* out) noexcept {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = column[i];
    bool rejected = false;
    for (std::size_t k = 0; k < kept && !rejected; ++k) rejected = std::fabs(out[k] - x) < tolerance;
    if (!rejected) out[kept++] = x;
    if (limit > 0 && kept == limit) break;
  }
  return kept;
}

}  // namespace pointproto
