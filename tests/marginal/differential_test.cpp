// The library's fast marginal path against the plain reference, on many
// seeded random inputs full of ties (small integer coordinates, equal costs,
// tolerance 0 and positive), with now and then a NaN or an infinity.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "marginal/candidates.h"
#include "marginal/evaluation.h"
#include "marginal/marginal_support.h"
#include "marginal/search.h"
#include "marginal_reference.h"

namespace pointproto::testing {
namespace {

using distance::MatchSettings;
namespace plain = reference::marginal;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Equal to the last bit (any NaN equals any NaN).
bool same(double a, double b) {
  // Comparing the bits also tells 0.0 from -0.0, which == would call equal. NaNs need the second
  // test because their sign and payload bits may differ.
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// Seventeen significant digits are enough to tell any two different doubles apart, so a mismatch
// in the last bit is visible in the failure message.
std::string show(const std::vector<double>& v) {
  std::ostringstream out;
  out.precision(17);
  for (double x : v) out << ' ' << x;
  return out.str();
}

// One random problem: a collection, the distance model and the match settings. Both
// implementations receive the same instance, and describe() prints it when a trial fails.
struct Instance {
  TestCollection c;
  TestModel model;
  MatchSettings settings;

  std::string describe() const {
    std::ostringstream out;
    out << c.describe() << "\n weights";
    for (double w : model.weights) out << ' ' << w;
    out << " kinds";
    for (int k : model.kinds) out << ' ' << k;
    out << " power " << model.power << " ins " << settings.insertCost << " del " << settings.deleteCost << " tol "
        << settings.tolerance << " depth " << settings.searchDepth << " greedy " << settings.greedyOnly;
    return out.str();
  }
};

// A random instance; `odd` lets NaN and infinities in now and then.
Instance randomInstance(std::mt19937& rng, std::size_t maxPatterns, std::size_t maxPerPattern, bool odd) {
  // Every choice comes from the one generator, so adding, removing or moving a draw changes all
  // later instances of a seed. The standard fixes the numbers of mt19937 but not those of the
  // distributions, so a trial number identifies the same input only with the same standard
  // library.
  std::uniform_int_distribution<int> pick(0, 19), dims(1, 3);
  Instance r;
  const std::size_t nDims = static_cast<std::size_t>(dims(rng));
  r.c = randomCollection(rng, maxPatterns, maxPerPattern, nDims, 4);
  // About one odd instance in twenty gets a single special coordinate: NaN half the time,
  // otherwise plus or minus infinity. The test for an empty collection is needed because size() -
  // 1 would wrap around to a huge upper bound.
  if (odd && pick(rng) == 0 && !r.c.points.empty())
    r.c.points[std::uniform_int_distribution<std::size_t>(0, r.c.points.size() - 1)(rng)] = pick(rng) < 10
                                                                                                ? nan
                                                                                                : (pick(rng) < 10
                                                                                                       ? inf
                                                                                                       : -inf);
  // Supplies vectors of the right length; the kinds, weights and power are then overwritten.
  r.model = euclidean(nDims);
  for (std::size_t d = 0; d < nDims; ++d) {
    r.model.kinds[d] = pick(rng) < 14 ? 1 : 0;
    // Weight 1 comes up in 70 percent of the draws, and 2 and 0.5 in 15 percent each. Frequent
    // equal weights keep ties between distances common.
    r.model.weights[d] = pick(rng) < 14 ? 1.0 : (pick(rng) < 10 ? 2.0 : 0.5);
  }
  r.model.power = pick(rng) < 14 ? 1.0 : 2.0;
  // Twenty pick values spread evenly over five costs, so insertCost and deleteCost are equal in
  // about a fifth of the instances.
  const double costs[] = {0.5, 1, 1.5, 2, 3};
  r.settings.insertCost = costs[pick(rng) % 5];
  r.settings.deleteCost = costs[pick(rng) % 5];
  if (odd && pick(rng) == 0) r.settings.insertCost = inf;
  // Zero is listed twice, so half of the instances have no tolerance.
  const double tolerances[] = {0.0, 0.0, 0.25, 0.5};
  r.settings.tolerance = tolerances[pick(rng) % 4];
  r.settings.searchDepth = std::uniform_int_distribution<int>(-1, 2)(rng);
  // Gives 0, 1 or 2, so a nonzero value other than 1 is passed as well.
  r.settings.greedyOnly = pick(rng) % 3;
  return r;
}

// Coordinates are whole numbers from 0 to 4, with 0.5 added to one in ten, so that points often
// coincide or lie equally far apart. With `odd` set, about one value in forty is NaN.
std::vector<double> randomPoints(std::mt19937& rng, std::size_t n, std::size_t nDims, bool odd) {
  std::uniform_int_distribution<int> coord(0, 4), pick(0, 39);
  std::vector<double> v(n * nDims);
  for (double& x : v) x = odd && pick(rng) == 0 ? nan : coord(rng) + (pick(rng) < 4 ? 0.5 : 0.0);
  return v;
}

// ---------------------------------------------------------------------------

TEST(FastPath, CheckLatticeEqualsThePlainEvaluation) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> protoSize(0, 6), latticeSize(1, 6);
  // Every fourth trial allows special values, both in the instance and in the prototype and
  // lattice. The prototype may be empty, while the lattice has at least one point.
  for (int trial = 0; trial < 4000; ++trial) {
    const Instance r = randomInstance(rng, 4, 7, trial % 4 == 0);
    const std::size_t nDims = r.c.nDims;
    const std::size_t nWork = static_cast<std::size_t>(protoSize(rng));
    const std::size_t nLattice = static_cast<std::size_t>(latticeSize(rng));
    const std::vector<double> work = randomPoints(rng, nWork, nDims, trial % 4 == 0);
    const std::vector<double> lattice = randomPoints(rng, nLattice, nDims, trial % 4 == 0);
    // The two outputs start from different values, so an entry that neither implementation writes
    // fails the comparison instead of passing as equal. The other tests that compare scores do the
    // same.
    std::vector<double> fast(nLattice, -1.0), slow(nLattice, -2.0);
    marginal::checkLattice(r.c.view(), lattice, nLattice, work, nWork, r.model.view(), r.settings, fast);
    plain::checkLattice(r.c.view(), lattice, nLattice, work, nWork, r.model.view(), r.settings, slow);
    ASSERT_TRUE(same(fast, slow)) << "trial " << trial << "\n fast" << show(fast) << "\n plain" << show(slow)
                                  << "\n prototype" << show(work) << "\n lattice" << show(lattice) << "\n"
                                  << r.describe();
  }
}

// Larger prototypes and patterns under the exchange improvement, where swaps
// follow one another after a pair.
TEST(FastPath, CheckLatticeWithExchangesOnLargerPatterns) {
  // Uses up to 16 points per pattern and 14 in the prototype, against 7 and 6 in the test above,
  // and no NaN or infinity.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> protoSize(2, 14), latticeSize(1, 4), pick(0, 9);
  for (int trial = 0; trial < 1500; ++trial) {
    Instance r = randomInstance(rng, 3, 16, false);
    // The settings drawn at random are overwritten here, so that all trials take the same search
    // mode and differ in their points, tolerance and costs.
    r.settings.searchDepth = 0;
    r.settings.greedyOnly = 0;
    r.settings.tolerance = pick(rng) < 8 ? 0.0 : 0.25;
    // Equal costs, at or above the largest that randomInstance draws, make it dear to leave a
    // point unmatched and so favour pairing.
    r.settings.insertCost = r.settings.deleteCost = pick(rng) < 5 ? 3.0 : 6.0;
    const std::size_t nDims = r.c.nDims;
    const std::size_t nWork = static_cast<std::size_t>(protoSize(rng));
    const std::size_t nLattice = static_cast<std::size_t>(latticeSize(rng));
    const std::vector<double> work = randomPoints(rng, nWork, nDims, false);
    const std::vector<double> lattice = randomPoints(rng, nLattice, nDims, false);
    std::vector<double> fast(nLattice, -1.0), slow(nLattice, -2.0);
    marginal::checkLattice(r.c.view(), lattice, nLattice, work, nWork, r.model.view(), r.settings, fast);
    plain::checkLattice(r.c.view(), lattice, nLattice, work, nWork, r.model.view(), r.settings, slow);
    ASSERT_TRUE(same(fast, slow)) << "trial " << trial << "\n fast" << show(fast) << "\n plain" << show(slow)
                                  << "\n prototype" << show(work) << "\n lattice" << show(lattice) << "\n"
                                  << r.describe();
  }
}

TEST(FastPath, ScoresEqualThePlainScores) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> pick(0, 19);
  for (int trial = 0; trial < 3000; ++trial) {
    Instance r = randomInstance(rng, 4, 7, trial % 3 == 0);
    const std::size_t nDims = r.c.nDims, n = r.c.nPoints();
    std::vector<std::int32_t> protoMatch(n);
    // Six in ten points are unmatched; the others get prototype index 0, 1 or 2. No prototype
    // stands behind these indices, as the scoring takes only the match list.
    for (auto& m : protoMatch) m = pick(rng) < 12 ? -1 : pick(rng) % 3;
    std::vector<double> weights(nDims);
    for (double& w : weights) {
      const int k = pick(rng);
      // Besides ordinary weights this draws 0, -1, NaN, infinity and -0.0. The last equals 0 in
      // comparisons but can change the sign of a zero result, which the bitwise check would
      // notice.
      w = k < 12 ? 1.0 : k < 14 ? 0.5 : k < 16 ? 0.0 : k < 17 ? -1.0 : k < 18 ? nan : k < 19 ? inf : -0.0;
    }
    double ins = r.settings.insertCost, del = r.settings.deleteCost;
    if (pick(rng) == 0) ins = pick(rng) < 10 ? -inf : nan;
    if (pick(rng) == 0) del = pick(rng) < 10 ? inf : nan;
    // Must come after the special insertCost above, which it overrides. With insertCost 0, a value
    // that coincides with a point scores distance 0 less 0, so the sign of zero and ties at zero
    // come into play.
    if (pick(rng) == 0) ins = 0.0;  // exact zeros of h
    // Candidate values: the collection's own (tolerance 0), plus some others.
    std::vector<double> values(n * nDims + 3 * nDims);
    std::vector<std::int32_t> start(nDims);
    // Tolerance 0 keeps repeated values too, so the table has duplicates wherever points share a
    // coordinate.
    std::size_t nCand = marginal::getPTC(r.c.points, n, nDims, std::vector<double>(nDims, 0.0), values, start);
    // start has no entry for the end of the last coordinate, so the length of values has to mark
    // it. Without this cut the spare room would count as candidates.
    values.resize(nCand);
    std::vector<double> extended;
    std::vector<std::int32_t> extendedStart;
    // Rebuilds the table with extra values for each coordinate. The start is recorded before
    // anything is appended, and the additions go directly behind the coordinate's own values,
    // because its range must stay contiguous.
    for (std::size_t d = 0; d < nDims; ++d) {
      extendedStart.push_back(static_cast<std::int32_t>(extended.size()));
      const auto [first, last] = marginal::CandidateTable{values, start}.range(d);
      extended.insert(extended.end(), values.begin() + static_cast<std::ptrdiff_t>(first),
                      values.begin() + static_cast<std::ptrdiff_t>(last));
      // A multiple of 0.25 from 0 to 4.75, which often falls between the points' coordinates. It
      // also gives each coordinate at least one candidate when the collection has no points.
      extended.push_back(pick(rng) * 0.25);
      if (pick(rng) == 0) extended.push_back(pick(rng) < 10 ? nan : inf);
    }
    const marginal::CandidateTable cand{extended, extendedStart};
    std::vector<double> fast(extended.size(), -1.0), slow(extended.size(), -2.0);
    marginal::margKernWMatch(r.c.view(), protoMatch, cand, weights, ins, del, fast);
    plain::margKernWMatch(r.c.view(), protoMatch, cand, weights, ins, del, slow);
    ASSERT_TRUE(same(fast, slow)) << "trial " << trial << "\n fast" << show(fast) << "\n plain" << show(slow)
                                  << "\n values" << show(extended) << " weights" << show(weights) << " ins " << ins
                                  << " del " << del << "\n"
                                  << r.describe();
  }
}

// Everything a driver hands back, kept together so that two runs can be compared field by field.
struct DriverRun {
  std::vector<double> proto;
  std::vector<std::int32_t> protoMatch;
  marginal::PrototypeResult result;
};

// The implementation is a parameter, so both drivers run with identical arguments and identically
// prepared buffers.
template <class Builder>
DriverRun runDriver(Builder build, const Instance& r, const std::vector<std::int32_t>& sizes,
                    const std::vector<double>& spacing, const std::vector<double>& tolerance, std::size_t maxSize) {
  DriverRun out;
  // The buffer is later compared over its full length, not just the first nProto points. A write
  // beyond the result by one implementation alone therefore shows against the -99 fill.
  out.proto.assign(maxSize * r.c.nDims, -99.0);
  out.protoMatch.assign(r.c.nPoints(), 99);
  out.result = build(r.c.view(), r.model.view(), r.settings, marginal::LatticeSettings{sizes, spacing}, tolerance,
                     maxSize, out.proto, out.protoMatch);
  return out;
}

TEST(FastPath, MarginalPrototypeEqualsThePlainDriver) {
  std::mt19937 rng(3);
  // maxSize goes from 0 to 7 independently of the collection, so the limit may be smaller than the
  // largest pattern, and at 0 there is no room for a single point.
  std::uniform_int_distribution<int> pick(0, 3), size(1, 4), maxSize(0, 7);
  for (int trial = 0; trial < 3000; ++trial) {
    const Instance r = randomInstance(rng, 4, 7, trial % 5 == 0);
    std::vector<std::int32_t> sizes;
    std::vector<double> spacing, tolerance;
    for (std::size_t d = 0; d < r.c.nDims; ++d) {
      sizes.push_back(size(rng));
      spacing.push_back(pick(rng) * 0.1);
      // The second pick can be 0 as well, so the tolerance is 0 in 7 of 16 cases and otherwise
      // 0.5, 1 or 1.5.
      tolerance.push_back(pick(rng) == 0 ? 0.0 : pick(rng) * 0.5);
    }
    const std::size_t maxProto = static_cast<std::size_t>(maxSize(rng));
    const DriverRun fast = runDriver(marginal::margPT, r, sizes, spacing, tolerance, maxProto);
    const DriverRun slow = runDriver(plain::margPT, r, sizes, spacing, tolerance, maxProto);
    std::ostringstream where;
    where << "trial " << trial << " sizes";
    for (int s : sizes) where << ' ' << s;
    where << " spacing" << show(spacing) << " tolerance" << show(tolerance) << " maxPatternSize " << maxProto << "\n"
          << r.describe();
    // The counts are checked first, since a difference there explains any that follow in the
    // coordinates or matches.
    ASSERT_EQ(fast.result.nProto, slow.result.nProto) << where.str();
    ASSERT_TRUE(same(fast.result.objective, slow.result.objective))
        << fast.result.objective << " vs " << slow.result.objective << "\n"
        << where.str();
    ASSERT_TRUE(same(fast.proto, slow.proto)) << show(fast.proto) << " vs" << show(slow.proto) << "\n" << where.str();
    ASSERT_EQ(fast.protoMatch, slow.protoMatch) << where.str();
  }
}

TEST(FastPath, PointSearchEqualsThePlainSearch) {
  std::mt19937 rng(4);
  std::uniform_int_distribution<int> pick(0, 3), size(1, 4), protoSize(0, 5);
  for (int trial = 0; trial < 1500; ++trial) {
    const Instance r = randomInstance(rng, 4, 7, trial % 5 == 0);
    const std::size_t nDims = r.c.nDims, n = r.c.nPoints();
    std::vector<std::int32_t> sizes;
    std::vector<double> spacing;
    for (std::size_t d = 0; d < nDims; ++d) {
      sizes.push_back(size(rng));
      spacing.push_back(pick(rng) * 0.1);
    }
    std::vector<double> values(n * nDims);
    std::vector<std::int32_t> start(nDims);
    // The argument is evaluated before resize runs, so getPTC fills the full-size buffer first,
    // and only then is it cut to the number of values returned.
    values.resize(marginal::getPTC(r.c.points, n, nDims, std::vector<double>(nDims, 0.25), values, start));
    const marginal::CandidateTable cand{values, start};
    const std::size_t nWork = static_cast<std::size_t>(protoSize(rng));
    std::vector<double> work = randomPoints(rng, nWork, nDims, false);
    // Adds room for the one point the search may append; -99 marks it as unwritten.
    work.resize((nWork + 1) * nDims, -99.0);
    std::vector<std::int32_t> protoMatch(n);
    // These matches are drawn at random, not computed from work, so the search also meets states
    // that a driver run need not reach.
    for (auto& m : protoMatch) m = pick(rng) == 0 ? 0 : -1;
    // The box encloses all coordinates that randomPoints can draw, 0 to 4.5, with the upper bound
    // falling exactly on the largest.
    std::vector<double> lower(nDims, -0.5), upper(nDims, 4.5);

    // Each implementation gets its own prototype buffer and box, because these are compared after
    // the calls and one run must not feed the other.
    std::vector<double> fastWork = work, slowWork = work, fastLower = lower, fastUpper = upper, slowLower = lower,
                        slowUpper = upper;
    const auto fast = marginal::addPTPt(r.c.view(), protoMatch, cand, r.model.view(), r.settings, {sizes, spacing},
                                        fastWork, nWork, fastLower, fastUpper);
    const auto slow = plain::addPTPt(r.c.view(), protoMatch, cand, r.model.view(), r.settings, {sizes, spacing},
                                     slowWork, nWork, slowLower, slowUpper);
    const std::string where = "trial " + std::to_string(trial) + "\n" + r.describe();
    // Both must agree on whether a point was found before either result is read; dereferencing an
    // empty optional is undefined.
    ASSERT_EQ(fast.has_value(), slow.has_value()) << where;
    if (fast) {
      ASSERT_TRUE(same(*fast, *slow)) << *fast << " vs " << *slow << "\n" << where;
    }
    // Also checked when no point was found, so both must leave the buffer and the box in the same
    // state in that case too.
    ASSERT_TRUE(same(fastWork, slowWork)) << where;
    ASSERT_TRUE(same(fastLower, slowLower) && same(fastUpper, slowUpper)) << where;
  }
}

// Larger collections, as the driver meets them: jittered copies of one shape
// with the coordinates rounded to a coarse grid, so that costs tie often.
TEST(FastPath, MarginalPrototypeOfJitteredCopies) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coord(0, 12), jitter(-1, 1), pick(0, 9);
  for (int trial = 0; trial < 60; ++trial) {
    // Gives 3 to 6 patterns cut from a shape of 6 to 15 points.
    const std::size_t nPatterns = 3 + static_cast<std::size_t>(pick(rng) % 4),
                      perPattern = 6 + static_cast<std::size_t>(pick(rng));
    std::vector<double> shape(perPattern * 2);
    for (double& v : shape) v = coord(rng);
    std::vector<Row> rows;
    std::vector<double> weights;
    for (std::size_t p = 0; p < nPatterns; ++p) {
      weights.push_back(pick(rng) < 8 ? 1.0 : 2.0);
      for (std::size_t i = 0; i < perPattern; ++i) {
        // Leaves out about one point in ten, so the patterns differ in size and a shape point may
        // have no counterpart in some of them.
        if (pick(rng) == 0) continue;
        // Labels count from 1, hence p + 1. Jitter moves a coordinate by one grid step before
        // halving: 7 with jitter -1 becomes 3.0, so all coordinates are multiples of 0.5 from -0.5
        // to 6.5.
        rows.push_back({static_cast<std::int32_t>(p + 1),
                        {(shape[2 * i] + jitter(rng)) * 0.5, (shape[2 * i + 1] + jitter(rng)) * 0.5}});
      }
    }
    Instance r;
    r.c = collection(2, weights, rows);
    r.model = euclidean(2);
    // The last three settings change with periods 3, 7 and 2. These have no common factor, so all
    // their combinations occur within 42 of the 60 trials.
    r.settings = {1.0, 1.0, trial % 3 == 0 ? 0.1 : 0.0, trial % 7 == 0 ? 1 : 0, trial % 2};
    const std::vector<std::int32_t> sizes{3, 3};
    const std::vector<double> spacing{0.1, 0.1}, tolerance{0.01, 0.01};
    // No pattern has more than perPattern points, so the size limit passed here is above the
    // largest pattern, unlike in the random driver test.
    const DriverRun fast = runDriver(marginal::margPT, r, sizes, spacing, tolerance, perPattern + 2);
    const DriverRun slow = runDriver(plain::margPT, r, sizes, spacing, tolerance, perPattern + 2);
    const std::string where = "trial " + std::to_string(trial) + "\n" + r.describe();
    ASSERT_EQ(fast.result.nProto, slow.result.nProto) << where;
    ASSERT_TRUE(same(fast.result.objective, slow.result.objective)) << where;
    ASSERT_TRUE(same(fast.proto, slow.proto)) << where;
    ASSERT_EQ(fast.protoMatch, slow.protoMatch) << where;
  }
}

}  // namespace
}  // namespace pointproto::testing
