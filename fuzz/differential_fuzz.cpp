// The fast paths of the core against the plain references of tests/reference
// on the same decoded input: outputs equal to the last bit (a NaN matching any
// NaN), matchings equal entry for entry. Sizes stay where the plain versions
// are quick and where both are defined to agree exactly (the nearest-neighbour
// distance on at most twelve times in all, so at most twelve are undecided).
#include <vector>

#include "distance/stdist.h"
#include "distance_reference.h"
#include "fuzz_support.h"
#include "grid/kern.h"
#include "grid/kern_proto.h"
#include "grid_reference.h"
#include "marginal/candidates.h"
#include "marginal/evaluation.h"
#include "marginal/search.h"
#include "marginal_reference.h"
#include "msu_reference.h"
#include "trains/msu_dist.h"
#include "trains/proto.h"
#include "trains/sort_this.h"
#include "trains/vp_alg.h"
#include "trains_reference.h"

using namespace pointproto;
using namespace pointproto::fuzz;

namespace {

// Fills the vector in index order from the input stream. A call such as values(in, in.below(41))
// reads the length before the contents, because the argument is evaluated before the body runs.
// With n zero nothing is drawn.
std::vector<double> values(Input& in, std::size_t n) {
  std::vector<double> v(n);
  for (double& x : v) x = in.value();
  return v;
}

// The four-iterator form of std::equal also compares lengths, so vectors of different size are
// unequal instead of being read past the end.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameValue);
}

// Sorts numbers upwards with NaNs after them. A bare a < b is no strict weak order once a NaN
// occurs, which std::stable_sort requires. Here (1, NaN) gives true, (NaN, 1) false and (NaN, NaN)
// false, so NaNs form one class at the end. Zeros of either sign compare equal and keep their
// drawn order.
void ascending(std::vector<double>& v) {
  std::stable_sort(v.begin(), v.end(), [](double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
  });
}

// Point-pair cost and match settings of the multi-dimensional routines.
struct Settings {
  std::vector<double> dimWeights;
  std::vector<std::int32_t> dimKinds;
  distance::CostModel model;
  distance::MatchSettings match;

  // Both vectors are sized first and filled by the loops before the model is built from them, so
  // the assignment to model has to stay after the loops.
  Settings(Input& in, std::size_t dims) : dimWeights(dims), dimKinds(dims) {
    for (double& w : dimWeights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0, -1.0});
    // Maps the draws 0, 1, 2 to the kinds -1, 0, 1.
    for (std::int32_t& k : dimKinds) k = static_cast<std::int32_t>(in.below(3)) - 1;
    model = {dimWeights, dimKinds, in.setting({1.0, 1.0, 2.0, 0.5, 0.0})};
    match.insertCost = in.setting({1.0, 2.0, 5.0, 0.5, 0.0, 3.5});
    match.deleteCost = in.setting({1.0, 2.0, 5.0, 0.5, 0.0, 3.5});
    match.tolerance = in.setting({0.0, 0.0, 0.0, 0.5, -0.5});
    // Ranges from -1 to 3, so a negative depth and zero are both tried.
    match.searchDepth = static_cast<std::int32_t>(in.below(5)) - 1;
    // Takes 0, 1 or 2, although the name reads like a yes/no flag.
    match.greedyOnly = static_cast<std::int32_t>(in.below(3));
  }
};

// A labelled collection for the grid and marginal routines.
struct Labelled {
  // Members are initialised in the order of declaration, and points needs n and dims, weights
  // needs patterns, labels needs n. Moving the sizes below the vectors would size those from unset
  // values.
  std::size_t n, dims, patterns;
  std::vector<double> points, weights;
  std::vector<std::int32_t> labels;

  // Gives 0 to mostPoints points, 1 to mostDims dimensions and 0 to 3 patterns. Empty collections
  // and collections without patterns are therefore normal input for the routines, while dims is at
  // least one.
  Labelled(Input& in, std::size_t mostPoints, std::size_t mostDims)
      : n(in.below(static_cast<std::uint32_t>(mostPoints + 1))),
        dims(1 + in.below(static_cast<std::uint32_t>(mostDims))),
        patterns(in.below(4)),
        points(values(in, n * dims)),
        weights(patterns),
        labels(n) {
    for (double& w : weights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0});
    for (std::int32_t& l : labels) l = drawLabel(in, static_cast<std::int32_t>(patterns));
  }
  LabelledCollection view() const {
    // The point count goes along separately because points holds n * dims numbers: 3 points in 2
    // dimensions make 6 values.
    return {.points = points,
            .nPoints = n,
            .nDims = dims,
            .labels = labels,
            .nPatterns = patterns,
            .patternWeights = weights};
  }
};

// Draws for each point either a prototype index below nProto or -1 for unmatched. Two of the
// nProto + 2 outcomes mean -1: with nProto 2, draws 0 and 1 stay and 2 and 3 become -1; with
// nProto 0 every entry is -1. Entries are drawn independently, so several points, even of one
// pattern, may share an index.
std::vector<std::int32_t> protoMatchOf(Input& in, std::size_t n, std::size_t nProto) {
  std::vector<std::int32_t> m(n);
  for (std::int32_t& x : m) {
    const std::uint32_t k = in.below(static_cast<std::uint32_t>(nProto + 2));
    x = k < nProto ? static_cast<std::int32_t>(k) : -1;
  }
  return m;
}

// Compares the distance and both matchings of two patterns of up to ten points. dims may be 0
// here, which leaves p1 and p2 empty while n1 and n2 stay as drawn, so the counts can't be derived
// from the vectors.
void diffStdist(Input& in) {
  const std::size_t n1 = in.below(11), n2 = in.below(11), dims = in.below(3);
  const std::vector<double> p1 = values(in, n1 * dims), p2 = values(in, n2 * dims);
  const Settings s(in, dims);
  std::vector<std::int32_t> f1(n1), f2(n2), r1(n1), r2(n2);
  const double fast = distance::stdist(p1, n1, p2, n2, s.model, s.match, f1, f2);
  const double plain = reference::distance::stdist(p1, n1, p2, n2, s.model, s.match, r1, r2);
  FUZZ_CHECK(sameValue(fast, plain) && f1 == r1 && f2 == r2);
}

// Sorts two copies of one unsorted vector in place. The comparison uses sameBits where the other
// checks use sameValue, so the order in which zeros of different sign or differing NaNs end up
// counts as well.
void diffSortThis(Input& in) {
  std::vector<double> fast = values(in, in.below(41)), plain = fast;
  trains::sortThis(fast);
  reference::trains::sortThis(plain);
  FUZZ_CHECK(std::equal(fast.begin(), fast.end(), plain.begin(), plain.end(),
                        [](double a, double b) { return sameBits(a, b); }));
}

void diffVpAlg(Input& in) {
  std::vector<double> a = values(in, in.below(21)), b = values(in, in.below(21));
  // About the order only: the routine is compared on sorted trains and on trains left as drawn.
  if (in.flag()) {
    ascending(a);
    ascending(b);
  }
  // Braced initialisers are evaluated from left to right, so the three costs come off the stream
  // in a fixed order. Ordinary function arguments would not promise that.
  const trains::VpCosts costs{in.setting({1.0, 0.5, 2.0, 0.0}), in.setting({1.0, 0.5, 2.0, 0.0}),
                              in.setting({1.0, 0.5, 2.0, 0.0})};
  std::vector<std::int32_t> f1(a.size()), f2(b.size()), r1(a.size()), r2(b.size());
  const double fast = trains::vpAlg(a, b, costs, f1, f2);
  const double plain = reference::trains::vpAlg(a, b, costs, r1, r2);
  FUZZ_CHECK(sameValue(fast, plain) && f1 == r1 && f2 == r2);
  // vpDistance takes no matching buffers, yet has to give the same distance as vpAlg. Comparing it
  // with the fast result suffices, as that was just checked against the plain one.
  FUZZ_CHECK(sameValue(trains::vpDistance(a, b, costs), fast));
}

void diffMsuDist(Input& in) {
  const std::size_t n1 = in.below(13);
  // The second length depends on the first to hold the total at twelve: n1 = 5 leaves below(8), at
  // most 7, and n1 = 12 leaves below(1), which is 0. The bound passed to below is thus at least
  // one.
  std::vector<double> a = values(in, n1), b = values(in, in.below(static_cast<std::uint32_t>(13 - n1)));
  ascending(a);
  ascending(b);
  const double shift = in.setting({1.0, 0.5, 2.0, 0.0}), unmatched = in.setting({1.0, 0.5, 2.0, 0.0, 4.0});
  FUZZ_CHECK(
      sameValue(trains::ppdist093004(a, b, shift, unmatched), reference::trains::ppdist093004(a, b, shift, unmatched)));
}

// Decodes one-dimensional trains once and runs either the msu or the vp pair of prototype searches
// on them; the decoding is the same for both.
void diffTrainProto(Input& in, bool msu) {
  const std::size_t n = in.below(11), patterns = in.below(4);
  const std::vector<double> points = values(in, n);
  std::vector<std::int32_t> labels(n);
  for (std::int32_t& l : labels) l = drawLabel(in, static_cast<std::int32_t>(patterns));
  std::vector<double> weights(patterns);
  for (double& w : weights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0, 10.0});
  const LabelledCollection c{.points = points,
                             .nPoints = points.size(),
                             .nDims = 1,
                             .labels = labels,
                             .nPatterns = patterns,
                             .patternWeights = weights};
  const trains::ProtoSettings s{static_cast<std::int32_t>(in.below(5)) - 1, in.setting({1.0, 0.5, 2.0, 0.0}),
                                in.setting({1.0, 0.5, 2.0, 0.0}),           in.setting({1.0, 0.5, 2.0, 0.0}),
                                in.setting({0.0, 0.0, 1e-9, 0.5}),          in.setting({0.1, 0.0, 0.5, 1.0})};
  // Both buffers start as zeros and are later compared over all four slots, so a write beyond the
  // reported nProto by just one version shows up too.
  std::vector<double> fastProto(4, 0.0), plainProto(4, 0.0);
  const auto fast = msu ? trains::msuProto(c, s, fastProto) : trains::vpProto(c, s, fastProto);
  const auto plain = msu ? reference::trains::msuProto(c, s, plainProto) : reference::trains::vpProto(c, s, plainProto);
  FUZZ_CHECK(fast.nProto == plain.nProto && sameValue(fast.objective, plain.objective) && same(fastProto, plainProto));
}

// One flag chooses between a single kernAddPt step on a made-up state and a complete kernProto run
// on the same kind of collection.
void diffGrid(Input& in) {
  const Labelled l(in, 8, 2);
  const Settings s(in, l.dims);
  const grid::CostSettings costs{s.model, s.match.insertCost, s.match.deleteCost};
  const LabelledCollection c = l.view();
  if (in.flag()) {  // one growth step from a given matching
    const std::size_t nProto = in.below(3), nCandidates = in.below(6);
    const std::vector<double> gridPoints = values(in, nCandidates * l.dims);
    std::vector<std::int32_t> fastMatch = protoMatchOf(in, l.n, nProto), plainMatch = fastMatch;
    // Holds one point more than nProto, the room for a point the step may add. The spare slot
    // starts with drawn values, equal in both copies, and is part of the comparison.
    std::vector<double> fastProto = values(in, (nProto + 1) * l.dims), plainProto = fastProto;
    std::size_t fastSize = nProto, plainSize = nProto;
    const bool fast = grid::kernAddPt(c, fastMatch, costs, fastProto, fastSize, gridPoints, nCandidates);
    const bool plain = reference::grid::kernAddPt(c, plainMatch, costs, plainProto, plainSize, gridPoints, nCandidates);
    FUZZ_CHECK(fast == plain && fastSize == plainSize && fastMatch == plainMatch && same(fastProto, plainProto));
    return;
  }
  std::vector<double> tolerance(l.dims);
  std::vector<std::int32_t> maxValues(l.dims);
  for (double& t : tolerance) t = in.setting({0.5, 0.0, 1.0, 0.1});
  for (std::int32_t& m : maxValues) m = static_cast<std::int32_t>(in.below(5));
  const grid::GridSettings g{tolerance, maxValues};
  std::vector<double> fastProto(l.n * l.dims), plainProto(l.n * l.dims);
  // Prefilled with 4 in both, so an entry that only one version writes differs unless it happens
  // to write 4.
  std::vector<std::int32_t> fastMatch(l.n, 4), plainMatch(l.n, 4);
  // The last argument exists only in the fast version and is either 0 or the largest size_t. The
  // result has to equal the plain one under both.
  const auto fast = grid::kernProto(c, costs, g, fastProto, fastMatch, in.flag() ? 0 : std::size_t(-1));
  const auto plain = reference::grid::kernProto(c, costs, g, plainProto, plainMatch);
  FUZZ_CHECK(fast.nProto == plain.nProto && sameValue(fast.objective, plain.objective) && fastMatch == plainMatch);
  // Only the first nProto points are compared; slots after them may differ. The plain range is
  // given by its start alone, so this relies on the equal nProto checked just before: 2 points in
  // 2 dimensions compare 4 values.
  FUZZ_CHECK(std::equal(fastProto.begin(), fastProto.begin() + static_cast<std::ptrdiff_t>(fast.nProto * l.dims),
                        plainProto.begin(), sameValue));
}

void diffMarginal(Input& in) {
  const Labelled l(in, 8, 2);
  const Settings s(in, l.dims);
  const LabelledCollection c = l.view();
  // The candidate table of the collection, as the driver builds it.
  std::vector<double> dimTolerance(l.dims);
  for (double& t : dimTolerance) t = in.setting({0.01, 0.0, 0.5, 1.0});
  std::vector<double> candValues(l.n * l.dims);
  std::vector<std::int32_t> candStart(l.dims);
  // The buffer starts at n * dims values and is then cut to the count getPTC returns. The table is
  // made after that, so it covers just the values in use.
  candValues.resize(marginal::getPTC(l.points, l.n, l.dims, dimTolerance, candValues, candStart));
  const marginal::CandidateTable cand{candValues, candStart};
  std::vector<std::int32_t> latticeSizes(l.dims);
  std::vector<double> spacing(l.dims);
  for (std::int32_t& z : latticeSizes) z = 1 + static_cast<std::int32_t>(in.below(3));
  for (double& f : spacing) f = in.setting({0.1, 0.0, 0.25, 0.5});
  const marginal::LatticeSettings lattice{latticeSizes, spacing};

  switch (in.below(4)) {
    case 0: {
      // Indices are 0, 1 or -1.
      const std::vector<std::int32_t> match = protoMatchOf(in, l.n, 2);
      std::vector<double> fast(candValues.size()), plain(candValues.size());
      marginal::margKernWMatch(c, match, cand, s.dimWeights, s.match.insertCost, s.match.deleteCost, fast);
      reference::marginal::margKernWMatch(c, match, cand, s.dimWeights, s.match.insertCost, s.match.deleteCost, plain);
      FUZZ_CHECK(same(fast, plain));
      break;
    }
    case 1: {
      const std::size_t nLattice = in.below(5), nWork = in.below(3);
      const std::vector<double> points = values(in, nLattice * l.dims), work = values(in, nWork * l.dims);
      std::vector<double> fast(nLattice), plain(nLattice);
      marginal::checkLattice(c, points, nLattice, work, nWork, s.model, s.match, fast);
      reference::marginal::checkLattice(c, points, nLattice, work, nWork, s.model, s.match, plain);
      FUZZ_CHECK(same(fast, plain));
      break;
    }
    case 2: {
      // The matching is drawn against two prototype points whatever nWork turns out to be, so an
      // index may lie at or beyond nWork, such as 1 with nWork 0.
      const std::vector<std::int32_t> match = protoMatchOf(in, l.n, 2);
      const std::size_t nWork = in.below(3);
      // One point more than nWork, for the point to be added. The work points and both bounds are
      // passed as separate copies of the same draws, since they are compared after the calls.
      std::vector<double> fastWork = values(in, (nWork + 1) * l.dims), plainWork = fastWork;
      std::vector<double> fastLower = values(in, l.dims), fastUpper = values(in, l.dims);
      std::vector<double> plainLower = fastLower, plainUpper = fastUpper;
      const auto fast = marginal::addPTPt(c, match, cand, s.model, s.match, lattice, fastWork, nWork, fastLower,
                                          fastUpper);
      const auto plain = reference::marginal::addPTPt(c, match, cand, s.model, s.match, lattice, plainWork, nWork,
                                                      plainLower, plainUpper);
      // The order of the tests matters: the optionals are dereferenced only once both are known to
      // hold a value. The buffers below are compared even when neither does.
      FUZZ_CHECK(fast.has_value() == plain.has_value() && (!fast || sameValue(*fast, *plain)));
      FUZZ_CHECK(same(fastWork, plainWork) && same(fastLower, plainLower) && same(fastUpper, plainUpper));
      break;
    }
    default: {
      const std::size_t maxSize = in.below(4);
      // Sized for maxSize points, possibly none, and compared in full, so unlike in diffGrid the
      // slots after nProto must agree as well.
      std::vector<double> fastProto(maxSize * l.dims), plainProto(maxSize * l.dims);
      std::vector<std::int32_t> fastMatch(l.n), plainMatch(l.n);
      const auto fast = marginal::margPT(c, s.model, s.match, lattice, dimTolerance, maxSize, fastProto, fastMatch);
      const auto plain = reference::marginal::margPT(c, s.model, s.match, lattice, dimTolerance, maxSize, plainProto,
                                                     plainMatch);
      FUZZ_CHECK(fast.nProto == plain.nProto && sameValue(fast.objective, plain.objective) && fastMatch == plainMatch);
      FUZZ_CHECK(same(fastProto, plainProto));
      break;
    }
  }
}

}  // namespace

// The first draw picks the comparison and the rest of the stream feeds it. Renumbering the cases,
// or adding or reordering draws in a diff function, changes what saved inputs decode to.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.below(8)) {
    case 0: diffStdist(in); break;
    case 1: diffSortThis(in); break;
    case 2: diffVpAlg(in); break;
    case 3: diffMsuDist(in); break;
    case 4: diffTrainProto(in, false); break;
    case 5: diffTrainProto(in, true); break;
    case 6: diffGrid(in); break;
    default: diffMarginal(in); break;
  }
  return 0;
}
