// Fuzz target of the distance family: stdist and fixMatching called as a host
// calls them, with buffers of exactly the documented size.
#include "fuzz_support.h"
#include "pointproto.h"

using namespace pointproto::fuzz;

namespace {

// The settings of the point-pair cost shared by the multi-dimensional routines.
struct CostInputs {
  Heap<double> dimWeights;
  Heap<std::int32_t> dimKinds;
  double power;

  // Members initialise in declaration order, so power is decoded before the weights and kinds the
  // body reads. Changing that order changes what a saved input decodes to.
  CostInputs(Input& in, std::size_t dims, bool null)
      : dimWeights(dims, null), dimKinds(dims, null), power(in.setting({1.0, 1.0, 2.0, 0.5, 0.0, 3.0})) {
    for (double& w : dimWeights) w = in.setting({1.0, 1.0, 2.0, 0.5, 0.0, -1.0});
    for (std::int32_t& k : dimKinds) k = in.integer();
  }
};

// Runs stdist twice on the same inputs with differently filled outputs and compares the results:
// an entry left unwritten, or a result that depends on old contents, shows as a difference.
void fuzzStdist(Input& in) {
  const bool null = in.flag();
  // The counts go to stdist as drawn, negative ones included, while the buffers are sized through
  // sizeOf: a drawn -7 reaches the routine as -7 with an empty array.
  const std::int32_t n1 = in.count(20), n2 = in.count(20), nDims = in.count(3);
  const std::size_t rows = sizeOf(n1), cols = sizeOf(n2), dims = sizeOf(nDims);
  const Heap<double> points1 = filled(in, rows * dims, null, drawValue);
  const Heap<double> points2 = filled(in, cols * dims, null, drawValue);
  const CostInputs cost(in, dims, null);
  const double insertCost = in.setting({1.0, 2.0, 5.0, 0.5, 0.0, 3.5});
  const double deleteCost = in.setting({1.0, 2.0, 5.0, 0.5, 0.0, 3.5});
  const double tolerance = in.setting({0.0, 0.0, 0.5, 1e-9, -0.5});
  const std::int32_t searchDepth = in.below(4) == 0 ? in.integer() : static_cast<std::int32_t>(in.below(4));
  const std::int32_t greedyOnly = in.below(3) == 0 ? in.integer() : static_cast<std::int32_t>(in.below(2));
  const std::int32_t reserved = in.integer();

  const Heap<double> points1Before = points1, points2Before = points2;
  Heap<std::int32_t> match1[2] = {Heap<std::int32_t>(rows, null), Heap<std::int32_t>(rows, null)};
  Heap<std::int32_t> match2[2] = {Heap<std::int32_t>(cols, null), Heap<std::int32_t>(cols, null)};
  double dist[2];
  for (int call = 0; call < 2; ++call) {
    std::fill(match1[call].begin(), match1[call].end(), 7 * call + 3);  // nothing is read from them
    std::fill(match2[call].begin(), match2[call].end(), 7 * call + 3);
    stdist(points1.get(), points2.get(), &n1, &n2, &nDims, cost.dimWeights.get(), &insertCost, &deleteCost, &tolerance,
           match1[call].get(), match2[call].get(), &searchDepth, &dist[call], &reserved, cost.dimKinds.get(),
           &cost.power, &greedyOnly);
  }
  FUZZ_CHECK(inverseMatches(match1[0], match2[0]));
  // Bits are compared because a NaN distance has to equal itself here, which == would deny.
  FUZZ_CHECK(match1[0].sameBits(match1[1]) && match2[0].sameBits(match2[1]) && sameBits(dist[0], dist[1]));
  FUZZ_CHECK(points1.sameBits(points1Before) && points2.sameBits(points2Before));
}

void fuzzFixMatching(Input& in) {
  const std::int32_t n1 = in.count(12), n2 = in.count(12);
  const std::size_t rows = sizeOf(n1), cols = sizeOf(n2);
  const Heap<double> costTable = filled(in, rows * cols, in.flag(), drawValue);
  const double tolerance = in.setting({0.0, 0.0, 0.5, 1.0, -0.5});

  // A consistent matching to start from.
  Heap<std::int32_t> match1(rows), match2(cols);
  std::fill(match1.begin(), match1.end(), -1);
  std::fill(match2.begin(), match2.end(), -1);
  for (std::size_t i = 0; i < rows && cols > 0; ++i) {
    // The draw has cols + 1 outcomes, the last meaning no partner: with 3 columns a 3 leaves the
    // row unmatched, and so does a column already taken. Both vectors are set together, so they
    // start as inverses.
    const std::size_t j = in.below(static_cast<std::uint32_t>(cols + 1));
    if (j < cols && match2[j] == -1) {
      match1[i] = static_cast<std::int32_t>(j);
      match2[j] = static_cast<std::int32_t>(i);
    }
  }
  const Heap<std::int32_t> before1 = match1, before2 = match2;
  // A start value of 5 tells a call that left exchanged alone from one that wrote 1; a written 0
  // fails the check.
  std::int32_t exchanged = 5;
  fixMatching(costTable.get(), &n1, &n2, match1.get(), match2.get(), &exchanged, &tolerance);
  FUZZ_CHECK(exchanged == 5 || exchanged == 1);
  FUZZ_CHECK(inverseMatches(match1, match2));
  if (exchanged == 5) {
    FUZZ_CHECK(match1.sameBits(before1) && match2.sameBits(before2));
    return;
  }
  // One swap of the partners of two matched rows, which lowers the matched cost.
  std::size_t changed[2], nChanged = 0;
  for (std::size_t i = 0; i < rows; ++i)
    if (match1[i] != before1[i]) {
      // The bound on nChanged also keeps the write below inside changed, since a failed check
      // aborts.
      FUZZ_CHECK(nChanged < 2 && before1[i] != -1 && match1[i] != -1);
      changed[nChanged++] = i;
    }
  FUZZ_CHECK(nChanged == 2);
  const std::size_t a = changed[0], b = changed[1];
  FUZZ_CHECK(match1[a] == before1[b] && match1[b] == before1[a]);
  const auto cost = [&](std::size_t i, std::int32_t j) { return costTable[i * cols + static_cast<std::size_t>(j)]; };
  // New cost minus old. If the two old pairs cost 5 each and the swapped ones 1 each, delta is (1
  // + 1) - (5 + 5) = -8. A NaN delta fails the check too, and a negative tolerance excuses no
  // rise.
  const double delta = (cost(a, before1[b]) + cost(b, before1[a])) - (cost(a, before1[a]) + cost(b, before1[b]));
  FUZZ_CHECK(delta < 0.0);
}

}  // namespace

// The first byte picks the routine: remainders 1 to 3 of 4 go to stdist. An empty input decodes as
// zeros and so reaches fixMatching with no rows or columns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  if (in.below(4) != 0) fuzzStdist(in);
  else fuzzFixMatching(in);
  return 0;
}
