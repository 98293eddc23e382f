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

// One run of pdist with `allowed` allocations granted: its status, and the
// number of exact entries (a prefix of the pairs; every other entry NaN, or
// all of them -7, untouched, when `untouched`).
std::size_t checkedRun(const Flat& x, long allowed, bool untouched, std::int32_t& status) {
  const pointproto_collection xv = x.view();
  pointproto_metric vp{};
  vp.kind = POINTPROTO_METRIC_VP;
  vp.shiftCost = vp.insertCost = vp.deleteCost = 1.0;
  const pointproto_run oneThread{1, nullptr, nullptr};
  const std::size_t n = x.items.size(), entries = n * (n - 1) / 2;
  std::vector<double> out(entries, -7.0);
  char message[256];
  {
    FailingAllocations failing(allowed);
    status = pointproto_pdist(&xv, &vp, &oneThread, out.data(), static_cast<std::int64_t>(entries), message,
                              sizeof message);
  }
  std::size_t e = 0, computed = 0;
  bool failed = false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j, ++e) {
      if (untouched) {
        EXPECT_EQ(out[e], -7.0) << "allowed " << allowed << " entry " << e;
      } else if (std::isnan(out[e])) {
        failed = true;
      } else {
        EXPECT_FALSE(failed) << "allowed " << allowed << ": entry " << e << " after a NaN";
        EXPECT_TRUE(sameBits(out[e], single(vp, 1, x.items[i], x.items[j]))) << "allowed " << allowed << " entry " << e;
        ++computed;
      }
    }
  return computed;
}

TEST(Memory, FailingAllocationsGiveOutOfMemory) {
  std::mt19937 rng(3);
  const Flat x = randomCollection(rng, 8, 1, 12, 10, true);

  // The run's own arrays come first: the work estimate and the tile bounds
  // take three; after them every chunk of pairs asks for its rows. A chunk
  // whose pair fails is NaN as a whole, so the exact entries are a prefix
  // of the pairs that had their memory.
  struct Case {
    long allowed;
    bool untouched;  // the run failed before writing
  };
  for (const Case c : {Case{0, true}, Case{2, true}, Case{3, false}}) {
    std::int32_t status = POINTPROTO_OK;
    EXPECT_EQ(checkedRun(x, c.allowed, c.untouched, status), 0u) << "allowed " << c.allowed;
    EXPECT_EQ(status, POINTPROTO_OUT_OF_MEMORY) << "allowed " << c.allowed;
  }

  // 120 pairs, more than one chunk: granting more and more allocations, a
  // run fails part-way (some chunks exact, the rest NaN) before one succeeds.
  const Flat wide = randomCollection(rng, 16, 1, 12, 10, true);
  const std::size_t entries = 16 * 15 / 2;
  bool partial = false;
  for (long allowed = 3; allowed < 200; ++allowed) {
    std::int32_t status = POINTPROTO_OK;
    const std::size_t computed = checkedRun(wide, allowed, false, status);
    if (status == POINTPROTO_OK) {
      EXPECT_EQ(computed, entries) << "allowed " << allowed;
      break;
    }
    EXPECT_EQ(status, POINTPROTO_OUT_OF_MEMORY) << "allowed " << allowed;
    EXPECT_LT(computed, entries) << "allowed " << allowed;
    partial = partial || computed > 0;
  }
  EXPECT_TRUE(partial) << "no run failed after computing some entries";
}

}  // namespace
}  // namespace pointproto::testing
