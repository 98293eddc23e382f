// The smallest of three values, as the edit-distance recursions pick it.
#pragma once

#include <cstdint>

namespace pointproto::trains {

struct MinResult {
  double value;
  std::int32_t position;  // 1, 2 or 3
};

// The smallest of three values and its 1-based position; on equal values the
// earlier position wins, and a NaN in first place is never replaced.
MinResult findMin(double valueA, double valueB, double valueC) noexcept;

}  // namespace pointproto::trains
