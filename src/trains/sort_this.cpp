#include "trains/sort_this.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/work_vector.h"

namespace pointproto::trains {

// A selection sort with a strict greater-than test, run pass by pass, places
// at every output position either the element at the lowest unplaced index,
// when that element is a NaN (nothing displaces a NaN and a NaN displaces
// nothing), or else the smallest unplaced number, the lowest-indexed of equal
// ones (NaNs never take part in the comparisons). The numbers therefore leave
// in stable ascending order, and each NaN leaves as soon as every element
// before it has left. Both orders are produced here in O(n log n).
void sortThis(std::span<double> vec) {
  const std::size_t n = vec.size();
  if (n == 0) return;
  WorkVector<double> work(vec.begin(), vec.end());
  WorkVector<std::uint8_t> placed(n, 0);
  WorkVector<std::uint32_t> numbers;
  numbers.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isnan(work[i])) numbers.push_back(static_cast<std::uint32_t>(i));
  std::sort(numbers.begin(), numbers.end(),
            [&work](std::uint32_t a, std::uint32_t b) { return work[a] < work[b] || (!(work[b] < work[a]) && a < b); });

  std::size_t lowest = 0;  // lowest unplaced index
  std::size_t nextNumber = 0;
  for (std::size_t k = 0; k < n; ++k) {
    while (placed[lowest]) ++lowest;
    const std::size_t pick = std::isnan(work[lowest]) ? lowest : numbers[nextNumber++];
    placed[pick] = 1;
    vec[k] = work[pick];
  }
}

}  // namespace pointproto::trains
