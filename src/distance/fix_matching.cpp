/*
 * Scans every couple of matched rows for the swap of partners with the best change in cost, then
 * makes at most one swap, which keeps both matching vectors consistent. Repeating the step until
 * it returns false is left to the caller.
 */
#include "distance/fix_matching.h"

#include "common/unmatched.h"

namespace pointproto::distance {

bool fixMatching(std::span<const double> costTable, std::size_t n1, std::size_t n2, std::span<std::int32_t> match1,
                 std::span<std::int32_t> match2, double tolerance) noexcept {
  if (n1 == 0) return false;
  auto cost = [&](std::size_t row, std::size_t col) { return costTable[row * n2 + col]; };

  // The recorded change starts at one, not zero: the first couple below
  // 1 - tolerance is recorded even with a positive change.
  double bestDelta = 1.0;
  std::size_t bestA = 0;
  std::size_t bestB = 0;
  for (std::size_t a = 0; a + 1 < n1; ++a) {
    const std::int32_t ma = match1[a];
    if (ma == kUnmatched) continue;
    for (std::size_t b = a + 1; b < n1; ++b) {
      const std::int32_t mb = match1[b];
      if (mb == kUnmatched) continue;
      const double delta = (cost(a, static_cast<std::size_t>(mb)) + cost(b, static_cast<std::size_t>(ma))) -
                           (cost(a, static_cast<std::size_t>(ma)) + cost(b, static_cast<std::size_t>(mb)));
      // A later couple must beat the recorded one by more than the tolerance: with 0.1, a change
      // of -0.55 does not replace -0.5, since -0.6 > -0.55 is false.
      if (bestDelta - tolerance > delta) {
        bestDelta = delta;
        bestA = a;
        bestB = b;
      }
    }
  }
  if (!(bestDelta < 0.0)) return false;
  swapPartners(match1, match2, bestA, bestB);
  return true;
}

}  // namespace pointproto::distance
