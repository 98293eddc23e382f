// The van Rossum distance between spike trains: each train is filtered by
// a causal exponential kernel exp(-t / tau) and the distance is the L2 norm
// of the difference, scaled by 1 / tau:
//
//   D^2 = (1 / tau) * integral (f(t) - g(t))^2 dt
//       = (K(x, x) + K(y, y) - 2 K(x, y)) / 2,
//   K(x, y) = sum over i, j of exp(-|x_i - y_j| / tau).
//
// D^2 is summed in one pass over the merged, sorted times with weights +1
// (first train) and -1 (second): D^2 = (n1 + n2) / 2 + sum over i of s_i L_i,
// where L_i, the signed sum of exp(-(t_i - t_j) / tau) over the earlier
// times t_j, is a running sum decayed by exp(-(t' - t) / tau) from one time
// t to the next t'. The cost is linear in n1 + n2 (one exp per time); the
// decays only shrink, so nothing overflows, whatever the span of the times.
//
// Limits: tau = 0 counts only coincident times (exp(-0 / 0) is read as 1,
// exp(-d / 0) as 0 for d > 0), so D^2 = (the number of times without a
// coincident partner) / 2; tau = +inf gives D^2 = (n1 - n2)^2 / 2.
//
// Cancellation: the signed running sum cancels where the trains are close,
// at the scale of the times within a few tau, not at that of the sums
// K(x, x), K(y, y) and K(x, y) over all pairs; the computed D^2 is within a
// few (n1 + n2) * eps * Lmax of the exact one (eps = 2^-53, Lmax the largest
// |L_i|, at most about 1 + rate * tau and about 1 for close trains). D^2 may
// still come out a little below 0 and is then clamped to 0 before the
// square root, so D is never NaN; D carries no correct digit below about
// sqrt((n1 + n2) * eps * Lmax) (about 1.5e-7 for trains of 100 times at
// Lmax = 1), and D(x, x) = 0 exactly (every pair of equal times cancels).
//
// Multi-unit trains (units recorded together): unit a of the first train
// against unit a of the second, with a mixing parameter c between units in
// [0, 1] (each unit a unit vector, units at cosine c from each other):
//   D^2 = (1 - c) * sum over a of D_a^2 + c * D^2(all units pooled),
// so c = 0 is the labelled-line distance (the units apart) and c = 1 the
// summed-population distance (one train of all spikes). Linear in the
// number of times after sorting.
#pragma once

#include <span>

namespace pointproto::trains {

// Both trains sorted ascending, tau >= 0 (or +inf), no NaN. Throws nothing.
double vanRossumSquared(std::span<const double> x, std::span<const double> y, double tau) noexcept;
double vanRossumDistance(std::span<const double> x, std::span<const double> y, double tau) noexcept;

// x[a] and y[a]: the sorted times of unit a in each train (a unit may be
// empty; a unit missing on one side counts as empty there). mixing in
// [0, 1]. Throws std::bad_alloc (the pooled trains).
double vanRossumMultiUnitDistance(std::span<const std::span<const double>> x,
                                  std::span<const std::span<const double>> y, double tau, double mixing);

}  // namespace pointproto::trains
