#include "trains/van_rossum.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/work_vector.h"

namespace pointproto::trains {
namespace {

// exp(-d / tau) for a gap d >= 0, with the limits of tau = 0 and tau = +inf:
// a gap of 0 decays by 1 at every tau (0 / 0 would be NaN).
inline double decay(double d, double tau) { return d == 0.0 ? 1.0 : std::exp(-d / tau); }

inline double clampSquared(double d2) { return d2 < 0.0 ? 0.0 : d2; }

// The pass over the merged times of two sorted trains.
struct Pass {
  double cross = 0.0;    // sum over i of s_i L_i
  double running = 0.0;  // the signed sum of exp(-(last - t_j) / tau) over every time t_j
  double last = 0.0;     // the last time (when there is one)
};

Pass pass(std::span<const double> x, std::span<const double> y, double tau) noexcept {
  // One pass over the merged times with the weights s = +1 (x) and -1 (y):
  // D^2 = 1/2 sum over i, j of s_i s_j exp(-|t_i - t_j| / tau)
  //     = (n1 + n2) / 2 + sum over i of s_i L_i,
  // L_i = sum over earlier j of s_j exp(-(t_i - t_j) / tau), kept as a
  // running sum decayed from one time to the next. Equal times may come in
  // either order (their decay is 1).
  Pass p;
  bool started = false;
  std::size_t i = 0, j = 0;
  while (i < x.size() || j < y.size()) {
    const bool takeY = j < y.size() && (i == x.size() || y[j] <= x[i]);
    const double t = takeY ? y[j++] : x[i++];
    if (started) p.running *= decay(t - p.last, tau);
    started = true;
    p.last = t;
    if (takeY) {
      p.cross -= p.running;
      p.running -= 1.0;
    } else {
      p.cross += p.running;
      p.running += 1.0;
    }
  }
  return p;
}

// The times of a sorted train before `end`.
std::span<const double> before(std::span<const double> t, double end) noexcept {
  return t.first(static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), end) - t.begin()));
}

}  // namespace

double vanRossumSquared(std::span<const double> x, std::span<const double> y, double tau) noexcept {
  const Pass p = pass(x, y, tau);
  return clampSquared(0.5 * static_cast<double>(x.size() + y.size()) + p.cross);
}

double vanRossumSquared(std::span<const double> x, std::span<const double> y, double tau, double timeStop) noexcept {
  if (timeStop == std::numeric_limits<double>::infinity()) return vanRossumSquared(x, y, tau);
  // At tau = +inf the filtered trains are step counts: their squared
  // difference is bounded, nonzero only from the first time to T, so its
  // integral scaled by 1 / tau is 0 (the formula would give 0 as well).
  if (tau == std::numeric_limits<double>::infinity()) return 0.0;
  const std::span<const double> a = before(x, timeStop), b = before(y, timeStop);
  if (a.empty() && b.empty()) return 0.0;
  const Pass p = pass(a, b, tau);
  // Every time is before the end, so the gap is > 0: no 0 / 0 at tau = 0.
  const double e = p.running * std::exp(-(timeStop - p.last) / tau);
  return clampSquared(0.5 * static_cast<double>(a.size() + b.size()) + p.cross - 0.5 * (e * e));
}

double vanRossumDistance(std::span<const double> x, std::span<const double> y, double tau, double timeStop) noexcept {
  return std::sqrt(vanRossumSquared(x, y, tau, timeStop));
}

double vanRossumDistance(std::span<const double> x, std::span<const double> y, double tau) noexcept {
  return std::sqrt(vanRossumSquared(x, y, tau));
}

double vanRossumMultiUnitDistance(std::span<const std::span<const double>> x,
                                  std::span<const std::span<const double>> y, double tau, double mixing,
                                  double timeStop) {
  // A unit missing on one side has no times there.
  const std::size_t units = std::max(x.size(), y.size());
  auto unit = [](std::span<const std::span<const double>> trains, std::size_t a) {
    return a < trains.size() ? trains[a] : std::span<const double>();
  };
  double apart = 0.0, pooled = 0.0;
  if (mixing != 1.0)
    for (std::size_t a = 0; a < units; ++a) apart += vanRossumSquared(unit(x, a), unit(y, a), tau, timeStop);
  if (mixing != 0.0) {
    auto pool = [](std::span<const std::span<const double>> trains) {
      std::size_t total = 0;
      for (const auto& t : trains) total += t.size();
      WorkVector<double> all;
      all.reserve(total);
      for (const auto& t : trains) all.insert(all.end(), t.begin(), t.end());
      std::sort(all.begin(), all.end());
      return all;
    };
    const WorkVector<double> px = pool(x), py = pool(y);
    pooled = vanRossumSquared(px, py, tau, timeStop);
  }
  const double d2 = mixing == 0.0 ? apart : mixing == 1.0 ? pooled : (1.0 - mixing) * apart + mixing * pooled;
  return std::sqrt(clampSquared(d2));
}

}  // namespace pointproto::trains
