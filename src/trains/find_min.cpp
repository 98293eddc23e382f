/*
 * Keeps a running minimum with its position, replaced only by a strictly smaller value.
 */
#include "trains/find_min.h"

namespace pointproto::trains {

MinResult findMin(double valueA, double valueB, double valueC) noexcept {
  MinResult r{valueA, 1};
  if (valueA > valueB) r = {valueB, 2};
  if (r.value > valueC) r = {valueC, 3};
  return r;
}

}  // namespace pointproto::trains
