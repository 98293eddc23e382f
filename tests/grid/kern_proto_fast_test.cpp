// The library's kernProto keeps per-candidate best values between growth
// steps; the plain reference scans everything at every step. Their outputs
// must agree bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "grid/candidate_grid.h"
#include "grid/kern.h"
#include "grid/kern_proto.h"
#include "grid_reference.h"
#include "grid_support.h"

namespace pointproto::testing {
namespace {

// Compares the 64-bit patterns, because == would call a NaN different from itself and +0.0 equal
// to -0.0. Here a NaN agrees with an identical NaN, and zeros of opposite sign disagree.
bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Used in place of the vector's own ==, which would compare the elements with the double ==. The
// size check comes first so that the loop can index both vectors.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!sameBits(a[k], b[k])) return false;
  return true;
}

struct Outcome {
  std::vector<double> proto;
  std::size_t nProto = 0;
  std::vector<std::int32_t> protoMatch;
  double objective = 0.0;
};

enum class Path { reference, fast, fastWithoutCache };

// Each path gets the same inputs: a prototype buffer of nPoints x nDims values filled with -99,
// and a matching filled with 3 rather than -1. The call therefore has to reset the matching
// itself.
Outcome run(const GridInstance& g, Path path) {
  Outcome r;
  std::vector<double> room(g.nPoints() * g.nDims, -99.0);
  r.protoMatch.assign(g.nPoints(), 3);
  const grid::GridSettings settings{g.dimTolerance, g.dimMaxValues};
  grid::KernProtoResult k;
  switch (path) {
    case Path::reference:
      k = reference::grid::kernProto(g.collection(), g.costs(), settings, room, r.protoMatch);
      break;
    case Path::fast: k = grid::kernProto(g.collection(), g.costs(), settings, room, r.protoMatch); break;
    // The trailing argument, left at its default in the case above, is the only difference between
    // the two library calls.
    case Path::fastWithoutCache: k = grid::kernProto(g.collection(), g.costs(), settings, room, r.protoMatch, 0); break;
  }
  r.nProto = k.nProto;
  r.objective = k.objective;
  // The prototype is packed at the front of the buffer, so cutting to nProto * nDims drops just
  // the unused -99 values. With 5 points, 2 coordinates and nProto 3, 10 values become 6.
  room.resize(r.nProto * g.nDims);
  r.proto = std::move(room);
  return r;
}

// ASSERT_EQ returns from this helper only, not from the test that called it, so the caller has to
// look for failures itself.
void expectSame(const Outcome& got, const Outcome& want, const GridInstance& g, const char* path) {
  ASSERT_EQ(got.nProto, want.nProto) << path << '\n' << g.describe();
  EXPECT_TRUE(sameBits(got.proto, want.proto)) << path << '\n' << g.describe();
  EXPECT_EQ(got.protoMatch, want.protoMatch) << path << '\n' << g.describe();
  EXPECT_TRUE(sameBits(got.objective, want.objective))
      << path << ": " << got.objective << " against " << want.objective << '\n'
      << g.describe();
}

struct Family {
  const char* name;
  RandomOptions options;
  int trials;
};

TEST(KernProtoFast, AgreesWithTheReferenceOnRandomCollections) {
  const Family families[] = {
      {"small, plain costs", {}, 1500},
      {"small, signed costs and stray labels", {.signedCosts = true, .strayLabels = true}, 1500},
      {"small, NaN and infinities", {.signedCosts = true, .strayLabels = true, .nonFinite = true}, 1000},
      {"larger, many steps", {.maxPoints = 40, .coordRange = 4, .maxPatterns = 6}, 300},
      {"larger, rounding weights", {.maxPoints = 30, .coordRange = 4, .maxPatterns = 8, .inexactWeights = true}, 500},
      {"larger, signed", {.signedCosts = true, .strayLabels = true, .maxPoints = 40, .maxPatterns = 6}, 300},
  };
  // The fixed seed makes every run repeat the same instances. The generator is shared by all
  // families, so changing one family's trials also changes the instances drawn for the families
  // after it.
  std::mt19937 rng(60606);
  for (const Family& f : families) {
    for (int trial = 0; trial < f.trials; ++trial) {
      const GridInstance g = randomGridInstance(rng, f.options);
      const Outcome want = run(g, Path::reference);
      expectSame(run(g, Path::fast), want, g, f.name);
      expectSame(run(g, Path::fastWithoutCache), want, g, f.name);
      // Ends the test at the first failing instance, whose description is already printed, instead
      // of flooding the log with later ones.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The exported step routines stay plain: they agree with the reference too.
TEST(KernProtoFast, StepRoutinesAgreeWithTheReference) {
  std::mt19937 rng(777);
  for (int trial = 0; trial < 2000; ++trial) {
    const GridInstance g = randomGridInstance(rng,
                                              {.signedCosts = true, .strayLabels = true, .nonFinite = trial % 2 == 0});
    const std::size_t n = g.nPoints();
    std::vector<std::int32_t> match(n);
    // About a third of the points start out matched to prototype point 0, which exists because
    // nProto starts at 1 below.
    for (auto& m : match) m = std::uniform_int_distribution<int>(0, 2)(rng) == 0 ? 0 : -1;
    const grid::CandidateGrid cg = grid::makeGrid(g.points, n, g.dimTolerance, g.dimMaxValues);
    std::vector<double> candidate(g.nDims), best(g.nPatterns);
    for (std::size_t j = 0; j < cg.nCandidates && j < 5; ++j) {
      // Candidates are stored column by column, so coordinate d of candidate j lies d *
      // nCandidates past entry j.
      for (std::size_t d = 0; d < g.nDims; ++d) candidate[d] = cg.coords[j + d * cg.nCandidates];
      EXPECT_TRUE(sameBits(grid::kern(g.collection(), match, candidate, g.costs()),
                           reference::grid::kern(g.collection(), match, candidate, g.costs(), best)))
          << g.describe();
    }
    // Room for two rows: the existing prototype point, with every coordinate 5, and the one that
    // the step may append.
    std::vector<double> proto(2 * g.nDims, 5.0), refProto = proto;
    std::vector<std::int32_t> refMatch = match;
    std::size_t nProto = 1, refN = 1;
    const bool added = grid::kernAddPt(g.collection(), match, g.costs(), proto, nProto, cg.coords, cg.nCandidates);
    const bool refAdded = reference::grid::kernAddPt(g.collection(), refMatch, g.costs(), refProto, refN, cg.coords,
                                                     cg.nCandidates);
    EXPECT_EQ(added, refAdded) << g.describe();
    EXPECT_EQ(nProto, refN) << g.describe();
    // The whole buffer is compared, so the two must also agree on what they leave in it when
    // nothing is appended.
    EXPECT_TRUE(sameBits(proto, refProto)) << g.describe();
    EXPECT_EQ(match, refMatch) << g.describe();
  }
}

}  // namespace
}  // namespace pointproto::testing
