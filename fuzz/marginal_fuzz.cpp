// Fuzz target of the marginal prototype: getPTC, margKernWMatch, sample,
// findLattice, checkLattice, adjustMatch, addPTPt and margPT called as a host
// calls them.
#include "fuzz_support.h"
#include "pointproto.h"

using namespace pointproto::fuzz;

namespace {

// The labelled collection and the cost settings these routines share. Targets that draw one also
// use its null flag for their own arrays, so a call sees null pointers for all its empty arrays or
// for none.
struct Collection {
  // Initialisation follows declaration order, which matters twice: n, dims and null must be set
  // before points is filled, and each initialiser takes its bytes from the input in turn.
  bool null;
  std::int32_t nPoints, nDims, nPatterns;
  std::size_t n, dims, patterns;
  Heap<double> points;
  Heap<std::int32_t> labels;
  Heap<double> patternWeights, dimWeights;
  Heap<std::int32_t> dimKinds;
  double power, insertCost, deleteCost, tolerance;
  std::int32_t searchDepth, greedyOnly;

  Collection(Input& in, std::int32_t mostPoints, std::int32_t mostDims)
      : null(in.flag()),
        nPoints(in.count(mostPoints)),
        nDims(in.count(mostDims)),
        nPatterns(in.count(3)),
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
        deleteCost(in.setting({1.0, 0.5, 2.0, 0.0})),
        tolerance(in.setting({0.0, 0.0, 0.5, -0.5})),
        searchDepth(static_cast<std::int32_t>(in.below(4)) - 1),
        greedyOnly(static_cast<std::int32_t>(in.below(3))) {
    for (double& w : patternWeights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0, -1.0});
    for (double& w : dimWeights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0, -1.0});
    for (std::int32_t& k : dimKinds) k = in.integer();
  }
};

// A candidate value table: nCandValues values and nDims start positions,
// mostly ascending within the table, sometimes anything.
struct CandidateTable {
  std::int32_t nCandValues;
  Heap<double> values;
  Heap<std::int32_t> start;
  // Tells fuzzMargKernWMatch whether the start positions ascend, on which its check for unwritten
  // entries depends.
  bool ordered;

  CandidateTable(Input& in, const Collection& c)
      : nCandValues(in.count(18)),
        values(filled(in, sizeOf(nCandValues), c.null, drawValue)),
        start(c.dims, c.null),
        ordered(in.below(8) != 0) {
    std::int32_t at = 0;
    for (std::int32_t& s : start) {
      // Each ordered start is at most 4 past the one before and never past the table. For 10
      // values, draws of 3, 4 and 2 give starts 0, 3 and 7; the last draw only moves at. A draw of
      // 0 gives two equal starts, so a coordinate without values.
      if (ordered) {
        s = at;
        at = std::min<std::int32_t>(at + static_cast<std::int32_t>(in.below(5)),
                                    static_cast<std::int32_t>(values.size()));
      } else {
        s = in.integer();
      }
    }
  }
};

Heap<std::int32_t> drawProtoMatch(Input& in, std::size_t n, std::size_t nProto, bool null) {
  Heap<std::int32_t> match(n, null);
  for (std::int32_t& m : match) {
    const std::uint32_t k = in.below(static_cast<std::uint32_t>(nProto + 2));
    m = k < nProto ? static_cast<std::int32_t>(k) : -1;
  }
  return match;
}

Heap<std::int32_t> drawLatticeSizes(Input& in, std::size_t dims, bool null) {
  Heap<std::int32_t> sizes(dims, null);
  // About one size in ten is -2, -1 or 0 and the rest are 1 to 3, so a lattice in three dimensions
  // has at most 27 points.
  for (std::int32_t& s : sizes)
    s = in.below(10) == 0 ? static_cast<std::int32_t>(in.below(3)) - 2 : 1 + static_cast<std::int32_t>(in.below(3));
  return sizes;
}

Heap<double> drawFractions(Input& in, std::size_t dims, bool null) {
  Heap<double> f(dims, null);
  for (double& x : f) x = in.setting({0.1, 0.0, 0.25, 0.5, -0.1});
  return f;
}

// The product of the lattice sizes, a size below 1 counting as 0.
std::size_t latticeRoom(const Heap<std::int32_t>& sizes) {
  // Without coordinates there is no lattice, so the answer is 0 and not the empty product 1.
  // Otherwise {3, 2, 1} gives 6, and a single size below 1 makes the whole product 0.
  if (sizes.size() == 0) return 0;
  std::size_t m = 1;
  for (std::int32_t s : sizes) m *= s > 0 ? static_cast<std::size_t>(s) : 0;
  return m;
}

void fuzzGetPTC(Input& in) {
  const Collection c(in, 16, 3);
  const Heap<double> dimTolerance = filled(in, c.dims, c.null, drawValue);
  Heap<double> candValues(c.n * c.dims, c.null);
  Heap<std::int32_t> candStart(c.dims, c.null);
  std::int32_t nCandValues = -9;
  getPTC(c.points.get(), &c.nPoints, &c.nDims, candValues.get(), &nCandValues, candStart.get(), dimTolerance.get());
  FUZZ_CHECK(nCandValues >= 0 && static_cast<std::size_t>(nCandValues) <= c.n * c.dims);
  // Without points there is no first value to keep, so the ranges are empty and the strict first <
  // end check below would not hold.
  if (c.n == 0) {
    FUZZ_CHECK(nCandValues == 0 &&
               std::all_of(candStart.begin(), candStart.end(), [](std::int32_t s) { return s == 0; }));
    return;
  }
  // Every coordinate keeps at least its first point's value and at most one per point.
  for (std::size_t d = 0; d < c.dims; ++d) {
    const std::int32_t first = candStart[d];
    // A coordinate's values end where the next one's start, and the last one's at nCandValues.
    // With starts {0, 3} and 5 values the two coordinates hold 3 and 2.
    const std::int32_t end = d + 1 < c.dims ? candStart[d + 1] : nCandValues;
    FUZZ_CHECK(first >= 0 && first < end && static_cast<std::size_t>(end - first) <= c.n);
    // Together with the strict order just checked, a first start of 0 makes the ranges cover the
    // table without gaps.
    FUZZ_CHECK(d > 0 || first == 0);
    for (std::int32_t k = first; k < end; ++k)
      FUZZ_CHECK(inColumn(candValues[static_cast<std::size_t>(k)], c.points.get(), c.n, d));
  }
}

void fuzzMargKernWMatch(Input& in) {
  const Collection c(in, 16, 3);
  const CandidateTable cand(in, c);
  const Heap<std::int32_t> protoMatch = drawProtoMatch(in, c.n, 2, c.null);
  Heap<double> scores[2] = {Heap<double>(cand.values.size(), c.null), Heap<double>(cand.values.size(), c.null)};
  // Different fillings before the calls: with start positions in order every
  // entry is written. With others, positions before the first start belong to
  // no coordinate and are left as they were.
  std::fill(scores[0].begin(), scores[0].end(), 1.5);
  // With no dimensions no entry belongs to a coordinate, so the fillings must be equal there too;
  // otherwise the comparison would fail on entries that are not written.
  std::fill(scores[1].begin(), scores[1].end(), cand.ordered && c.dims > 0 ? -2.5 : 1.5);
  for (Heap<double>& s : scores)
    margKernWMatch(c.points.get(), &c.nPoints, c.labels.get(), protoMatch.get(), &c.nPatterns, &c.nDims,
                   cand.values.get(), &cand.nCandValues, cand.start.get(), c.dimWeights.get(), &c.insertCost,
                   &c.deleteCost, s.get(), c.patternWeights.get());
  FUZZ_CHECK(scores[0].sameBits(scores[1]));
}

void fuzzSample(Input& in) {
  const std::int32_t nValues = in.count(16);
  const std::size_t nv = sizeOf(nValues);
  const Heap<double> values = filled(in, nv, in.flag(), drawValue);
  // The bounds are independent draws, so the interval may be empty, reversed or NaN. No value lies
  // strictly inside then, and the checks below allow no new choice.
  const double lower = in.value(), upper = in.value();
  const std::int32_t nToChoose = in.count(6);
  // Earlier choices are indices into values. Without values there can be none, so the count is 0
  // or -1; otherwise it is up to 4 or now and then negative, and the indices may repeat.
  const std::int32_t had = nv == 0 ? -static_cast<std::int32_t>(in.below(2)) : in.count(4);
  // Room for the larger of the choices already there and the number wanted. With 4 there and 2
  // wanted the room is 4, so the check on nChosen lets the routine add nothing.
  const std::size_t room = std::max({sizeOf(nToChoose), sizeOf(had), std::size_t{1}});
  Heap<std::int32_t> chosen(room);
  for (std::int32_t& k : chosen) k = static_cast<std::int32_t>(in.below(static_cast<std::uint32_t>(nv)));
  const Heap<std::int32_t> before = chosen;
  std::int32_t nChosen = had;
  sample(values.get(), &nValues, &lower, &upper, chosen.get(), &nChosen, &nToChoose);
  FUZZ_CHECK(nChosen >= 0 && static_cast<std::size_t>(nChosen) >= sizeOf(had) &&
             static_cast<std::size_t>(nChosen) <= room);
  for (std::size_t k = 0; k < sizeOf(had); ++k) FUZZ_CHECK(chosen[k] == before[k]);
  // Each new choice: a value strictly inside, not chosen before.
  for (std::size_t k = sizeOf(had); k < sizeOf(nChosen); ++k) {
    const std::int32_t i = chosen[k];
    FUZZ_CHECK(i >= 0 && static_cast<std::size_t>(i) < nv);
    const double v = values[static_cast<std::size_t>(i)];
    // Strict on both sides, so a value equal to a bound fails, and so does a NaN.
    FUZZ_CHECK(lower < v && v < upper);
    for (std::size_t e = 0; e < k; ++e) FUZZ_CHECK(chosen[e] != i);
  }
}

void fuzzFindLattice(Input& in) {
  // A limit of 0 leaves the collection without points; only its dimensions and null flag are used
  // here.
  const Collection c(in, 0, 3);
  const CandidateTable cand(in, c);
  const Heap<double> scores = filled(in, cand.values.size(), c.null, drawValue);
  const Heap<double> boxLower = filled(in, c.dims, c.null, drawValue), boxUpper = filled(in, c.dims, c.null, drawValue);
  const Heap<std::int32_t> latticeSizes = drawLatticeSizes(in, c.dims, c.null);
  const Heap<double> spacingFrac = drawFractions(in, c.dims, c.null);
  std::int32_t maxPerDim = 1;
  for (std::int32_t s : latticeSizes) maxPerDim = std::max(maxPerDim, s);
  const std::size_t room = latticeRoom(latticeSizes);
  Heap<double> lattice(room * c.dims, c.null);
  std::fill(lattice.begin(), lattice.end(), 77.0);
  const Heap<double> untouched = lattice;
  std::int32_t nLattice = -4;
  findLattice(boxLower.get(), boxUpper.get(), &c.nDims, cand.values.get(), &cand.nCandValues, cand.start.get(),
              scores.get(), latticeSizes.get(), &maxPerDim, spacingFrac.get(), lattice.get(), &nLattice);
  FUZZ_CHECK(nLattice >= 0 && static_cast<std::size_t>(nLattice) <= room);
  if (nLattice == 0) FUZZ_CHECK(lattice.sameBits(untouched));
  // Every coordinate of every lattice point is a candidate value in the closed box.
  for (std::size_t t = 0; t < sizeOf(nLattice); ++t)
    for (std::size_t d = 0; d < c.dims; ++d) {
      // Lattice points are stored point by point, so coordinate d of point t is at t * dims + d.
      // In three dimensions point 2 starts at index 6.
      const double v = lattice[t * c.dims + d];
      // A NaN bound fails these comparisons, so such a box must give no lattice at all.
      FUZZ_CHECK(boxLower[d] <= v && v <= boxUpper[d]);
      // Looks through the whole table, not just the range of coordinate d, since the starts may be
      // out of order.
      FUZZ_CHECK(std::any_of(cand.values.begin(), cand.values.end(), [&](double x) { return sameBits(x, v); }));
    }
}

void fuzzCheckLattice(Input& in) {
  const Collection c(in, 10, 3);
  // maxPatternSize may be anything because no buffer here is sized from it.
  const std::int32_t nLattice = in.count(5), nWorkProto = in.count(3), maxPatternSize = in.integer();
  const Heap<double> lattice = filled(in, sizeOf(nLattice) * c.dims, c.null, drawValue);
  const Heap<double> workProto = filled(in, sizeOf(nWorkProto) * c.dims, c.null, drawValue);
  const std::uint64_t reserved = 0xdeadbeefdeadbeef;
  Heap<double> objectives[2] = {Heap<double>(sizeOf(nLattice), c.null), Heap<double>(sizeOf(nLattice), c.null)};
  for (int call = 0; call < 2; ++call) {
    std::fill(objectives[call].begin(), objectives[call].end(), call ? 1.0 : -1.0);
    checkLattice(c.points.get(), &c.nPoints, c.labels.get(), &c.nPatterns, &maxPatternSize, &c.nDims, lattice.get(),
                 &nLattice, objectives[call].get(), c.dimWeights.get(), &c.insertCost, &c.deleteCost,
                 c.patternWeights.get(), &c.searchDepth, workProto.get(), &nWorkProto, &c.tolerance, c.dimKinds.get(),
                 &c.power, &reserved, &c.greedyOnly);
  }
  FUZZ_CHECK(objectives[0].sameBits(objectives[1]));
}

void fuzzAdjustMatch(Input& in) {
  const Collection c(in, 12, 3);
  const std::int32_t nProto = in.count(4), maxPatternSize = in.integer();
  const Heap<double> proto = filled(in, sizeOf(nProto) * c.dims, c.null, drawValue);
  Heap<std::int32_t> match[2] = {Heap<std::int32_t>(c.n, c.null), Heap<std::int32_t>(c.n, c.null)};
  for (int call = 0; call < 2; ++call) {
    // The matching is pure output: whatever it held before, -7 or 2, both calls must agree.
    std::fill(match[call].begin(), match[call].end(), call ? 2 : -7);
    adjustMatch(c.points.get(), &c.nPoints, c.labels.get(), match[call].get(), &c.nDims, &c.nPatterns, &maxPatternSize,
                proto.get(), &nProto, c.dimWeights.get(), &c.insertCost, &c.deleteCost, &c.searchDepth,
                c.patternWeights.get(), &c.tolerance, c.dimKinds.get(), &c.power, &c.greedyOnly);
  }
  FUZZ_CHECK(match[0].sameBits(match[1]));
  // This also demands -1 for a point whose label lies outside 1 to nPatterns, which drawLabels
  // produces now and then.
  FUZZ_CHECK(validProtoMatch(match[0], c.labels, c.patterns, sizeOf(nProto)));
}

void fuzzAddPTPt(Input& in) {
  const Collection c(in, 10, 3);
  const CandidateTable cand(in, c);
  const Heap<std::int32_t> protoMatch = drawProtoMatch(in, c.n, 2, c.null);
  const std::int32_t nWorkProto = in.count(2), maxPatternSize = in.integer(), latticeCapacity = in.integer();
  const Heap<std::int32_t> latticeSizes = drawLatticeSizes(in, c.dims, c.null);
  const Heap<double> spacingFrac = drawFractions(in, c.dims, c.null);
  const std::size_t nWork = sizeOf(nWorkProto);
  // Room for one more point after the nWork already there. All of it is filled, the last row too,
  // because the comparison after the calls reads the whole buffer.
  Heap<double> workBefore((nWork + 1) * c.dims, c.null);
  for (double& x : workBefore) x = in.value();
  const Heap<double> lowerBefore = filled(in, c.dims, c.null, drawValue),
                     upperBefore = filled(in, c.dims, c.null, drawValue);
  const char reserved = 'r';

  // The points and the box are updated in place, so each call starts from its own copy; sharing
  // one would hand the second call the first one's result.
  Heap<double> work[2] = {workBefore, workBefore}, lower[2] = {lowerBefore, lowerBefore},
               upper[2] = {upperBefore, upperBefore};
  double newObjective[2];
  for (int call = 0; call < 2; ++call)
    addPTPt(c.points.get(), &c.nPoints, c.labels.get(), protoMatch.get(), &c.nPatterns, &c.nDims, &maxPatternSize,
            cand.values.get(), &cand.nCandValues, cand.start.get(), c.dimWeights.get(), &c.insertCost, &c.deleteCost,
            c.patternWeights.get(), &c.searchDepth, work[call].get(), &nWorkProto, &c.tolerance, latticeSizes.get(),
            &latticeCapacity, spacingFrac.get(), lower[call].get(), upper[call].get(), &newObjective[call],
            c.dimKinds.get(), &c.power, &reserved, &c.greedyOnly);
  FUZZ_CHECK(work[0].sameBits(work[1]) && lower[0].sameBits(lower[1]) && upper[0].sameBits(upper[1]) &&
             sameBits(newObjective[0], newObjective[1]));
  // The points already there stay; the box never grows.
  FUZZ_CHECK(std::equal(work[0].begin(), work[0].begin() + nWork * c.dims, workBefore.begin(),
                        [](double a, double b) { return sameBits(a, b); }));
  for (std::size_t d = 0; d < c.dims; ++d) {
    // Equal bits are tried first so that an untouched NaN bound passes. A lower bound of 2 may
    // become 3 but not 1, and a NaN bound may not change, as no value compares greater than it.
    FUZZ_CHECK(sameBits(lower[0][d], lowerBefore[d]) || lower[0][d] > lowerBefore[d]);
    FUZZ_CHECK(sameBits(upper[0][d], upperBefore[d]) || upper[0][d] < upperBefore[d]);
  }
}

void fuzzMargPT(Input& in) {
  const Collection c(in, 9, 2);
  // Drawn as a small count, not with integer() as in the targets above, because the prototype
  // buffers are sized from it.
  const std::int32_t maxPatternSize = in.count(4);
  const std::size_t maxSize = sizeOf(maxPatternSize);
  const Heap<std::int32_t> latticeSizes = drawLatticeSizes(in, c.dims, c.null);
  const Heap<double> spacingFrac = drawFractions(in, c.dims, c.null);
  Heap<double> dimTolerance(c.dims, c.null);
  for (double& t : dimTolerance) t = in.setting({0.01, 0.0, 0.5, 1.0, -1.0});
  const char reserved = 'r';
  Heap<double> proto[2] = {Heap<double>(maxSize * c.dims, c.null), Heap<double>(maxSize * c.dims, c.null)};
  Heap<std::int32_t> match[2] = {Heap<std::int32_t>(c.n, c.null), Heap<std::int32_t>(c.n, c.null)};
  std::int32_t nProto[2];
  double objective[2];
  for (int call = 0; call < 2; ++call) {
    nProto[call] = 0;
    // Both calls get the same filling, so comparing them would miss an entry left unwritten.
    // validProtoMatch catches it: maxSize is at most 4, so 5 is never a valid prototype index.
    std::fill(match[call].begin(), match[call].end(), 5);
    margPT(c.points.get(), &c.nPoints, c.labels.get(), &c.nDims, &c.nPatterns, &maxPatternSize, c.dimWeights.get(),
           &c.insertCost, &c.deleteCost, c.patternWeights.get(), &c.searchDepth, latticeSizes.get(), spacingFrac.get(),
           proto[call].get(), &nProto[call], &objective[call], &c.tolerance, dimTolerance.get(), match[call].get(),
           c.dimKinds.get(), &c.power, &reserved, &c.greedyOnly);
  }
  FUZZ_CHECK(nProto[0] >= 0 && static_cast<std::size_t>(nProto[0]) <= maxSize);
  const std::size_t size = sizeOf(nProto[0]);
  FUZZ_CHECK(nProto[0] == nProto[1] && match[0].sameBits(match[1]) && sameBits(objective[0], objective[1]));
  // Only the returned points are compared, since the buffers are not filled beforehand and
  // elements past size * dims may be indeterminate.
  FUZZ_CHECK(std::equal(proto[0].begin(), proto[0].begin() + size * c.dims, proto[1].begin(),
                        [](double a, double b) { return sameBits(a, b); }));
  FUZZ_CHECK(validProtoMatch(match[0], c.labels, c.patterns, size));
  // The matching is the collection's matching against the returned prototype.
  Heap<std::int32_t> again(c.n, c.null);
  const std::int32_t unread = 0;
  adjustMatch(c.points.get(), &c.nPoints, c.labels.get(), again.get(), &c.nDims, &c.nPatterns, &unread, proto[0].get(),
              &nProto[0], c.dimWeights.get(), &c.insertCost, &c.deleteCost, &c.searchDepth, c.patternWeights.get(),
              &c.tolerance, c.dimKinds.get(), &c.power, &c.greedyOnly);
  // A NaN objective excuses a difference; otherwise the matching computed afresh has to agree in
  // each entry.
  FUZZ_CHECK(again.sameBits(match[0]) || std::isnan(objective[0]));
}

}  // namespace

// The first byte modulo 8 picks the routine, 7 being margPT, and the rest of the input feeds it.
// An empty input decodes as zeros and so reaches getPTC with no points and no dimensions.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.below(8)) {
    case 0: fuzzGetPTC(in); break;
    case 1: fuzzMargKernWMatch(in); break;
    case 2: fuzzSample(in); break;
    case 3: fuzzFindLattice(in); break;
    case 4: fuzzCheckLattice(in); break;
    case 5: fuzzAdjustMatch(in); break;
    case 6: fuzzAddPTPt(in); break;
    default: fuzzMargPT(in); break;
  }
  return 0;
}
