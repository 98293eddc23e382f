// Fuzz target of the grid prototype: makePTC, kern, kernAddPt and kernProto
// called as a host calls them.
#include "fuzz_support.h"
#include "pointproto.h"

using namespace pointproto::fuzz;

namespace {

// A labelled collection with the point-pair cost and the two unmatched costs.
struct Collection {
  // Members initialise in declaration order and later ones use earlier ones: points needs n, dims
  // and null, and labels needs nPatterns. Reordering the fields would read them before they are
  // set.
  bool null;
  // The counts as a host passes them, possibly negative; n, dims and patterns below are the sizes
  // they stand for.
  std::int32_t nPoints, nDims, nPatterns;
  std::size_t n, dims, patterns;
  Heap<double> points;
  Heap<std::int32_t> labels;
  Heap<double> patternWeights, dimWeights;
  Heap<std::int32_t> dimKinds;
  double power, insertCost, deleteCost;

  Collection(Input& in, std::int32_t mostPoints, std::int32_t mostDims)
      : null(in.flag()),
        nPoints(in.count(mostPoints)),
        nDims(in.count(mostDims)),
        nPatterns(in.count(4)),
        n(sizeOf(nPoints)),
        dims(sizeOf(nDims)),
        patterns(sizeOf(nPatterns)),
        points(filled(in, n * dims, null, drawValue)),
        labels(drawLabels(in, n, nPatterns, null)),
        patternWeights(patterns, null),
        dimWeights(dims, null),
        dimKinds(dims, null),
        power(in.setting({1.0, 1.0, 2.0, 0.5, 0.0})),
        insertCost(in.setting({1.0, 0.5, 2.0, 0.0, -1.0})),
        deleteCost(in.setting({1.0, 0.5, 2.0, 0.0})) {
    for (double& w : patternWeights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0});
    for (double& w : dimWeights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0, -1.0});
    for (std::int32_t& k : dimKinds) k = in.integer();
  }
};

// The room makePTC's grid needs: the product over d of min(dimMaxValues[d],
// nPoints), nPoints taking the place of an entry of 0 or less.
std::size_t gridRoom(const Heap<std::int32_t>& dimMaxValues, std::size_t n) {
  // With limits {2, 0} and 5 points this is min(2, 5) * 5 = 10. No dimensions leave the empty
  // product 1, and no points make it 0 as soon as there is a dimension. For the 16 points and 3
  // dimensions drawn here it is at most 4096.
  std::size_t m = 1;
  for (std::int32_t v : dimMaxValues) m *= v > 0 ? std::min(static_cast<std::size_t>(v), n) : n;
  return m;
}

Heap<std::int32_t> drawMaxValues(Input& in, std::size_t dims, bool null) {
  Heap<std::int32_t> maxValues(dims, null);
  for (std::int32_t& v : maxValues) v = in.below(4) == 0 ? in.integer() : static_cast<std::int32_t>(in.below(5));
  return maxValues;
}

Heap<double> drawTolerances(Input& in, std::size_t dims, bool null) {
  Heap<double> tolerance(dims, null);
  for (double& t : tolerance) t = in.setting({0.5, 0.0, 1.0, 0.1, -1.0});
  return tolerance;
}

void fuzzMakePTC(Input& in) {
  const Collection c(in, 16, 3);
  const Heap<double> dimTolerance = drawTolerances(in, c.dims, c.null);
  const Heap<std::int32_t> dimMaxValues = drawMaxValues(in, c.dims, c.null);
  const std::int32_t totalMaxValues = in.integer();
  // totalMaxValues plays no part in the room, so the grid has to fit whatever that value is.
  const std::size_t room = gridRoom(dimMaxValues, c.n);
  Heap<double> grid(room * c.dims, c.null);
  std::int32_t nCandidates = -5;
  makePTC(c.points.get(), &c.nPoints, &c.nDims, dimTolerance.get(), grid.get(), &nCandidates, dimMaxValues.get(),
          &totalMaxValues);
  FUZZ_CHECK(nCandidates >= 0 && static_cast<std::size_t>(nCandidates) <= room);
  // Without dimensions there is one candidate, the point with no coordinates, even for an empty
  // collection.
  if (c.dims == 0) FUZZ_CHECK(nCandidates == 1);
  // Every grid coordinate is a value of the collection's column.
  const std::size_t m = sizeOf(nCandidates);
  // Columns are m apart, the count actually returned, not room: with room for 10 and 6 candidates
  // the second coordinate starts at grid[6].
  for (std::size_t d = 0; d < c.dims; ++d)
    for (std::size_t j = 0; j < m; ++j) FUZZ_CHECK(inColumn(grid[j + d * m], c.points.get(), c.n, d));
}

Heap<std::int32_t> drawProtoMatch(Input& in, std::size_t n, std::size_t nProto, bool null) {
  Heap<std::int32_t> match(n, null);
  for (std::int32_t& m : match) {
    // Two of the nProto + 2 outcomes mean unmatched: for 3 prototype points, 3 and 4 both give -1.
    // Nothing keeps two points of one pattern from getting the same partner, so the routines also
    // see matchings that are not one-to-one.
    const std::uint32_t k = in.below(static_cast<std::uint32_t>(nProto + 2));
    m = k < nProto ? static_cast<std::int32_t>(k) : -1;
  }
  return match;
}

// kern is given no prototype, only the matching, so the 3 below is just the range of indices that
// can occur in it.
void fuzzKern(Input& in) {
  const Collection c(in, 16, 3);
  const Heap<std::int32_t> protoMatch = drawProtoMatch(in, c.n, 3, c.null);
  const Heap<double> candidate = filled(in, c.dims, c.null, drawValue);
  double delta[2];
  for (double& d : delta)
    kern(c.points.get(), &c.nPoints, c.labels.get(), protoMatch.get(), &c.nPatterns, &c.nDims, candidate.get(),
         c.dimWeights.get(), &c.insertCost, &c.deleteCost, &d, c.patternWeights.get(), c.dimKinds.get(), &c.power);
  FUZZ_CHECK(sameBits(delta[0], delta[1]));
}

void fuzzKernAddPt(Input& in) {
  const Collection c(in, 16, 3);
  const std::int32_t nProto = in.count(4);
  const std::size_t size = sizeOf(nProto);
  const Heap<std::int32_t> matchBefore = drawProtoMatch(in, c.n, size, c.null);
  // The buffer has room for one more point. Its first size * dims elements hold the old prototype
  // packed in columns of size rows, and the rest gets 123.0 so that a write there is seen when
  // nothing is appended.
  Heap<double> protoBefore(((size + 1) * c.dims), c.null);
  for (std::size_t k = 0; k < size * c.dims; ++k) protoBefore[k] = in.value();
  for (std::size_t k = size * c.dims; k < protoBefore.size(); ++k) protoBefore[k] = 123.0;
  const std::int32_t nCandidates = in.count(20);
  const std::size_t m = sizeOf(nCandidates);
  const Heap<double> grid = filled(in, m * c.dims, c.null, drawValue);

  // kernAddPt updates the matching, the prototype and the count in place, so each call gets its
  // own copies.
  Heap<std::int32_t> match[2] = {matchBefore, matchBefore};
  Heap<double> proto[2] = {protoBefore, protoBefore};
  std::int32_t count[2] = {nProto, nProto};
  for (int call = 0; call < 2; ++call)
    kernAddPt(c.points.get(), &c.nPoints, c.labels.get(), match[call].get(), &c.nPatterns, &c.nDims, c.dimWeights.get(),
              &c.insertCost, &c.deleteCost, c.patternWeights.get(), c.dimKinds.get(), &c.power, proto[call].get(),
              &count[call], grid.get(), &nCandidates);
  FUZZ_CHECK(count[0] == count[1] && match[0].sameBits(match[1]) && proto[0].sameBits(proto[1]));
  if (count[0] == nProto) {  // nothing appended: nothing written
    FUZZ_CHECK(match[0].sameBits(matchBefore) && proto[0].sameBits(protoBefore));
    return;
  }
  // A call may add one point at most, and none from an empty grid. Growing from 2 to 3 rows moves
  // the second coordinate of point 0 from index 2 to index 3.
  FUZZ_CHECK(static_cast<std::size_t>(count[0]) == size + 1 && m > 0);
  // The old points moved to the layout of size + 1 rows; the new one is a grid point.
  for (std::size_t d = 0; d < c.dims; ++d)
    for (std::size_t i = 0; i < size; ++i)
      FUZZ_CHECK(sameBits(proto[0][i + d * (size + 1)], protoBefore[i + d * size]));
  // All coordinates of the new point must come from one grid row j; comparing each column
  // separately would accept a mix of two candidates.
  bool onGrid = false;
  for (std::size_t j = 0; j < m && !onGrid; ++j) {
    onGrid = true;
    for (std::size_t d = 0; d < c.dims; ++d)
      onGrid = onGrid && sameBits(proto[0][size + d * (size + 1)], grid[j + d * m]);
  }
  FUZZ_CHECK(onGrid);
  // Only unmatched points of a pattern changed, each to the new point, at
  // most one per pattern.
  std::vector<std::uint8_t> partnered(c.patterns, 0);
  for (std::size_t i = 0; i < c.n; ++i) {
    if (match[0][i] == matchBefore[i]) continue;
    FUZZ_CHECK(matchBefore[i] == -1 && static_cast<std::size_t>(match[0][i]) == size);
    const std::int32_t label = c.labels[i];
    FUZZ_CHECK(label >= 1 && static_cast<std::size_t>(label) <= c.patterns);
    FUZZ_CHECK(!partnered[static_cast<std::size_t>(label) - 1]);
    partnered[static_cast<std::size_t>(label) - 1] = 1;
  }
}

void fuzzKernProto(Input& in) {
  const Collection c(in, 12, 3);
  const Heap<double> dimTolerance = drawTolerances(in, c.dims, c.null);
  const Heap<std::int32_t> dimMaxValues = drawMaxValues(in, c.dims, c.null);
  // One or two dimensions stay under the limit by themselves, 12 * 12 = 144 at most, while three
  // can reach 12 * 12 * 12 = 1728.
  if (c.dims == 3 && gridRoom(dimMaxValues, c.n) > 300) return;  // keeps one run short
  const std::int32_t gridCapacity = in.integer();
  Heap<std::int32_t> match[2] = {Heap<std::int32_t>(c.n, c.null), Heap<std::int32_t>(c.n, c.null)};
  // There is room for one prototype point per collection point, and the check on nProto confirms
  // that bound before the buffers are read with it.
  Heap<double> proto[2] = {Heap<double>(c.n * c.dims, c.null), Heap<double>(c.n * c.dims, c.null)};
  std::int32_t nProto[2];
  double objective[2];
  for (int call = 0; call < 2; ++call) {
    std::fill(match[call].begin(), match[call].end(), call == 0 ? 3 : -1);  // reset by the routine
    nProto[call] = 99;
    kernProto(c.points.get(), &c.nPoints, c.labels.get(), match[call].get(), &c.nPatterns, &c.nDims, c.dimWeights.get(),
              &c.insertCost, &c.deleteCost, c.patternWeights.get(), c.dimKinds.get(), &c.power, proto[call].get(),
              &nProto[call], dimTolerance.get(), dimMaxValues.get(), &gridCapacity, &objective[call]);
  }
  FUZZ_CHECK(nProto[0] >= 0 && static_cast<std::size_t>(nProto[0]) <= c.n);
  FUZZ_CHECK(nProto[0] == nProto[1] && match[0].sameBits(match[1]) && sameBits(objective[0], objective[1]));
  const std::size_t size = sizeOf(nProto[0]);
  // The buffers are not filled before the calls, so only the size * dims elements reported as
  // written are compared; sameBits over the whole array would read indeterminate values.
  FUZZ_CHECK(std::equal(proto[0].begin(), proto[0].begin() + size * c.dims, proto[1].begin(),
                        [](double a, double b) { return sameBits(a, b); }));
  FUZZ_CHECK(validProtoMatch(match[0], c.labels, c.patterns, size));
  for (std::size_t d = 0; d < c.dims; ++d)
    for (std::size_t i = 0; i < size; ++i) FUZZ_CHECK(inColumn(proto[0][i + d * size], c.points.get(), c.n, d));
}

}  // namespace

// The first byte modulo 4 picks the routine, and the rest of the input feeds it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.below(4)) {
    case 0: fuzzMakePTC(in); break;
    case 1: fuzzKern(in); break;
    case 2: fuzzKernAddPt(in); break;
    default: fuzzKernProto(in); break;
  }
  return 0;
}
