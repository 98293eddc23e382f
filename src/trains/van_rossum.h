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
// Observation windows: a pair observed up to a time T (the earlier end of
// the two windows) is compared on (-inf, T]. Every time is at most T (a
// time at T or after adds nothing there), and after T the difference
// decays as E exp(-(t - T) / tau), E = sum over the times before T of
// s_i exp(-(T - t_i) / tau), so the integral beyond T is E^2 / 2 and
//   D_T^2 = D^2(times before T) - E^2 / 2,
// E the running sum of the pass decayed from its last time to T. T = +inf
// is the distance above, bit for bit; tau = +inf with a finite T gives 0
// (a bounded step difference over a finite span, scaled by 1 / tau);
// tau = 0 gives E = 0, the count rule above on the times before T.
//
// Multi-unit trains (units recorded together): unit a of the first train
// against unit a of the second, with a mixing parameter c between units in
// [0, 1] (each unit a unit vector, units at cosine c from each other):
//   D^2 = (1 - c) * sum over a of D_a^2 + c * D^2(all units pooled),
// so c = 0 is the labelled-line distance (the units apart) and c = 1 the
// summed-population distance (one train of all spikes). Linear in the
// number of times after sorting. A window end T applies to every unit and
// to the pooled trains alike.
#pragma once

#include <limits>
#include <span>

namespace pointproto::trains {

// Both trains sorted ascending, tau >= 0 (or +inf), no NaN. Throws nothing.
double vanRossumSquared(std::span<const double> x, std::span<const double> y, double tau) noexcept;
double vanRossumDistance(std::span<const double> x, std::span<const double> y, double tau) noexcept;

// The same on (-inf, timeStop]: times at timeStop or after are ignored.
// timeStop not NaN (+inf: the functions above, the same bits; -inf: 0).
double vanRossumSquared(std::span<const double> x, std::span<const double> y, double tau, double timeStop) noexcept;
double vanRossumDistance(std::span<const double> x, std::span<const double> y, double tau, double timeStop) noexcept;

// x[a] and y[a]: the sorted times of unit a in each train (a unit may be
// empty; a unit missing on one side counts as empty there). mixing in
// [0, 1]. Throws std::bad_alloc (the pooled trains).
double vanRossumMultiUnitDistance(std::span<const std::span<const double>> x,
                                  std::span<const std::span<const double>> y, double tau, double mixing,
                                  double timeStop = std::numeric_limits<double>::infinity());

}  // namespace pointproto::trains
