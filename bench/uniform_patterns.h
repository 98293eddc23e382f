// Pairs of uniform 2-D patterns for the benchmarks of the pattern distances,
// made once per size and kept for the rest of the run.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace pointproto::bench {

struct Patterns {
  std::vector<double> first, second;  // column-major, n x 2
};

// Two patterns of n points, uniform on a square of side sqrt(n / density)
// (about `density` points per unit of area), drawn from a generator seeded
// with seed + n.
inline const Patterns& uniformPatterns(std::size_t n, std::uint64_t seed, double density) {
  static std::map<std::tuple<std::size_t, std::uint64_t, double>, Patterns> made;
  auto [at, fresh] = made.try_emplace({n, seed, density});
  if (fresh) {
    std::mt19937_64 rng(seed + n);
    std::uniform_real_distribution<double> coord(0.0, std::sqrt(static_cast<double>(n) / density));
    at->second.first.resize(2 * n);
    at->second.second.resize(2 * n);
    for (double& v : at->second.first) v = coord(rng);
    for (double& v : at->second.second) v = coord(rng);
  }
  return at->second;
}

}  // namespace pointproto::bench
