// pointproto_pairwiseSquare: the condensed matrix of pointproto_pairwiseMarked
// (itself checked against the single distances) spread out here, the plain
// way, is the oracle of every entry, to the bit, on every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "batch_support.h"

namespace pointproto::testing {
namespace {

// Square after square, from `layers` condensed matrices of n items.
std::vector<double> spread(const std::vector<double>& condensed, std::size_t n, std::size_t layers) {
  // Unsigned arithmetic stays right at the bottom: for n = 0 the wrapped n - 1 is multiplied by 0,
  // and for n = 1 the product is 0, so both give no pairs.
  const std::size_t pairs = n * (n - 1) / 2;
  std::vector<double> square(layers * n * n, 0.0);
  // k restarts at 0 in each layer and counts pairs row by row: for n = 3 it is 0, 1, 2 for (0,1),
  // (0,2), (1,2). The diagonal is never visited and keeps its 0.
  for (std::size_t v = 0; v < layers; ++v)
    for (std::size_t i = 0, k = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j, ++k) {
        // With n = 3, layer 1 and pair (0,2), k is 1: condensed[4] goes to square[11] and its
        // mirror square[15].
        square[v * n * n + i * n + j] = condensed[v * pairs + k];
        square[v * n * n + j * n + i] = condensed[v * pairs + k];
      }
  return square;
}

struct SquareCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::int32_t metric;
  std::int32_t nDims;
  std::vector<double> shiftCosts;  // empty: one matrix
  bool marks;
  int maxSize;
};

const SquareCase kSquareCases[] = {
    {"vp_ties_unsorted", POINTPROTO_METRIC_VP, 1, {}, false, 30},
    {"vp_shift_costs", POINTPROTO_METRIC_VP, 1, {0.0, 1.5, 20.0}, false, 30},
    {"vp_long_trains", POINTPROTO_METRIC_VP, 1, {}, false, 160},
    {"msu", POINTPROTO_METRIC_MSU, 1, {}, false, 20},
    {"stdist_2d", POINTPROTO_METRIC_STDIST, 2, {}, false, 8},
    {"multiunit_marks", POINTPROTO_METRIC_MULTIUNIT, 1, {}, true, 8},
};

class SquareMatrixTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquareMatrixTest, IsTheCondensedMatrixSpreadOut) {
  const SquareCase& c = GetParam();
  Given given;
  if (!c.shiftCosts.empty()) given.with(POINTPROTO_SETTING_SHIFT_COSTS, c.shiftCosts);
  // One matrix per shift cost, laid end to end. Three costs and 45 items make 3 * 990 condensed
  // entries and 3 * 2025 square ones.
  const std::size_t layers = c.shiftCosts.empty() ? 1 : c.shiftCosts.size();
  // A fixed seed per metric repeats the same draws on each run; cases of one metric start from the
  // same seed.
  std::mt19937 rng(20261226u + static_cast<unsigned>(c.metric));
  // 0 items give an empty output and 1 item only a diagonal entry, so neither has a pair to
  // compute.
  for (std::size_t n : {0u, 1u, 2u, 3u, 45u}) {
    const Flat x = randomCollection(rng, n, c.nDims, c.maxSize, 12, false);
    std::uniform_int_distribution<int> unit(0, 2);
    // One mark per point, not per coordinate: 16 values in two dimensions are 8 points.
    std::vector<std::int32_t> marks(x.values.size() / static_cast<std::size_t>(c.nDims));
    for (auto& u : marks) u = unit(rng);
    const std::int32_t* m = c.marks ? marks.data() : nullptr;
    const pointproto_collection xv = x.view();
    const pointproto_settings s = given.view();
    pointproto_refusal r{};
    std::vector<double> condensed(layers * (n * (n - 1) / 2), -7.0);
    // The oracle is computed on a single thread, so the loop below also shows that the thread
    // count changes no bit.
    const pointproto_run one{1, nullptr, nullptr};
    ASSERT_EQ(pointproto_pairwiseMarked(c.metric, &xv, m, &s, &one, condensed.data(),
                                        static_cast<std::int64_t>(condensed.size()), &r),
              POINTPROTO_OK)
        << r.text;
    const std::vector<double> want = spread(condensed, n, layers);
    // With 0 to 3 items, 8 threads are more than there are items.
    for (std::int32_t threads : {1, 3, 8}) {
      SCOPED_TRACE("n " + std::to_string(n) + ", threads " + std::to_string(threads));
      const pointproto_run run{threads, nullptr, nullptr};
      // The filler is no possible distance: a diagonal entry left unwritten would stay -7 against
      // the oracle's 0.
      std::vector<double> got(layers * n * n, -7.0);
      ASSERT_EQ(pointproto_pairwiseSquare(c.metric, &xv, m, &s, &run, got.data(),
                                          static_cast<std::int64_t>(got.size()), &r),
                POINTPROTO_OK)
          << r.text;
      for (std::size_t e = 0; e < got.size(); ++e)
        ASSERT_TRUE(sameBits(got[e], want[e])) << "entry " << e << ": " << got[e] << " against " << want[e];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Metrics, SquareMatrixTest, ::testing::ValuesIn(kSquareCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SquareMatrix, RefusesTheCondensedSizeAndNoOutput) {
  std::mt19937 rng(3);
  const Flat x = randomCollection(rng, 6, 1, 5, 9, true);
  const pointproto_collection xv = x.view();
  std::vector<double> out(36);
  pointproto_refusal r{};
  // 15 is 6 * 5 / 2, the length a condensed matrix of these 6 items would have; the square needs
  // 36.
  EXPECT_EQ(pointproto_pairwiseSquare(POINTPROTO_METRIC_VP, &xv, nullptr, nullptr, nullptr, out.data(), 15, &r),
            POINTPROTO_INVALID_ARGUMENT);
  EXPECT_EQ(r.argument, POINTPROTO_ARG_OUT);
  // Here the length is right and only the pointer is null.
  EXPECT_EQ(pointproto_pairwiseSquare(POINTPROTO_METRIC_VP, &xv, nullptr, nullptr, nullptr, nullptr, 36, &r),
            POINTPROTO_INVALID_ARGUMENT);
  // The same call with both right is accepted, so the two refusals above came from the output
  // alone.
  EXPECT_EQ(pointproto_pairwiseSquare(POINTPROTO_METRIC_VP, &xv, nullptr, nullptr, nullptr, out.data(), 36, &r),
            POINTPROTO_OK)
      << r.text;
}

// Cancelled at the first progress call: each pair's two places hold the same
// bits (its distance or NaN), the diagonal 0.
TEST(SquareMatrix, CancellationLeavesBothPlacesAlike) {
  // 40 trains make 780 pairs, and 1500 times in each make a pair costly, so that pairs are still
  // undone when the stop is seen. The last check depends on that; shorter trains could finish
  // first.
  std::mt19937 rng(11);
  std::exponential_distribution<double> gap(20.0);
  Flat x;
  for (std::size_t p = 0; p < 40; ++p) {
    Item item;
    double t = 0.0;
    // Summing positive gaps, 0.05 on average, gives times already in ascending order.
    for (int k = 0; k < 1500; ++k) item.values.push_back(t += gap(rng));
    item.n = 1500;
    x.add(item);
  }
  const pointproto_collection xv = x.view();
  const std::size_t n = x.items.size();
  // A nonzero return asks the run to stop.
  auto stop = [](std::int64_t, std::int64_t, void*) -> std::int32_t { return 1; };
  const pointproto_run run{2, stop, nullptr};
  std::vector<double> out(n * n, -7.0), condensed(n * (n - 1) / 2);
  pointproto_refusal r{};
  ASSERT_EQ(pointproto_pairwiseSquare(POINTPROTO_METRIC_VP, &xv, nullptr, nullptr, &run, out.data(),
                                      static_cast<std::int64_t>(out.size()), &r),
            POINTPROTO_CANCELLED);
  // A full run without a callback supplies the distances that the finished pairs must equal.
  const pointproto_run all{4, nullptr, nullptr};
  ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_VP, &xv, nullptr, &all, condensed.data(),
                                static_cast<std::int64_t>(condensed.size()), &r),
            POINTPROTO_OK);
  std::size_t nan = 0;
  for (std::size_t i = 0, k = 0; i < n; ++i) {
    EXPECT_EQ(out[i * n + i], 0.0);
    for (std::size_t j = i + 1; j < n; ++j, ++k) {
      ASSERT_TRUE(sameBits(out[i * n + j], out[j * n + i])) << i << ", " << j;
      // NaN stands for a pair not computed. Any other value must be the complete distance, so a
      // partial result or the -7 filler fails here.
      if (std::isnan(out[i * n + j])) ++nan;
      else ASSERT_TRUE(sameBits(out[i * n + j], condensed[k])) << i << ", " << j;
    }
  }
  // Without an undone pair the loop above would have checked nothing about cancellation.
  EXPECT_GT(nan, 0u);
}

}  // namespace
}  // namespace pointproto::testing
