/*
 * A quadratic selection sort that refills the span from a working copy, and a three-way minimum
 * made of two strict comparisons.
 */
#include "trains/sort_min.h"

#include "common/work_vector.h"

namespace pointproto::trains {

void sortThis(std::span<double> vec) {
  const std::size_t n = vec.size();
  if (n == 0) return;
  WorkVector<double> work(vec.begin(), vec.end());
  WorkVector<std::int32_t> placed(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    // Only k < n elements are placed by now, so the search for a free one ends in range.
    std::size_t choice = 0;
    while (placed[choice]) ++choice;
    for (std::size_t i = choice + 1; i < n; ++i)
      if (!placed[i] && work[choice] > work[i]) choice = i;
    vec[k] = work[choice];
    placed[choice] = 1;
  }
}

MinResult findMin(double valueA, double valueB, double valueC) noexcept {
  MinResult r{valueA, 1};
  if (valueA > valueB) r = {valueB, 2};
  // Tests against the winner so far: 3, 2, 2 keeps position 2.
  if (r.value > valueC) r = {valueC, 3};
  return r;
}

}  // namespace pointproto::trains
