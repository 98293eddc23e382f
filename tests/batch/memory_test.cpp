// Working memory that cannot be had: before the run nothing is written;
// during the run the entries computed stay exact and the others are NaN.
// The test binary replaces the allocation functions (failing_allocation.cpp),
// so these cases live in a binary of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "batch_support.h"
#include "trains/failing_allocation.h"

namespace pointproto::testing {
namespace {

TEST(Memory, FailingAllocationsGiveOutOfMemory) {
  std::mt19937 rng(3);
  const Flat x = randomCollection(rng, 8, 1, 12, 10, true);
  const pointproto_collection xv = x.view();
  pointproto_metric vp{};
  vp.kind = POINTPROTO_METRIC_VP;
  vp.shiftCost = vp.insertCost = vp.deleteCost = 1.0;
  const pointproto_run oneThread{1, nullptr, nullptr};
  const std::size_t n = x.items.size(), entries = n * (n - 1) / 2;

  // The run's own arrays come first: the tile bounds take three; after them
  // every pair asks for its rows. With one thread the pairs go in order, a
  // chunk of pairs at a time; a chunk whose pair fails is NaN as a whole, so
  // the exact entries are a prefix of the pairs that had their memory.
  struct Case {
    long allowed;
    bool untouched;           // the run failed before writing
    std::size_t mostComputed;
  };
  for (const Case c : {Case{0, true, 0}, Case{2, true, 0}, Case{3, false, 0}, Case{13, false, 10}}) {
    std::vector<double> out(entries, -7.0);
    char message[256];
    std::int32_t status;
    {
      FailingAllocations failing(c.allowed);
      status = pointproto_pdist(&xv, &vp, &oneThread, out.data(), static_cast<std::int64_t>(entries), message,
                                sizeof message);
    }
    EXPECT_EQ(status, POINTPROTO_OUT_OF_MEMORY) << "allowed " << c.allowed << ": " << message;
    std::size_t e = 0, computed = 0;
    bool failed = false;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j, ++e) {
        if (c.untouched) {
          EXPECT_EQ(out[e], -7.0) << "allowed " << c.allowed << " entry " << e;
        } else if (std::isnan(out[e])) {
          failed = true;
        } else {
          EXPECT_FALSE(failed) << "allowed " << c.allowed << ": entry " << e << " after a NaN";
          EXPECT_TRUE(sameBits(out[e], single(vp, 1, x.items[i], x.items[j])))
              << "allowed " << c.allowed << " entry " << e;
          ++computed;
        }
      }
    EXPECT_LE(computed, c.mostComputed) << "allowed " << c.allowed;
    if (c.mostComputed > 0) {
      EXPECT_GT(computed, 0u) << "allowed " << c.allowed;
    }
  }
}

}  // namespace
}  // namespace pointproto::testing
