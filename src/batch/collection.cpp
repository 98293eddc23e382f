/*
 * Rescans the offsets on each call for the size that bounds per-pair scratch memory.
 */
#include "batch/collection.h"

namespace pointproto::batch {

std::size_t Items::largest() const noexcept {
  std::size_t m = 0;
  for (std::size_t p = 0; p < count_; ++p)
    if (size(p) > m) m = size(p);
  return m;
}

}  // namespace pointproto::batch
