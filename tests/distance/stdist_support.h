// Small helpers for calling the distance core on vectors.
#pragma once

#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "distance/stdist.h"
#include "distance_reference.h"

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

inline Result runStdist(const Pattern& a, const Pattern& b, const Model& m, const distance::MatchSettings& s) {
  Result r;
  r.match1.assign(a.n, 99);
  r.match2.assign(b.n, 99);
  r.dist = distance::stdist(a.coords, a.n, b.coords, b.n, m.view(), s, r.match1, r.match2);
  return r;
}

// One random stdist input of the differential tests, printed in full when
// a comparison fails.
struct Instance {
  Pattern a, b;
  Model model;
  distance::MatchSettings settings;

  std::string describe() const {
    std::ostringstream out;
    out.precision(17);
    out << "n1 " << a.n << " n2 " << b.n << " nDims " << model.weights.size() << " power " << model.power
        << " weights/kinds";
    for (std::size_t k = 0; k < model.weights.size(); ++k) out << ' ' << model.weights[k] << '/' << model.kinds[k];
    out << " ins " << settings.insertCost << " del " << settings.deleteCost << " tol " << settings.tolerance
        << " depth " << settings.searchDepth << " greedy " << settings.greedyOnly << "\n first:";
    for (double v : a.coords) out << ' ' << v;
    out << "\n second:";
    for (double v : b.coords) out << ' ' << v;
    return out.str();
  }
};

inline bool sameBits(double x, double y) { return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y); }

// The plain reference on an instance, its matchings starting at 99 as in
// runStdist.
inline Result plainStdist(const Instance& c) {
  Result r;
  r.match1.assign(c.a.n, 99);
  r.match2.assign(c.b.n, 99);
  r.dist = reference::distance::stdist(c.a.coords, c.a.n, c.b.coords, c.b.n, c.model.view(), c.settings, r.match1,
                                       r.match2);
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
