// The progress observer of the prototype builders: told of every added
// point, 1, 2, ... up to the prototype's size, out of the most the run can
// take, and without any effect on the outputs (the C entry points pass none).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "common/progress.h"
#include "grid/kern_proto.h"
#include "marginal/search.h"
#include "trains/proto.h"

namespace pointproto {
namespace {

// Keeps the calls in the order they came and never clears them, so each run under test needs a
// Recorder of its own.
class Recorder : public ProgressObserver {
 public:
  void stepDone(std::size_t done, std::size_t total) noexcept override { calls.emplace_back(done, total); }
  std::vector<std::pair<std::size_t, std::size_t>> calls;
};

// Call k, counted from 0, has to be (k + 1, total): 3 steps out of 8 are (1, 8), (2, 8), (3, 8),
// and 0 steps mean no call. The ASSERT on the count leaves this helper before the loop can index
// past the recorded calls, but the test that called it goes on.
void expectSteps(const Recorder& r, std::size_t steps, std::size_t total) {
  ASSERT_EQ(r.calls.size(), steps);
  for (std::size_t k = 0; k < steps; ++k) EXPECT_EQ(r.calls[k], std::make_pair(k + 1, total)) << "call " << k;
}

// A labelled collection of small integer values (ties everywhere), points in
// a shuffled order of patterns, column-major.
struct Collection {
  std::size_t nDims = 1;
  std::vector<double> points;
  std::vector<std::int32_t> labels;
  std::size_t nPatterns = 0;
  std::vector<double> weights;

  // The library's view of it (nDims is 1 for spike trains).
  LabelledCollection view() const {
    // nPoints comes from labels, one per point, since points holds nDims values for each: 5 points
    // in 2 dimensions are 5 labels and 10 values. Keep the Collection alive while its view is in
    // use.
    return {.points = points,
            .nPoints = labels.size(),
            .nDims = nDims,
            .labels = labels,
            .nPatterns = nPatterns,
            .patternWeights = weights};
  }
};

// Draws 1 to 5 patterns, 1 to 18 points, values 0 to 6 and weights 1 or 2. Labels count from 1,
// and a pattern may get no point yet still has its weight. The order of the draws decides the
// cases, and the tests' lower bounds on grown rest on them.
Collection randomCollection(std::mt19937& rng, std::size_t nDims) {
  Collection c;
  c.nDims = nDims;
  c.nPatterns = 1 + rng() % 5;
  const std::size_t n = 1 + rng() % 18;
  for (std::size_t i = 0; i < n; ++i) c.labels.push_back(static_cast<std::int32_t>(1 + rng() % c.nPatterns));
  c.points.resize(n * nDims);
  for (double& x : c.points) x = static_cast<double>(rng() % 7);
  for (std::size_t p = 0; p < c.nPatterns; ++p) c.weights.push_back(1.0 + static_cast<double>(rng() % 2));
  return c;
}

TEST(ProgressObserver, TrainBuildersTellEveryAddedTimeAndKeepTheirOutputs) {
  std::mt19937 rng(2024);
  std::size_t grown = 0;  // runs whose prototype got two times or more
  for (int run = 0; run < 200; ++run) {
    const Collection c = randomCollection(rng, 1);
    const LabelledCollection collection = c.view();
    const auto maxProto = static_cast<std::int32_t>(1 + rng() % 8);
    const double shift = 0.5 + static_cast<double>(rng() % 3), del = 1.0 + static_cast<double>(rng() % 2);
    const trains::ProtoSettings s{maxProto, shift, 1.0, del, 0.0, static_cast<double>(rng() % 2)};
    // When the room is below maxProto, it is the room that limits the run: with maxProto 5 and
    // room 4 the observer must be told a total of 4. With maxProto 1 the room may be 0.
    const std::size_t room = static_cast<std::size_t>(maxProto) - rng() % 2;  // room may be one short
    for (bool vp : {true, false}) {
      // Same filling for both, so comparing the whole vectors also covers the entries after the
      // last added time.
      std::vector<double> plain(room, -1.0), watched(room, -1.0);
      const trains::ProtoResult a = vp ? trains::vpProto(collection, s, plain) : trains::msuProto(collection, s, plain);
      Recorder r;
      const trains::ProtoResult b = vp ? trains::vpProtoWithProgress(collection, s, watched, &r)
                                       : trains::msuProtoWithProgress(collection, s, watched, &r);
      EXPECT_EQ(a.nProto, b.nProto);
      // Exact equality, without a tolerance: an observer must not change even the rounding.
      EXPECT_EQ(a.objective, b.objective);
      EXPECT_EQ(plain, watched);
      expectSteps(r, static_cast<std::size_t>(b.nProto), room);
      grown += b.nProto >= 2;
      // No observer at all is the same as none given.
      EXPECT_EQ(a.nProto, (vp ? trains::vpProtoWithProgress(collection, s, watched, nullptr)
                              : trains::msuProtoWithProgress(collection, s, watched, nullptr))
                              .nProto);
    }
  }
  // Each run counts up to twice, once per builder. Without this bound the test could pass on
  // prototypes of 0 or 1 times, which say nothing of the order of the calls.
  EXPECT_GT(grown, 100u);
}

TEST(ProgressObserver, GridBuilderTellsEveryAddedPointOnBothPaths) {
  std::mt19937 rng(7);
  std::size_t grown = 0;
  for (int run = 0; run < 200; ++run) {
    const std::size_t nDims = 1 + rng() % 2;
    const Collection c = randomCollection(rng, nDims);
    const std::size_t n = c.labels.size();
    const LabelledCollection collection = c.view();
    const std::vector<double> dimWeights(nDims, 1.0), dimTolerance(nDims, 0.5);
    const std::vector<std::int32_t> dimKinds(nDims, 1), dimMaxValues(nDims, 0);
    const grid::CostSettings costs{{dimWeights, dimKinds, 1.0}, 1.5, 1.0};
    const grid::GridSettings settings{dimTolerance, dimMaxValues};
    std::vector<double> plainProto(n * nDims);
    std::vector<std::int32_t> plainMatch(n);
    // Called without a cache limit or an observer, as the reference for both paths below.
    const grid::KernProtoResult a = grid::kernProto(collection, costs, settings, plainProto, plainMatch);
    // The kept best values, and the plain growth step (no room for them).
    for (std::size_t cacheLimit : {std::numeric_limits<std::size_t>::max(), std::size_t{0}}) {
      std::vector<double> proto(n * nDims);
      std::vector<std::int32_t> match(n);
      Recorder r;
      const grid::KernProtoResult b = grid::kernProto(collection, costs, settings, proto, match, cacheLimit, &r);
      EXPECT_EQ(a.nProto, b.nProto);
      EXPECT_EQ(a.objective, b.objective);
      EXPECT_EQ(plainProto, proto);
      EXPECT_EQ(plainMatch, match);
      // The total is n on both paths; the limit on kept values must not show in the calls.
      expectSteps(r, b.nProto, n);
      grown += b.nProto >= 2;
    }
  }
  EXPECT_GT(grown, 100u);
}

TEST(ProgressObserver, MarginalBuilderTellsEveryKeptPoint) {
  std::mt19937 rng(99);
  std::size_t grown = 0;
  for (int run = 0; run < 100; ++run) {
    const std::size_t nDims = 1 + rng() % 2;
    const Collection c = randomCollection(rng, nDims);
    const std::size_t n = c.labels.size();
    const LabelledCollection collection = c.view();
    const std::vector<double> dimWeights(nDims, 1.0), spacing(nDims, 0.1), dimTolerance(nDims, 0.0);
    const std::vector<std::int32_t> dimKinds(nDims, 1), latticeSizes(nDims, 3);
    const distance::CostModel model{dimWeights, dimKinds, 1.0};
    const distance::MatchSettings match{1.5, 1.0, 0.0, static_cast<std::int32_t>(rng() % 2), 1};
    const marginal::LatticeSettings lattice{latticeSizes, spacing};
    // The total told is maxSize even when the collection has fewer points: with 1 point and
    // maxSize 6 the calls still count out of 6.
    const std::size_t maxSize = 1 + rng() % 6;
    std::vector<double> plainProto(maxSize * nDims), proto(maxSize * nDims);
    std::vector<std::int32_t> plainMatch(n), protoMatch(n);
    const marginal::PrototypeResult a = marginal::margPT(collection, model, match, lattice, dimTolerance, maxSize,
                                                         plainProto, plainMatch);
    Recorder r;
    const marginal::PrototypeResult b = marginal::margPTWithProgress(collection, model, match, lattice, dimTolerance,
                                                                     maxSize, proto, protoMatch, &r);
    EXPECT_EQ(a.nProto, b.nProto);
    EXPECT_EQ(a.objective, b.objective);
    EXPECT_EQ(plainProto, proto);
    EXPECT_EQ(plainMatch, protoMatch);
    expectSteps(r, b.nProto, maxSize);
    grown += b.nProto >= 2;
  }
  // Each of the 100 runs counts at most once here, so the bound is lower than in the two tests
  // above.
  EXPECT_GT(grown, 30u);
}

}  // namespace
}  // namespace pointproto
