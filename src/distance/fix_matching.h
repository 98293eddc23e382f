// One exchange step on a matching given by its cost table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pointproto::distance {

// Matched rows a and b swap their partners in match1 and match2.
inline void swapPartners(std::span<std::int32_t> match1, std::span<std::int32_t> match2, std::size_t a,
                         std::size_t b) noexcept {
  const std::int32_t ma = match1[a];
  const std::int32_t mb = match1[b];
  match1[a] = mb;
  match1[b] = ma;
  match2[static_cast<std::size_t>(mb)] = static_cast<std::int32_t>(a);
  match2[static_cast<std::size_t>(ma)] = static_cast<std::int32_t>(b);
}

// One exchange step on a row-major n1 x n2 cost table: finds the couple of
// matched rows whose swap of partners lowers the matched cost most (under the
// tolerance rule) and swaps it when that lowers the cost. Returns whether a
// swap was made.
bool fixMatching(std::span<const double> costTable, std::size_t n1, std::size_t n2, std::span<std::int32_t> match1,
                 std::span<std::int32_t> match2, double tolerance) noexcept;

}  // namespace pointproto::distance
