// The pairs of a condensed distance matrix of Poisson spike trains, for the
// benchmarks of the many-pairs kernels: made once and kept for the run.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <vector>

namespace pointproto::bench {

struct TrainPairs {
  std::vector<std::vector<double>> trains;
  std::vector<std::span<const double>> first, second;  // the condensed order of pdist
};

// `count` Poisson trains of rate 20 over 10 s from a generator seeded with
// `seed`, and their pairs (i, j), i < j, in the order of pdist.
inline TrainPairs poissonPairs(int count, unsigned seed) {
  TrainPairs w;
  std::mt19937 rng(seed);
  std::exponential_distribution<double> gap(20.0);
  for (int p = 0; p < count; ++p) {
    std::vector<double> t;
    for (double x = gap(rng); x < 10.0; x += gap(rng)) t.push_back(x);
    w.trains.push_back(std::move(t));
  }
  for (std::size_t i = 0; i < w.trains.size(); ++i)
    for (std::size_t j = i + 1; j < w.trains.size(); ++j) {
      w.first.emplace_back(w.trains[i]);
      w.second.emplace_back(w.trains[j]);
    }
  return w;
}

}  // namespace pointproto::bench
