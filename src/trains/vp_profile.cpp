#include "trains/vp_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/boundary.h"

namespace pointproto::trains {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// least[k] = S_k for k = 0 .. min(n1, n2): row i of the table holds, for
// every j and k <= min(i, j), the least total difference of an alignment of
// the first i and j times with k pairs (+inf where k pairs cannot be had).
WorkVector<double> leastShifts(std::span<const double> t1, std::span<const double> t2) {
  const std::size_t n1 = t1.size(), n2 = t2.size();
  const std::size_t most = std::min(n1, n2);
  const std::size_t width = most + 1;
  WorkVector<double> rows(checkedProduct(checkedProduct(2, n2 + 1), width), kInf);
  double* prev = rows.data();
  double* cur = prev + (n2 + 1) * width;
  for (std::size_t j = 0; j <= n2; ++j) prev[j * width] = 0.0;  // no pair: no difference
  for (std::size_t i = 1; i <= n1; ++i) {
    const double x = t1[i - 1];
    cur[0] = 0.0;
    std::fill(cur + 1, cur + width, kInf);
    const std::size_t top = std::min(i, most);
    for (std::size_t j = 1; j <= n2; ++j) {
      double* here = cur + j * width;
      const double* left = here - width;
      const double* up = prev + j * width;
      const double* diagonal = up - width;
      const double shift = std::fabs(x - t2[j - 1]);
      const std::size_t kk = std::min(top, j);
      here[0] = 0.0;
      for (std::size_t k = 1; k <= kk; ++k) here[k] = std::min(std::min(left[k], up[k]), diagonal[k - 1] + shift);
      for (std::size_t k = kk + 1; k <= top; ++k) here[k] = kInf;
    }
    std::swap(prev, cur);
  }
  return WorkVector<double>(prev + n2 * width, prev + n2 * width + width);
}

}  // namespace

WorkVector<VpProfilePiece> vpDistanceProfile(std::span<const double> train1, std::span<const double> train2,
                                             double insertCost, double deleteCost) {
  const WorkVector<double> least = leastShifts(train1, train2);
  const auto n1 = static_cast<double>(train1.size()), n2 = static_cast<double>(train2.size());
  // The lower envelope over q >= 0 of the lines k = K, K - 1, ..., 0
  // (slopes S_k falling, intercepts U_k rising): a line enters at the q
  // where it drops below the last line kept, and pushes out every kept line
  // it is below before that line's own start.
  WorkVector<VpProfilePiece> hull;
  hull.reserve(least.size());
  for (std::size_t k = least.size(); k-- > 0;) {
    const double s = least[k];
    if (!(s < kInf)) continue;
    const auto kd = static_cast<double>(k);
    const double u = (n2 - kd) * insertCost + (n1 - kd) * deleteCost;
    double from = 0.0;
    bool kept = true;
    while (!hull.empty()) {
      const VpProfilePiece& back = hull.back();
      if (s >= back.slope && u >= back.intercept) {  // never below the last line
        kept = false;
        break;
      }
      from = s < back.slope ? (u - back.intercept) / (back.slope - s) : 0.0;
      if (from <= back.from) {
        hull.pop_back();  // below `back` wherever `back` was the least
        from = 0.0;
        continue;
      }
      break;
    }
    if (kept) hull.push_back({from, s, u, static_cast<std::int64_t>(k)});
  }
  return hull;
}

double vpProfileAt(std::span<const VpProfilePiece> profile, double q) noexcept {
  if (profile.empty()) return 0.0;
  const auto piece = std::upper_bound(profile.begin() + 1, profile.end(), q,
                                      [](double v, const VpProfilePiece& p) { return v < p.from; }) -
                     1;
  if (q == kInf) return piece->intercept;  // slope 0 there: inf * 0 is not the limit
  return piece->slope * q + piece->intercept;
}

}  // namespace pointproto::trains
