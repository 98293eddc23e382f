// Plain reference versions of the spike-train routines, kept as the oracle
// for the library's faster paths.
//
// Library pieces still called, and so not judged here: trains::extractTrains
// and trains::candidateList (the trains and the candidate times of the
// prototype builders) and trains::msuDist (the distance msuProto prices with).
#include "trains_reference.h"

#include <algorithm>
#include <cmath>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "trains/msu_dist.h"

namespace pointproto::reference::trains {

using pointproto::trains::msuDist;

// Selection sort out of a copy, so vec can be overwritten from the front while `work` keeps the
// input order. Pass k has placed only k < n entries, so the scan for an unplaced one always ends
// inside the array.
void sortThis(std::span<double> vec) {
  const std::size_t n = vec.size();
  if (n == 0) return;
  WorkVector<double> work(vec.begin(), vec.end());
  WorkVector<std::int32_t> placed(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t choice = 0;
    while (placed[choice]) ++choice;
    // The strict > keeps the earliest of equal values, which makes the order stable: 0.0 ahead of
    // -0.0 stays that way.
    for (std::size_t i = choice + 1; i < n; ++i)
      if (!placed[i] && work[choice] > work[i]) choice = i;
    vec[k] = work[choice];
    placed[choice] = 1;
  }
}

namespace {

enum Move : std::uint8_t { kNone = 0, kDelete = 1, kInsert = 2, kPair = 3 };

}  // namespace

// Edit distance by dynamic programming: d(i, j) is the cheapest way to turn the first i times of
// train1 into the first j of train2, and `moves` remembers the step taken for the walk back.
// match1 and match2 need room for n1 and n2 entries; they receive 0-based partners, or -1.
double vpAlg(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const std::size_t width = n2 + 1;
  const std::size_t cells = checkedProduct(n1 + 1, width);
  WorkVector<double> d(cells);
  WorkVector<std::uint8_t> moves(cells, kNone);
  auto at = [width](std::size_t i, std::size_t j) { return i * width + j; };

  d[0] = 0.0;
  // The borders are running sums, not i * deleteCost, which could round differently.
  for (std::size_t i = 1; i <= n1; ++i) d[at(i, 0)] = d[at(i - 1, 0)] + costs.deleteCost;
  for (std::size_t j = 1; j <= n2; ++j) d[at(0, j)] = d[at(0, j - 1)] + costs.insertCost;

  for (std::size_t i = 1; i <= n1; ++i) {
    for (std::size_t j = 1; j <= n2; ++j) {
      const double a = d[at(i, j - 1)] + costs.insertCost;
      const double b = d[at(i - 1, j)] + costs.deleteCost;
      const double c = std::fabs(train1[i - 1] - train2[j - 1]) * costs.shiftCost + d[at(i - 1, j - 1)];
      const double m = a < b ? a : b;
      // Equal costs choose the delete, and a pair must be strictly cheaper than both. With times
      // 1.0 and 1.5 and insert and delete costs of 1, a shiftCost of 2 gives c = 1 < 2 and a pair;
      // a shiftCost of 4 gives c = 2, a tie, and both stay unmatched.
      const std::uint8_t code = b > a ? kInsert : kDelete;
      if (m > c) {
        d[at(i, j)] = c;
        moves[at(i, j)] = kPair;
      } else {
        d[at(i, j)] = m;
        moves[at(i, j)] = code;
      }
    }
  }
  const double dist = d[at(n1, n2)];

  std::fill(match1.begin(), match1.end(), -1);
  std::fill(match2.begin(), match2.end(), -1);
  std::size_t i = n1, j = n2;
  // Border cells hold no move, so the walk stops on reaching one; times still left in either train
  // keep their -1.
  while (i > 0 && j > 0) {
    switch (moves[at(i, j)]) {
      case kPair:
        match1[i - 1] = static_cast<std::int32_t>(j - 1);
        match2[j - 1] = static_cast<std::int32_t>(i - 1);
        --i;
        --j;
        break;
      case kInsert: --j; break;
      default: --i; break;
    }
  }
  return dist;
}

namespace {

// The greedy search shared by both builders; `distance(prototype, train)`
// prices one sorted candidate prototype against one non-empty sorted train.
template <class Distance>
ProtoResult greedyProto(const LabelledCollection& c, const ProtoSettings& s, std::span<double> proto,
                        Distance&& distance) {
  const std::size_t nPatterns = c.nPatterns;
  // Extraction and the candidate list are no part of the faster search: the
  // library's own serve both.
  const pointproto::trains::SortedTrains trains = pointproto::trains::extractTrains(c);

  // The objective of an empty prototype: every train time is inserted, weighted by pattern. The
  // first round has to beat it.
  double f = 0.0;
  for (std::size_t p = 0; p < nPatterns; ++p)
    f += (static_cast<double>(trains.train(p).size()) * s.insertCost) * c.patternWeights[p];

  ProtoResult result;
  const WorkVector<double> candidates = pointproto::trains::candidateList(c.points, s.candGap);
  const std::size_t capacity = proto.size();
  WorkVector<double> candidateProto;
  while (result.nProto < s.maxProto && static_cast<std::size_t>(result.nProto) < capacity) {
    const auto m = static_cast<std::size_t>(result.nProto);
    double o = static_cast<double>(c.points.size()) * (s.insertCost + s.deleteCost);
    bool found = false;
    double best = 0.0;
    candidateProto.resize(m + 1);
    for (double candidate : candidates) {
      // Rebuilt for each candidate because sortThis reorders the buffer; proto itself stays in the
      // order the times were chosen.
      std::copy(proto.begin(), proto.begin() + static_cast<std::ptrdiff_t>(m), candidateProto.begin());
      candidateProto[m] = candidate;
      sortThis(candidateProto);
      double sum = 0.0;
      for (std::size_t p = 0; p < nPatterns; ++p) {
        const std::span<const double> train = trains.train(p);
        // An empty train leaves all m + 1 prototype times to delete, so `distance` never sees one.
        const double d = train.empty() ? static_cast<double>(m + 1) * s.deleteCost
                                       : distance(std::span<const double>(candidateProto), train);
        sum += d * c.patternWeights[p];
      }
      // A later candidate must win by more than the tolerance, so the candidates' order matters:
      // with tolerance 0.5 and sums 10, 9.8, 9.4, the second is passed over and the third replaces
      // the first.
      if (sum < o - s.tolerance) {
        found = true;
        best = candidate;
        o = sum;
      }
    }
    // Without a gain above the tolerance the search ends, and proto from index m on is left
    // untouched.
    if (!(found && o < f - s.tolerance)) break;
    proto[m] = best;
    ++result.nProto;
    f = o;
  }
  result.objective = f;
  return result;
}

}  // namespace

ProtoResult vpProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto) {
  const VpCosts costs{settings.shiftCost, settings.insertCost, settings.deleteCost};
  // Scratch reused across calls; only the distance is used, not the matches.
  WorkVector<std::int32_t> match1, match2;
  return greedyProto(collection, settings, proto,
                     [&](std::span<const double> prototype, std::span<const double> train) {
                       // The prototype goes in as train1, so its surplus times cost deleteCost and
                       // the train's cost insertCost, in line with greedyProto's own pricing of
                       // empty prototypes and empty trains.
                       match1.resize(prototype.size());
                       match2.resize(train.size());
                       return reference::trains::vpAlg(prototype, train, costs, match1, match2);
                     });
}

ProtoResult msuProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto) {
  return greedyProto(collection, settings, proto,
                     [&](std::span<const double> prototype, std::span<const double> train) {
                       // deleteCost is not passed on here; it counts only for empty trains and in
                       // the starting bound of each round.
                       return msuDist(prototype, train, settings.insertCost, settings.shiftCost);
                     });
}

}  // namespace pointproto::reference::trains
