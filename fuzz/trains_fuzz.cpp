// Fuzz target of the spike-train family: sortThis, findMin, vpAlg,
// ppdist093004, msuDist, vpProto and msuProto called as a host calls them.
#include <algorithm>

#include "fuzz_support.h"
#include "pointproto.h"

using namespace pointproto::fuzz;

namespace {

// Times in ascending order, as the nearest-neighbour distance requires; the
// NaNs, which have no place in an order, go last.
void ascending(Heap<double>& train) {
  // The NaN branch keeps this a strict weak ordering, which the sort requires. With a plain a < b,
  // a NaN would count as equal to every number and the result would be undefined. For example, 3,
  // NaN, 1 becomes 1, 3, NaN.
  std::stable_sort(train.begin(), train.end(), [](double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
  });
}

// Comparing sorted bit patterns tests for the same multiset of values. Duplicates count, -0
// differs from 0, and a NaN equals itself when its bits match, which == on doubles would deny.
std::vector<std::uint64_t> sortedBits(const Heap<double>& v) {
  std::vector<std::uint64_t> bits;
  for (double x : v) bits.push_back(std::bit_cast<std::uint64_t>(x));
  std::sort(bits.begin(), bits.end());
  return bits;
}

void fuzzSortThis(Input& in) {
  const std::int32_t n = in.count(64);
  const Heap<double> input = filled(in, sizeOf(n), in.flag(), drawValue);
  // The routine sorts in place, so the untouched input stays as the reference for both checks
  // below.
  Heap<double> vec = input;
  sortThis(vec.get(), &n);
  FUZZ_CHECK(sortedBits(vec) == sortedBits(input));  // the same values
  if (std::none_of(input.begin(), input.end(), [](double x) { return std::isnan(x); })) {
    // Without NaN: ascending, equal values (such as -0 and 0) in input order.
    Heap<double> expected = input;
    std::stable_sort(expected.begin(), expected.end());
    FUZZ_CHECK(vec.sameBits(expected));
  }
}

void fuzzFindMin(Input& in) {
  // A braced list is evaluated left to right, so the three draws have a fixed order and an input
  // replays alike everywhere.
  const double v[3] = {in.value(), in.value(), in.value()};
  double minValue = 0;
  std::int32_t minPos = 0;
  findMin(v[0], v[1], v[2], &minValue, &minPos);
  // The position is 1-based. Its range is tested first, so that v[minPos - 1] is read only when it
  // lies inside the array. For 2, 1, 1 the position must be 2, the first of the equal minima.
  FUZZ_CHECK(minPos >= 1 && minPos <= 3 && sameBits(minValue, v[minPos - 1]));
  // No earlier value is equal, and none at all smaller, unless a NaN leads.
  for (int k = 0; k < minPos - 1; ++k) FUZZ_CHECK(!(v[k] == minValue));
  if (!std::isnan(v[0]))
    for (double x : v) FUZZ_CHECK(!(x < minValue));
}

void fuzzVpAlg(Input& in) {
  const bool null = in.flag();
  const std::int32_t n1 = in.count(40), n2 = in.count(40);
  Heap<double> train1 = filled(in, sizeOf(n1), null, drawValue), train2 = filled(in, sizeOf(n2), null, drawValue);
  // Trains are sorted on only some inputs, so the checks below must hold for unordered times too.
  if (in.flag()) {
    ascending(train1);
    ascending(train2);
  }
  const double shiftCost = in.setting({1.0, 0.5, 2.0, 0.0, 0.3});
  const double insertCost = in.setting({1.0, 0.5, 2.0, 0.0});
  const double deleteCost = in.setting({1.0, 0.5, 2.0, 0.0});
  Heap<std::int32_t> match1[2] = {Heap<std::int32_t>(train1.size(), null), Heap<std::int32_t>(train1.size(), null)};
  Heap<std::int32_t> match2[2] = {Heap<std::int32_t>(train2.size(), null), Heap<std::int32_t>(train2.size(), null)};
  // Both calls get the same arguments but separate outputs, so a result that depends on state left
  // by the first call shows up in the final comparison.
  double dist[2];
  for (int call = 0; call < 2; ++call)
    vpAlg(train1.get(), train2.get(), &n1, &n2, &shiftCost, &insertCost, &deleteCost, match1[call].get(),
          match2[call].get(), &dist[call]);
  FUZZ_CHECK(inverseMatches(match1[0], match2[0]));
  // An alignment: the pairs keep the order of both trains.
  std::int32_t last = -1;
  // An entry of -1 is an unmatched point and is skipped. Matches 0, -1, 2 pass, while 2, -1, 0
  // fail at the 0. The strict comparison also rejects two points sharing one partner.
  for (std::int32_t j : match1[0])
    if (j != -1) {
      FUZZ_CHECK(j > last);
      last = j;
    }
  FUZZ_CHECK(match1[0].sameBits(match1[1]) && match2[0].sameBits(match2[1]) && sameBits(dist[0], dist[1]));
}

void fuzzMsuDist(Input& in) {
  const bool null = in.flag();
  const std::int32_t n1 = in.count(40), n2 = in.count(40);
  Heap<double> train1 = filled(in, sizeOf(n1), null, drawValue), train2 = filled(in, sizeOf(n2), null, drawValue);
  ascending(train1);
  ascending(train2);
  const double shiftCost = in.setting({1.0, 0.5, 2.0, 0.0, 0.3});
  const double unmatchedCost = in.setting({1.0, 0.5, 2.0, 0.0, 4.0});
  const double byValue = ppdist093004(n1, n2, train1.get(), train2.get(), shiftCost, unmatchedCost);
  double byReference = 0;
  // The by-reference form takes the unmatched cost before the shift cost, the reverse of the
  // by-value form.
  msuDist(&n1, &n2, train1.get(), train2.get(), &unmatchedCost, &shiftCost, &byReference);
  FUZZ_CHECK(sameBits(byValue, byReference));
  FUZZ_CHECK(sameBits(byValue, ppdist093004(n1, n2, train1.get(), train2.get(), shiftCost, unmatchedCost)));
  // The bound is asserted only when both trains hold at least two times. The negated comparison
  // lets a NaN distance through.
  if (train1.size() >= 2 && train2.size() >= 2) FUZZ_CHECK(!(byValue > 99999999.9));
}

// Both prototype routines share one argument list, so one body serves them. The flag picks the
// routine and, further down, the distance used to recompute its objective.
void fuzzProto(Input& in, bool msu) {
  const bool null = in.flag();
  const std::int32_t nPoints = in.count(msu ? 16 : 20), nPatterns = in.count(4), maxProto = in.count(6);
  const std::size_t n = sizeOf(nPoints), patterns = sizeOf(nPatterns), room = sizeOf(maxProto);
  const Heap<double> points = filled(in, n, null, drawValue);
  const Heap<std::int32_t> labels = drawLabels(in, n, nPatterns, null);
  Heap<double> weights(patterns, null);
  for (double& w : weights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0, 10.0, -1.0});
  const double shiftCost = in.setting({1.0, 0.5, 2.0, 0.0});
  const double insertCost = in.setting({1.0, 0.5, 2.0, 0.0});
  const double deleteCost = in.setting({1.0, 0.5, 2.0, 0.0});
  const double tolerance = in.setting({0.0, 0.0, 1e-9, 0.5, -0.5});
  const double candGap = in.setting({0.1, 0.0, 0.5, 1.0, -1.0});
  const auto routine = msu ? msuProto : vpProto;

  Heap<double> proto[2] = {Heap<double>(room, null), Heap<double>(room, null)};
  std::int32_t nProto[2];
  double objective[2];
  for (int call = 0; call < 2; ++call) {
    // The whole buffers are compared afterwards, so both start from the same zeros in case slots
    // past the returned count are not written. The count starts at -3, so a routine that never
    // sets it fails the range check.
    std::fill(proto[call].begin(), proto[call].end(), 0.0);
    nProto[call] = -3;
    routine(points.get(), &nPoints, labels.get(), &nPatterns, &maxProto, &shiftCost, &insertCost, &deleteCost,
            weights.get(), proto[call].get(), &nProto[call], &objective[call], &tolerance, &candGap);
  }
  // This must come before the count is used as a size to index and copy the buffer.
  FUZZ_CHECK(nProto[0] >= 0 && static_cast<std::size_t>(nProto[0]) <= room);
  FUZZ_CHECK(nProto[0] == nProto[1] && proto[0].sameBits(proto[1]) && sameBits(objective[0], objective[1]));
  // Every prototype time is one of the collection's times.
  const std::size_t size = sizeOf(nProto[0]);
  for (std::size_t k = 0; k < size; ++k) FUZZ_CHECK(inColumn(proto[0][k], points.get(), n, 0));
  if (size == 0) return;

  // The objective is the weighted sum, pattern by pattern, of the distances
  // from the returned prototype (sorted) to the sorted trains, an empty train
  // costing nProto * deleteCost.
  std::vector<double> sortedProto(proto[0].begin(), proto[0].begin() + size);
  sortThis(sortedProto.data(), &nProto[0]);
  double sum = 0;
  // Labels are 1-based, so a point labelled outside 1 to nPatterns joins no train.
  for (std::int32_t p = 1; p <= nPatterns; ++p) {
    std::vector<double> train;
    for (std::size_t i = 0; i < n; ++i)
      if (labels[i] == p) train.push_back(points[i]);
    const std::int32_t nTrain = static_cast<std::int32_t>(train.size());
    sortThis(train.data(), &nTrain);
    // This value stands only for an empty train; otherwise the distance call overwrites it. With 3
    // prototype points, a delete cost of 0.5 and a weight of 2, an empty train adds 1.5 * 2 = 3.
    double d = static_cast<double>(size) * deleteCost;
    if (nTrain > 0) {
      if (msu) {
        // The insert cost goes in as the unmatched cost here, so the delete cost matters only for
        // empty trains in this branch.
        msuDist(&nProto[0], &nTrain, sortedProto.data(), train.data(), &insertCost, &shiftCost, &d);
      } else {
        std::vector<std::int32_t> m1(size), m2(train.size());
        vpAlg(sortedProto.data(), train.data(), &nProto[0], &nTrain, &shiftCost, &insertCost, &deleteCost, m1.data(),
              m2.data(), &d);
      }
    }
    sum = sum + d * weights[static_cast<std::size_t>(p - 1)];
  }
  FUZZ_CHECK(sameValue(sum, objective[0]));
}

}  // namespace

// The first draw picks the routine and the later draws feed its arguments. Renumbering the cases
// or reordering draws therefore changes what a saved input exercises.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.below(6)) {
    case 0: fuzzSortThis(in); break;
    case 1: fuzzFindMin(in); break;
    case 2: fuzzVpAlg(in); break;
    case 3: fuzzMsuDist(in); break;
    case 4: fuzzProto(in, false); break;
    default: fuzzProto(in, true); break;
  }
  return 0;
}
