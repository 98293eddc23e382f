// Small helpers for calling the distance core on vectors.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "distance/stdist.h"

namespace pointproto::testing {

struct Pattern {
  std::size_t n = 0;
  std::vector<double> coords;  // column-major, n x nDims
};

struct Model {
  std::vector<double> weights;
  std::vector<std::int32_t> kinds;
  double power = 1.0;
  distance::CostModel view() const { return {weights, kinds, power}; }
};

struct Result {
  std::vector<std::int32_t> match1, match2;
  double dist = 0.0;
};

inline Result runStdist(const Pattern& a, const Pattern& b, const Model& m,
                        const distance::MatchSettings& s) {
  Result r;
  r.match1.assign(a.n, 99);
  r.match2.assign(b.n, 99);
  r.dist = distance::stdist(a.coords, a.n, b.coords, b.n, m.view(), s, r.match1, r.match2);
  return r;
}

// One-coordinate Euclidean model, weight 1, power 1.
inline Model lineModel() { return {{1.0}, {1}, 1.0}; }

inline Pattern line(std::vector<double> xs) { return {xs.size(), xs}; }

// Small integer coordinates, so that equal costs are common.
inline Pattern randomPattern(std::mt19937& rng, std::size_t n, std::size_t nDims, int range) {
  std::uniform_int_distribution<int> coord(0, range);
  Pattern p{n, std::vector<double>(n * nDims)};
  for (double& v : p.coords) v = coord(rng);
  return p;
}

}  // namespace pointproto::testing
