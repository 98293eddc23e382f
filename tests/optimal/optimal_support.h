// Oracles for the optimal matching: every matching enumerated, a dense
// assignment solver on the augmented matrix, and the certificate check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "distance/point_cost.h"
#include "distance/stdist_support.h"
#include "optimal/optimal.h"

namespace pointproto::testing {

struct Problem {
  Pattern first, second;
  Model model;
  double insertCost = 1.0, deleteCost = 1.0;

  std::string describe() const {
    std::ostringstream s;
    s << "n1 " << first.n << " n2 " << second.n << " dims " << model.weights.size() << " power " << model.power
      << " insert " << insertCost << " delete " << deleteCost << " weights";
    for (double w : model.weights) s << ' ' << w;
    s << " kinds";
    for (int k : model.kinds) s << ' ' << k;
    return s.str();
  }
};

// Full row-major n1 x n2 table of point-pair costs.
inline std::vector<double> denseCosts(const Problem& p) {
  std::vector<double> cost(p.first.n * p.second.n);
  const auto view = p.model.view();
  for (std::size_t i = 0; i < p.first.n; ++i)
    for (std::size_t j = 0; j < p.second.n; ++j)
      cost[i * p.second.n + j] = distance::pointCost(&p.first.coords[i], p.first.n, &p.second.coords[j], p.second.n,
                                                     view);
  return cost;
}

// One category per point of each pattern and the cost of a pair of
// different categories.
struct Labels {
  std::vector<std::int32_t> first, second;
  double labelCost = 0.0;
  optimal::Categories view() const { return {first, second, labelCost}; }
};

// The cost table with the category term added where the categories differ.
inline std::vector<double> labelledCosts(const Problem& p, const Labels& l) {
  std::vector<double> cost = denseCosts(p);
  for (std::size_t i = 0; i < p.first.n; ++i)
    for (std::size_t j = 0; j < p.second.n; ++j)
      if (l.first[i] != l.second[j]) cost[i * p.second.n + j] += l.labelCost;
  return cost;
}

inline optimal::OptimalMatching solve(const Problem& p, const Labels* labels = nullptr,
                                      optimal::Method method = optimal::Method::automatic) {
  return optimal::optimalMatchingBy(method, p.first.coords, p.first.n, p.second.coords, p.second.n, p.model.view(),
                                    p.insertCost, p.deleteCost, labels ? labels->view() : optimal::Categories{});
}

// Both solvers, each forced.
inline constexpr optimal::Method kSolvers[] = {optimal::Method::sparse, optimal::Method::dense};
inline const char* nameOf(optimal::Method m) { return m == optimal::Method::dense ? "dense" : "sparse"; }

// Distance of a matching, as the plain formula: matched costs, then the
// unmatched points.
inline double formulaDistance(const Problem& p, const std::vector<double>& cost, std::span<const std::int32_t> match1) {
  double sum = 0.0;
  std::size_t m = 0;
  for (std::size_t i = 0; i < p.first.n; ++i)
    if (match1[i] != -1) {
      sum += cost[i * p.second.n + static_cast<std::size_t>(match1[i])];
      ++m;
    }
  return sum + static_cast<double>(p.first.n - m) * p.deleteCost + static_cast<double>(p.second.n - m) * p.insertCost;
}

// Binary128: 113 bits, room for the pair costs next to an unmatched cost
// up to 2^60 times larger, so that the oracles below can tell matchings
// apart that a double at the scale of insertCost + deleteCost cannot.
using Wide = __float128;

// The least distance over every matching, by enumeration (row by row: leave
// it unmatched or give it any free column); a pair of infinite cost is never
// made. Sums in Real.
template <class Real>
Real bruteForceDistanceIn(const Problem& p, const std::vector<double>& cost) {
  const std::size_t n1 = p.first.n, n2 = p.second.n;
  std::vector<bool> used(n2, false);
  bool any = false;
  Real best = 0;
  auto go = [&](auto&& self, std::size_t i, Real sum, std::size_t m) -> void {
    if (i == n1) {
      const Real total = sum + static_cast<Real>(n1 - m) * static_cast<Real>(p.deleteCost) +
                         static_cast<Real>(n2 - m) * static_cast<Real>(p.insertCost);
      if (!any || total < best) best = total;
      any = true;
      return;
    }
    self(self, i + 1, sum, m);
    for (std::size_t j = 0; j < n2; ++j)
      if (!used[j] && std::isfinite(cost[i * n2 + j])) {
        used[j] = true;
        self(self, i + 1, sum + static_cast<Real>(cost[i * n2 + j]), m + 1);
        used[j] = false;
      }
  };
  go(go, 0, Real(0), 0);
  return best;
}

inline double bruteForceDistance(const Problem& p, const std::vector<double>& cost) {
  return bruteForceDistanceIn<double>(p, cost);
}

// Dense Hungarian method (shortest augmenting paths with potentials, O(N^3))
// on the (n1 + n2) x (n1 + n2) augmented matrix
//   [ cost           deleteCost on the diagonal ]
//   [ insertCost on the diagonal       0        ]
// with `far` (a value above any total) off the diagonals and for pairs of
// infinite cost. Returns the least total, summed in Real.
template <class Real>
Real denseAssignmentIn(const Problem& p, const std::vector<double>& cost, Real far) {
  const std::size_t n1 = p.first.n, n2 = p.second.n, n = n1 + n2;
  auto a = [&](std::size_t i, std::size_t j) -> Real {
    if (i < n1 && j < n2) return std::isfinite(cost[i * n2 + j]) ? static_cast<Real>(cost[i * n2 + j]) : far;
    if (i < n1) return j - n2 == i ? static_cast<Real>(p.deleteCost) : far;
    if (j < n2) return i - n1 == j ? static_cast<Real>(p.insertCost) : far;
    return Real(0);
  };
  // 1-based, column 0 is the virtual start.
  std::vector<Real> u(n + 1, Real(0)), v(n + 1, Real(0));
  std::vector<std::size_t> owner(n + 1, 0), way(n + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) {
    owner[0] = i;
    std::size_t j0 = 0;
    std::vector<Real> minv(n + 1, far * 4);
    std::vector<bool> used(n + 1, false);
    do {
      used[j0] = true;
      const std::size_t i0 = owner[j0];
      Real delta = far * 4;
      std::size_t j1 = 0;
      for (std::size_t j = 1; j <= n; ++j)
        if (!used[j]) {
          const Real cur = a(i0 - 1, j - 1) - u[i0] - v[j];
          if (cur < minv[j]) {
            minv[j] = cur;
            way[j] = j0;
          }
          if (minv[j] < delta) {
            delta = minv[j];
            j1 = j;
          }
        }
      for (std::size_t j = 0; j <= n; ++j)
        if (used[j]) {
          u[owner[j]] += delta;
          v[j] -= delta;
        } else {
          minv[j] -= delta;
        }
      j0 = j1;
    } while (owner[j0] != 0);
    do {
      const std::size_t j1 = way[j0];
      owner[j0] = owner[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  Real total = 0;
  for (std::size_t j = 1; j <= n; ++j) total += a(owner[j] - 1, j - 1);
  return total;
}

inline double denseAssignment(const Problem& p, const std::vector<double>& cost) {
  return denseAssignmentIn<double>(p, cost, std::numeric_limits<double>::infinity());
}

// A total above every matching's distance, for the off-diagonal entries.
inline Wide wideFar(const Problem& p, const std::vector<double>& cost) {
  Wide far = 1;
  for (double c : cost)
    if (std::isfinite(c)) far += static_cast<Wide>(c);
  far += static_cast<Wide>(p.first.n) * static_cast<Wide>(p.deleteCost) +
         static_cast<Wide>(p.second.n) * static_cast<Wide>(p.insertCost);
  return far * 4;
}

// The distance of a matching summed in Wide.
inline Wide wideDistance(const Problem& p, const std::vector<double>& cost, std::span<const std::int32_t> match1) {
  Wide sum = 0;
  std::size_t m = 0;
  for (std::size_t i = 0; i < p.first.n; ++i)
    if (match1[i] != -1) {
      sum += static_cast<Wide>(cost[i * p.second.n + static_cast<std::size_t>(match1[i])]);
      ++m;
    }
  return sum + static_cast<Wide>(p.first.n - m) * static_cast<Wide>(p.deleteCost) +
         static_cast<Wide>(p.second.n - m) * static_cast<Wide>(p.insertCost);
}

// How far the matching's distance lies above `least` (both in Wide), as a
// share of its pair costs: the rounding the solver may make is of that
// size, whatever the unmatched costs.
inline double excessOverPairCosts(const Problem& p, const std::vector<double>& cost,
                                  std::span<const std::int32_t> match1, Wide least) {
  Wide pairs = 0;
  for (std::size_t i = 0; i < p.first.n; ++i)
    if (match1[i] != -1) pairs += static_cast<Wide>(cost[i * p.second.n + static_cast<std::size_t>(match1[i])]);
  const Wide excess = wideDistance(p, cost, match1) - least;
  return static_cast<double>(excess / (pairs > 1 ? pairs : Wide(1)));
}

inline bool nearlyEqual(double a, double b, double relative) {
  return std::fabs(a - b) <= relative * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The matching is consistent, makes only pairs stdist would make, reports
// the direct sum of its costs as its distance, and its duals prove it optimal: with
// gains w_ij = T - cost_ij (T = insertCost + deleteCost), duals y, z >= 0,
// y_i + z_j >= w_ij on every pair, equality on matched pairs, and zero duals
// on unmatched points. Then sum(y) + sum(z) = matched gain bounds the gain
// of every matching.
inline void expectCertified(const Problem& p, const std::vector<double>& cost, const optimal::OptimalMatching& r) {
  const std::size_t n1 = p.first.n, n2 = p.second.n;
  const double t = p.insertCost + p.deleteCost;
  const double tol = 1e-9 * std::max(1.0, std::fabs(t));
  ASSERT_EQ(r.match1.size(), n1);
  ASSERT_EQ(r.match2.size(), n2);
  // The dense solver gives no duals: only the matching and its sum are checked.
  const bool duals = !(r.rowDual.empty() && r.colDual.empty() && n1 + n2 > 0);
  if (duals) {
    ASSERT_EQ(r.rowDual.size(), n1);
    ASSERT_EQ(r.colDual.size(), n2);
  }
  for (std::size_t i = 0; i < n1; ++i) {
    const std::int32_t j = r.match1[i];
    if (j == -1) {
      if (duals) {
        EXPECT_NEAR(r.rowDual[i], 0.0, tol) << "unmatched row " << i;
      }
      continue;
    }
    ASSERT_TRUE(j >= 0 && static_cast<std::size_t>(j) < n2);
    ASSERT_EQ(r.match2[static_cast<std::size_t>(j)], static_cast<std::int32_t>(i));
    const double c = cost[i * n2 + static_cast<std::size_t>(j)];
    EXPECT_GT(t, c) << "pair " << i << "," << j << " costs at least insertCost + deleteCost";
    if (duals) {
      EXPECT_NEAR(r.rowDual[i] + r.colDual[static_cast<std::size_t>(j)], t - c, tol) << "matched " << i;
    }
  }
  for (std::size_t j = 0; j < n2; ++j) {
    const std::int32_t i = r.match2[j];
    if (i == -1) {
      if (duals) {
        EXPECT_NEAR(r.colDual[j], 0.0, tol) << "unmatched column " << j;
      }
    } else {
      ASSERT_EQ(r.match1[static_cast<std::size_t>(i)], static_cast<std::int32_t>(j));
    }
  }
  if (duals) {
    for (std::size_t i = 0; i < n1; ++i) EXPECT_GE(r.rowDual[i], -tol) << "row " << i;
    for (std::size_t j = 0; j < n2; ++j) EXPECT_GE(r.colDual[j], -tol) << "column " << j;
    std::size_t violations = 0;
    for (std::size_t i = 0; i < n1; ++i)
      for (std::size_t j = 0; j < n2; ++j)
        if (r.rowDual[i] + r.colDual[j] < t - cost[i * n2 + j] - tol && violations++ < 5)
          ADD_FAILURE() << "dual infeasible at " << i << "," << j;
  }

  // The distance: the direct sum of the matching (pair costs by row, then
  // the unmatched points of the first pattern, then of the second).
  double pairs = 0.0;
  std::size_t m = 0;
  for (std::size_t i = 0; i < n1; ++i)
    if (r.match1[i] != -1) {
      pairs += cost[i * n2 + static_cast<std::size_t>(r.match1[i])];
      ++m;
    }
  double dist = pairs;
  if (n1 > m) dist += static_cast<double>(n1 - m) * p.deleteCost;
  if (n2 > m) dist += static_cast<double>(n2 - m) * p.insertCost;
  EXPECT_EQ(r.dist, dist);
}

}  // namespace pointproto::testing
