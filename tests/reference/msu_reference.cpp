// The plain exhaustive form of the nearest-neighbour distance.
//
// Library pieces still called, and so not judged here: trains::msuClassify
// (the nearest neighbours and the status of every time) and
// trains::ppdist093004 for trains of fewer than two times.
#include "msu_reference.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "trains/msu_dist.h"

namespace pointproto::reference::trains {

using pointproto::trains::kMatched;
using pointproto::trains::kMsuCap;
using pointproto::trains::kUndecided;

double ppdist093004(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                    double unmatchedCost) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  // Trains of fewer than two times have no search; the library's own
  // small-train rules are the reference for them.
  if (n1 < 2 || n2 < 2) return pointproto::trains::ppdist093004(train1, train2, shiftCost, unmatchedCost);

  const auto c = pointproto::trains::msuClassify(train1, train2, shiftCost, unmatchedCost);
  std::vector<std::size_t> undecided1, undecided2;
  for (std::size_t i = 0; i < n1; ++i)
    if (c.status[i] == kUndecided) undecided1.push_back(i);
  for (std::size_t j = 0; j < n2; ++j)
    if (c.status[n1 + j] == kUndecided) undecided2.push_back(j);

  double best = kMsuCap;
  std::vector<char> in1(n1), in2(n2);
  for (std::uint64_t subset1 = 0; subset1 < (std::uint64_t{1} << undecided1.size()); ++subset1) {
    for (std::uint64_t subset2 = 0; subset2 < (std::uint64_t{1} << undecided2.size()); ++subset2) {
      const int k = __builtin_popcountll(subset1);
      if (k != __builtin_popcountll(subset2)) continue;
      for (std::size_t i = 0; i < n1; ++i) in1[i] = c.status[i] == kMatched;
      for (std::size_t j = 0; j < n2; ++j) in2[j] = c.status[n1 + j] == kMatched;
      for (std::size_t b = 0; b < undecided1.size(); ++b)
        if (subset1 >> b & 1) in1[undecided1[b]] = 1;
      for (std::size_t b = 0; b < undecided2.size(); ++b)
        if (subset2 >> b & 1) in2[undecided2[b]] = 1;
      double sum = 0.0;
      std::size_t j = 0;
      for (std::size_t i = 0; i < n1; ++i) {
        if (!in1[i]) continue;
        while (!in2[j]) ++j;
        sum = sum + std::fabs(train1[i] - train2[j]) * shiftCost;
        ++j;
      }
      const std::size_t pairs = c.mutualPairs + static_cast<std::size_t>(k);
      const double cost = static_cast<double>(n1 + n2 - 2 * pairs) * unmatchedCost + sum;
      if (cost < best) best = cost;
    }
  }
  return best;
}

}  // namespace pointproto::reference::trains
