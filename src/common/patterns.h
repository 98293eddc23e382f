// Which pattern a point of a labelled collection belongs to, and the points
// of every pattern grouped: the one label rule and the one grouping of every
// family (the spike trains, the grid and the marginal prototypes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "common/work_vector.h"

namespace pointproto {

// What patternOf gives for a point that belongs to no pattern.
inline constexpr std::size_t kNoPattern = std::numeric_limits<std::size_t>::max();

// The 0-based pattern of a point with 1-based label `label`, or kNoPattern
// when the label lies outside 1 ... nPatterns: such a point takes no part.
inline std::size_t patternOf(std::int32_t label, std::size_t nPatterns) noexcept {
  if (label < 1 || static_cast<std::size_t>(label) > nPatterns) return kNoPattern;
  return static_cast<std::size_t>(label) - 1;
}

// The points of every pattern, pattern after pattern, each pattern's in
// ascending collection order: pattern p's collection indexes are
// member[first[p] .. first[p + 1]). Points of no pattern are left out.
struct PatternGroups {
  WorkVector<std::size_t> first;   // nPatterns + 1 offsets into member
  WorkVector<std::size_t> member;  // collection index of every grouped point

  std::size_t size(std::size_t p) const { return first[p + 1] - first[p]; }
  std::span<const std::size_t> members(std::size_t p) const {
    return std::span<const std::size_t>(member).subspan(first[p], size(p));
  }
};

// Groups the points by their labels in two passes (a count, then a
// placement): O(labels + nPatterns) time and memory. Throws std::bad_alloc.
inline PatternGroups groupByPattern(std::span<const std::int32_t> labels, std::size_t nPatterns) {
  PatternGroups g;
  g.first.assign(nPatterns + 1, 0);
  for (std::int32_t label : labels)
    if (const std::size_t p = patternOf(label, nPatterns); p != kNoPattern) ++g.first[p + 1];
  for (std::size_t p = 0; p < nPatterns; ++p) g.first[p + 1] += g.first[p];
  g.member.resize(g.first[nPatterns]);
  WorkVector<std::size_t> next(g.first.begin(), g.first.end() - 1);
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (const std::size_t p = patternOf(labels[i], nPatterns); p != kNoPattern) g.member[next[p]++] = i;
  return g;
}

}  // namespace pointproto
