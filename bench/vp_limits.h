// Limit kernels of the spike-train edit distance, for the benchmark only:
// how fast this machine can sweep the table when nothing else is asked of
// the loop. Each computes, per cell, the same IEEE operations as the
// library's recurrence, so every distance is the library's to the bit;
// the moves that limitWaveMoves records follow a simpler tie rule (pair,
// then deletion, then insertion) and serve only to time the recording.
//
// All but limitScalarRows need AVX2 and FMA (see haveAvx2); they reuse a
// workspace between calls so that only the sweep itself is timed, apart
// from the per-call set-up the library does as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "trains/vp_alg.h"

namespace pointproto::bench {

bool haveAvx2();

struct LimitWorkspace {
  std::vector<double> pairB, row, rowsA;
  std::vector<std::uint8_t> moves;
};

// Scalar, four rows in lock-step in registers, the subtraction and the
// diagonal addition as exact fused multiply-adds: the fastest scalar
// distance-only loop found (about twice the row-by-row form).
double limitScalarRows(std::span<const double> a, std::span<const double> b, const trains::VpCosts& k,
                       LimitWorkspace& w);

// AVX2 anti-diagonal wavefront with the diagonals in registers, strips of
// 4 lanes x 8 rows, distance only.
double limitWave(std::span<const double> a, std::span<const double> b, const trains::VpCosts& k, LimitWorkspace& w);

// The same wavefront with 4 lanes x 4 rows that also stores a 2-bit move
// per cell (one byte per vector), without the trace-back.
double limitWaveMoves(std::span<const double> a, std::span<const double> b, const trains::VpCosts& k,
                      LimitWorkspace& w);

// Four pairs of trains of one common size n, one pair per lane, eight rows
// in lock-step: out[p] = distance of a[p] and b[p].
void limitFourPairs(const std::span<const double> (&a)[4], const std::span<const double> (&b)[4],
                    const trains::VpCosts& k, LimitWorkspace& w, double (&out)[4]);

}  // namespace pointproto::bench
