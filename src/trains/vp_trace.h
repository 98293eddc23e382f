// The trace-back of the spike-train edit distance, shared by the row-by-row
// form and the vector kernels: each keeps its moves in a layout of its own
// and hands the walk a function that reads the move of a cell.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/unmatched.h"

namespace pointproto::trains {

// The move that reached a cell of the table.
inline constexpr std::uint8_t kMoveDelete = 1;  // from the cell above: spike i of the first train unmatched
inline constexpr std::uint8_t kMoveInsert = 2;  // from the cell on the left: spike j of the second train unmatched
inline constexpr std::uint8_t kMovePair = 3;    // from the diagonal: spikes i and j matched

// Sets match1[0 .. n1 - 1] and match2[0 .. n2 - 1] to kUnmatched, then walks back
// from cell (n1, n2), moveAt(i, j) giving the move of cell (i, j) (1-based,
// i, j >= 1), and records every pair. O(n1 + n2) time, no memory.
template <class MoveAt>
void traceMatches(std::size_t n1, std::size_t n2, std::int32_t* match1, std::int32_t* match2, MoveAt&& moveAt) {
  std::fill(match1, match1 + n1, kUnmatched);
  std::fill(match2, match2 + n2, kUnmatched);
  std::size_t i = n1, j = n2;
  while (i > 0 && j > 0) {
    const auto move = moveAt(i, j);
    if (move == kMovePair) {
      match1[i - 1] = static_cast<std::int32_t>(j - 1);
      match2[j - 1] = static_cast<std::int32_t>(i - 1);
      --i;
      --j;
    } else if (move == kMoveInsert) {
      --j;
    } else {
      --i;
    }
  }
}

}  // namespace pointproto::trains
