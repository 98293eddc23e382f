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
  // every pair asks for its rows. With one thread the pairs go in order.
  struct Case {
    long allowed;
    std::size_t computed;  // leading entries that must be exact; -1: nothing written
    bool untouched;
  };
  for (const Case c : {Case{0, 0, true}, Case{2, 0, true}, Case{3, 0, false}, Case{13, 10, false}}) {
    std::vector<double> out(entries, -7.0);
    char message[256];
    std::int32_t status;
    {
      FailingAllocations failing(c.allowed);
      status = pointproto_pdist(&xv, &vp, &oneThread, out.data(), static_cast<std::int64_t>(entries), message,
                                sizeof message);
    }
    EXPECT_EQ(status, POINTPROTO_OUT_OF_MEMORY) << "allowed " << c.allowed << ": " << message;
    std::size_t e = 0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j, ++e) {
        if (c.untouched)
          EXPECT_EQ(out[e], -7.0) << "allowed " << c.allowed << " entry " << e;
        else if (e < c.computed)
          EXPECT_TRUE(sameBits(out[e], single(vp, 1, x.items[i], x.items[j]))) << "allowed " << c.allowed << " entry " << e;
        else
          EXPECT_TRUE(std::isnan(out[e])) << "allowed " << c.allowed << " entry " << e;
      }
  }
}

}  // namespace
}  // namespace pointproto::testing
