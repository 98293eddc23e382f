#include "marginal/lattice.h"

#include <cmath>

#include "common/boundary.h"
#include "common/work_vector.h"

namespace pointproto::marginal {

std::size_t sample(std::span<const double> values, double lower, double upper, std::span<std::int32_t> chosen,
                   std::size_t nChosen, std::int64_t nToChoose) {
  auto inside = [&](double v) { return lower < v && v < upper; };
  if (nChosen == 0) {
    if (chosen.empty()) return 0;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (inside(values[i])) {
        chosen[0] = static_cast<std::int32_t>(i);
        nChosen = 1;
        break;
      }
    if (nChosen == 0) return 0;
  }
  while (static_cast<std::int64_t>(nChosen) < nToChoose && nChosen < chosen.size()) {
    double bestDistance = 0.0;
    std::size_t pick = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!inside(values[i])) continue;
      bool taken = false;
      for (std::size_t c = 0; c < nChosen && !taken; ++c) taken = chosen[c] == static_cast<std::int32_t>(i);
      if (taken) continue;
      // Distance to the nearest chosen value (those outside the interval too).
      double nearest = std::fabs(values[i] - values[static_cast<std::size_t>(chosen[0])]);
      for (std::size_t c = 1; c < nChosen; ++c) {
        const double d = std::fabs(values[i] - values[static_cast<std::size_t>(chosen[c])]);
        if (d < nearest) nearest = d;
      }
      if (nearest > bestDistance) {
        bestDistance = nearest;
        pick = i;
      }
    }
    if (!(bestDistance > 0.0)) break;
    chosen[nChosen++] = static_cast<std::int32_t>(pick);
  }
  return nChosen;
}

std::size_t latticeCapacity(std::span<const std::int32_t> latticeSizes) {
  std::size_t capacity = 1;
  for (const std::int32_t size : latticeSizes) capacity = checkedProduct(capacity, countOf(size));
  return capacity;
}

namespace {

// Chooses the values of one coordinate (positions into the table, in order of
// choice), at most `wanted` of them.
void chooseCoordinate(std::size_t first, std::size_t last, double lower, double upper, double spacing,
                      std::size_t wanted, const CandidateTable& cand, std::span<const double> scores,
                      WorkVector<std::size_t>& choice) {
  choice.clear();
  if (wanted == 0) return;
  auto inside = [&](std::size_t pos) { return lower < cand.values[pos] && cand.values[pos] < upper; };

  std::size_t nInside = 0, lastInside = 0;
  for (std::size_t pos = first; pos < last; ++pos)
    if (inside(pos)) {
      ++nInside;
      lastInside = pos;
    }

  if (wanted >= nInside) {
    // Every value of the closed box, in position order; bound values beyond
    // the wanted number are dropped, so the lattice keeps its size.
    for (std::size_t pos = first; pos < last && choice.size() < wanted; ++pos) {
      const double v = cand.values[pos];
      if (lower <= v && v <= upper) choice.push_back(pos);
    }
    return;
  }

  // First choice: the lowest score inside; the last inside value wins a tie
  // with the lowest score, otherwise the first value with the lowest score.
  std::size_t current = lastInside;
  double currentScore = scores[lastInside];
  for (std::size_t pos = first; pos < last; ++pos)
    if (inside(pos) && scores[pos] < currentScore) {
      current = pos;
      currentScore = scores[pos];
    }
  choice.push_back(current);
  if (wanted <= 1) return;

  // Spacing passes: the lowest-score inside value that keeps one spacing from
  // every chosen value (the first qualifying value on a tie).
  while (choice.size() < wanted) {
    bool found = false;
    std::size_t winner = 0;
    double winnerScore = 0.0;
    for (std::size_t pos = first; pos < last; ++pos) {
      if (!inside(pos)) continue;
      const double x = cand.values[pos];
      bool qualifies = true;
      for (std::size_t c = 0; c < choice.size() && qualifies; ++c)
        qualifies = !(spacing > std::fabs(x - cand.values[choice[c]]));
      if (!qualifies) continue;
      if (!found || scores[pos] < winnerScore) {
        found = true;
        winner = pos;
        winnerScore = scores[pos];
      }
    }
    if (!found) break;
    choice.push_back(winner);
  }
  if (choice.size() >= wanted) return;

  // Fallback: complete the choice with the values farthest from the chosen ones.
  WorkVector<std::int32_t> relative(wanted);
  for (std::size_t c = 0; c < choice.size(); ++c) relative[c] = static_cast<std::int32_t>(choice[c] - first);
  const std::size_t before = choice.size();
  const std::size_t after = sample(cand.values.subspan(first, last - first), lower, upper, relative, before,
                                   static_cast<std::int64_t>(wanted));
  for (std::size_t c = before; c < after; ++c) choice.push_back(first + static_cast<std::size_t>(relative[c]));
}

}  // namespace

std::size_t findLattice(std::span<const double> boxLower, std::span<const double> boxUpper, const CandidateTable& cand,
                        std::span<const double> candScores, const LatticeSettings& settings,
                        std::span<double> lattice) {
  const std::size_t nDims = cand.nDims();
  if (nDims == 0) return 0;

  // Spacings first, from the box as passed in.
  WorkVector<double> spacing(nDims);
  for (std::size_t d = 0; d < nDims; ++d) spacing[d] = (boxUpper[d] - boxLower[d]) * settings.spacingFrac[d];

  WorkVector<WorkVector<std::size_t>> choices(nDims);
  std::size_t nLattice = 1;
  for (std::size_t d = 0; d < nDims; ++d) {
    const auto [first, last] = cand.range(d);
    chooseCoordinate(first, last, boxLower[d], boxUpper[d], spacing[d], countOf(settings.latticeSizes[d]), cand,
                     candScores, choices[d]);
    nLattice = checkedProduct(nLattice, choices[d].size());  // each factor is at most latticeSizes[d]
  }
  if (nLattice == 0) return 0;

  // Odometer enumeration, the last coordinate turning fastest.
  WorkVector<std::size_t> digit(nDims, 0);
  std::size_t written = 0;
  while (digit[0] < choices[0].size()) {
    double* point = lattice.data() + written * nDims;
    for (std::size_t d = 0; d < nDims; ++d) point[d] = cand.values[choices[d][digit[d]]];
    ++written;
    std::size_t d = nDims - 1;
    ++digit[d];
    while (d > 0 && digit[d] == choices[d].size()) {
      digit[d] = 0;
      --d;
      ++digit[d];
    }
  }
  return written;
}

}  // namespace pointproto::marginal
