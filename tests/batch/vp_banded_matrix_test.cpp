// The banded edit distance in matrices: every entry of pointproto_pairwise
// and pointproto_cross with banded = 1 is pointproto_distance's banded
// distance of its pair, to the bit, at one and several threads and under
// every instruction set the lane scan runs with, on trains long enough for
// the scan in vector lanes, the gathered full tables and the pairs given
// to the full table whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "batch_support.h"
#include "simd_targets.h"
#include "trains/vp_band.h"

namespace pointproto::testing {
namespace {

// Poisson trains at 20 per second of 0 to 300 times, some on a grid of
// 5 ms (ties, gaps of exact multiples of the width at q = 200 and 400).
Flat poissonCollection(std::mt19937& rng, std::size_t count) {
  Flat c(1);
  std::exponential_distribution<double> gap(20.0);
  for (std::size_t p = 0; p < count; ++p) {
    Item item;
    item.n = p % 9 == 0 ? 0 : static_cast<std::int32_t>(rng() % 300);
    double t = 0;
    for (std::int32_t k = 0; k < item.n; ++k) {
      t += gap(rng);
      item.values.push_back(p % 4 == 1 ? std::round(t * 200) / 200 : t);
    }
    c.add(item);
  }
  return c;
}

TEST(VpBandedMatrix, EntriesAreTheSingleBandedDistances) {
  std::mt19937 rng(2026);
  const Flat x = poissonCollection(rng, 26), y = poissonCollection(rng, 11);
  const pointproto_collection xv = x.view(), yv = y.view();
  const std::size_t n = x.items.size(), m = y.items.size();
  for (const double q : {1.0, 20.0, 200.0, 400.0}) {
    std::vector<double> pairSingle, crossSingle;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) pairSingle.push_back(vpSingle(x.items[i], x.items[j], q, 1));
    constexpr std::size_t kRowBegin = 3, kRowEnd = 17;
    for (std::size_t i = kRowBegin; i < kRowEnd; ++i)
      for (std::size_t j = 0; j < m; ++j) crossSingle.push_back(vpSingle(x.items[i], y.items[j], q, 1));
    Given g;
    g.with(POINTPROTO_SETTING_SHIFT_COST, {q}).with(POINTPROTO_SETTING_BANDED, {1});
    const pointproto_settings s = g.view();
    forEachTarget([] { return trains::vpBandedTargetName(); }, [&](const std::string& target) {
      for (const std::int32_t threads : {1, 4}) {
        SCOPED_TRACE(target + " q " + std::to_string(q) + " threads " + std::to_string(threads));
        const pointproto_run run{threads, nullptr, nullptr};
        pointproto_refusal r{};
        std::vector<double> tri(pairSingle.size(), -7.0);
        ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_VP, &xv, &s, &run, tri.data(),
                                      static_cast<std::int64_t>(tri.size()), &r),
                  POINTPROTO_OK)
            << r.text;
        for (std::size_t k = 0; k < tri.size(); ++k)
          ASSERT_TRUE(sameBits(tri[k], pairSingle[k])) << "entry " << k << ": " << tri[k] << " vs " << pairSingle[k];
        std::vector<double> block(crossSingle.size(), -7.0);
        ASSERT_EQ(pointproto_cross(POINTPROTO_METRIC_VP, &xv, &yv, kRowBegin, kRowEnd, &s, &run, block.data(),
                                   static_cast<std::int64_t>(block.size()), &r),
                  POINTPROTO_OK)
            << r.text;
        for (std::size_t k = 0; k < block.size(); ++k)
          ASSERT_TRUE(sameBits(block[k], crossSingle[k])) << "entry " << k;
      }
    });
  }
}

}  // namespace
}  // namespace pointproto::testing
