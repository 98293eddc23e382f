// Several threads call every exported routine at once on the same inputs,
// each with outputs of its own: every thread gets, bit for bit, what one
// call alone gives. The batch library's matrices, computed on threads of its
// own by two callers at once (and by three, on its pool and on threads of
// their own), equal the single routines. Built under
// ThreadSanitizer by scripts/test-tsan.sh, where any shared write would also
// be reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "pointproto.h"
#include "pointproto_batch.h"

namespace {

// Inputs shared by every thread: read only.
struct Inputs {
  std::vector<double> points1, points2, train1, train2, times, collection, unsorted;
  std::vector<std::int32_t> timeLabels, labels;
  std::vector<double> costTable;
  std::vector<std::int32_t> startMatch1, startMatch2;

  // The fixed seed and the plain modulo draws, instead of a library distribution, give the same
  // numbers on every platform, since the output of mt19937 is set by the standard.
  Inputs() {
    std::mt19937 rng(2024);
    // Whole numbers from 0 to range - 1, held exactly in a double, so values repeat often and ties
    // arise. A range of 0 would divide by zero.
    auto small = [&](int range) { return static_cast<double>(rng() % static_cast<unsigned>(range)); };
    // Two coordinates for each of 40 points, then of 36. callEveryRoutine repeats these counts,
    // and those of the vectors below, as literals: change both places together, or a routine is
    // told a length the vector does not have.
    for (int k = 0; k < 2 * 40; ++k) points1.push_back(small(20));
    for (int k = 0; k < 2 * 36; ++k) points2.push_back(small(20));
    double t = 0;
    // Each step is 0.5 to 3.5, so the times strictly increase and stay exact in binary: draws of 2
    // and 0 give 2.5 and then 3.0.
    for (int k = 0; k < 150; ++k) train1.push_back(t += 0.5 + small(4));
    // Starting again from 0 makes the second train cover much the same stretch of time as the
    // first.
    t = 0;
    for (int k = 0; k < 140; ++k) train2.push_back(t += 0.5 + small(4));
    // Labels run 1, 2, 3, 4, 1, ..., so each of the four patterns gets nine times, interleaved and
    // in no time order.
    for (int k = 0; k < 36; ++k) {
      times.push_back(small(30) * 0.5);
      timeLabels.push_back(1 + k % 4);
    }
    for (int k = 0; k < 2 * 24; ++k) collection.push_back(small(8));
    for (int k = 0; k < 24; ++k) labels.push_back(1 + k % 3);
    // 300 draws from only 50 values, -10 to 39, so duplicates are certain and negative numbers are
    // possible.
    for (int k = 0; k < 300; ++k) unsorted.push_back(small(50) - 10);
    for (int k = 0; k < 8 * 8; ++k) costTable.push_back(small(9));
    // The two arrays are inverse to each other: entries 0 to 5 of the first point at 7 down to 2,
    // and entries 2 to 7 of the second point back at 5 down to 0. For example startMatch1[5] is 2
    // and startMatch2[2] is 5. The two left over on each side hold -1.
    for (int k = 0; k < 8; ++k) {
      startMatch1.push_back(k < 6 ? 7 - k : -1);
      startMatch2.push_back(k >= 2 ? 7 - k : -1);
    }
  }
};

// Storing the bit pattern makes the later comparison strict: 0.0 and -0.0 differ, and a NaN equals
// itself when its bits agree.
void add(std::vector<std::uint64_t>& out, double x) { out.push_back(std::bit_cast<std::uint64_t>(x)); }
// Going through uint32 keeps the upper half zero, so -1 is stored as 0xFFFFFFFF and not
// sign-extended to 64 bits.
void add(std::vector<std::uint64_t>& out, std::int32_t x) { out.push_back(static_cast<std::uint32_t>(x)); }
// Picks the scalar overload by element type. No length is written, so a value is identified only
// by its position in the stream.
template <class T>
void add(std::vector<std::uint64_t>& out, const std::vector<T>& v) {
  for (const T& x : v) add(out, x);
}

// Calls all 21 routines and returns every output's bits.
std::vector<std::uint64_t> callEveryRoutine(const Inputs& in) {
  // One flat stream in call order. Two runs are comparable because they make the same calls in the
  // same order; a new output only has to be added at the same point in every run.
  std::vector<std::uint64_t> out;
  // The scalars are named constants because most of the routines take their arguments by address.
  const double one = 1, two = 2, tol = 0, power = 1, half = 0.5;
  const std::int32_t nDims = 2, kinds[] = {1, 0}, depth = 2, noDepth = 0, greedy = 1, notGreedy = 0, unread = 0;
  const double w[] = {1, 0.5};

  {  // distance
    const std::int32_t n1 = 40, n2 = 36;
    std::vector<std::int32_t> m1(n1), m2(n2);
    double dist = 0;
    // The same pair is computed with depth 2 and with depth 0. The buffers are reused, so each
    // round's results are recorded before the next call overwrites them.
    for (const std::int32_t* d : {&depth, &noDepth}) {
      stdist(in.points1.data(), in.points2.data(), &n1, &n2, &nDims, w, &two, &two, &tol, m1.data(), m2.data(), d,
             &dist, &unread, kinds, &power, &notGreedy);
      add(out, m1), add(out, m2), add(out, dist);
    }
    const std::int32_t n = 8;
    // The matchings are updated in place, so each call works on its own copies. Writing to the
    // shared start arrays would be a data race and would change the input of later rounds.
    std::vector<std::int32_t> f1 = in.startMatch1, f2 = in.startMatch2;
    std::int32_t exchanged = 0;
    fixMatching(in.costTable.data(), &n, &n, f1.data(), f2.data(), &exchanged, &tol);
    add(out, f1), add(out, f2), add(out, exchanged);
  }
  {  // spike trains
    // Sorting is in place, hence the copy: the shared input must stay unsorted for the other
    // threads and rounds.
    std::vector<double> v = in.unsorted;
    const std::int32_t nv = static_cast<std::int32_t>(v.size());
    sortThis(v.data(), &nv);
    add(out, v);
    double minValue = 0;
    std::int32_t minPos = 0;
    findMin(3, 1, 1, &minValue, &minPos);
    add(out, minValue), add(out, minPos);
    const std::int32_t n1 = 150, n2 = 140;
    std::vector<std::int32_t> m1(n1), m2(n2);
    double dist = 0;
    vpAlg(in.train1.data(), in.train2.data(), &n1, &n2, &one, &two, &two, m1.data(), m2.data(), &dist);
    add(out, m1), add(out, m2), add(out, dist);
    // Unlike its neighbours this routine takes the lengths and costs by value and returns the
    // distance.
    add(out, ppdist093004(n1, n2, in.train1.data(), in.train2.data(), one, two));
    // Reuses dist, which is free again because vpAlg's value has already been recorded.
    msuDist(&n1, &n2, in.train1.data(), in.train2.data(), &two, &one, &dist);
    add(out, dist);
    const std::int32_t nPoints = 36, nPatterns = 4, maxProto = 10;
    const double weights[] = {1, 1, 2, 0.5}, gap = 0.1;
    // Both routines share one signature, which is what lets them stand in one list and be called
    // through the same line.
    for (auto routine : {vpProto, msuProto}) {
      // The vector starts as zeros and is recorded whole, not just its first nProto entries, so
      // unused slots compare equal and a stray write into them would show.
      std::vector<double> proto(maxProto);
      std::int32_t nProto = 0;
      double objective = 0;
      routine(in.times.data(), &nPoints, in.timeLabels.data(), &nPatterns, &maxProto, &one, &one, &one, weights,
              proto.data(), &nProto, &objective, &tol, &gap);
      add(out, proto), add(out, nProto), add(out, objective);
    }
  }
  // Shared by the two blocks below, which both work on the 24 labelled points; the 36 points above
  // belong to the inner scope of the spike trains.
  const std::int32_t nPoints = 24, nPatterns = 3;
  const double weights[] = {1, 2, 0.5};
  {  // grid prototype
    const double dimTol[] = {0.5, 0.5};
    // The numbers belong together: total is 5 + 4, capacity is 5 * 4, and grid holds that many
    // points of two coordinates. Raising a maxValues entry means raising the other three.
    const std::int32_t maxValues[] = {5, 4}, total = 9, capacity = 20;
    std::vector<double> grid(20 * 2);
    std::int32_t nCandidates = 0;
    // Must come first in this block: it fills grid and nCandidates, which the kern and kernAddPt
    // calls then take as input.
    makePTC(in.collection.data(), &nPoints, &nDims, dimTol, grid.data(), &nCandidates, maxValues, &total);
    add(out, grid), add(out, nCandidates);
    // Starts with every point at -1 and is then handed from kern to kernAddPt to kernProto without
    // a reset, so the order of these calls is part of what the recorded bits depend on.
    std::vector<std::int32_t> match(nPoints, -1);
    double delta = 0;
    kern(in.collection.data(), &nPoints, in.labels.data(), match.data(), &nPatterns, &nDims, grid.data(), w, &one, &one,
         &delta, weights, kinds, &power);
    add(out, delta);
    std::vector<double> proto(nPoints * 2);
    std::int32_t nProto = 0;
    kernAddPt(in.collection.data(), &nPoints, in.labels.data(), match.data(), &nPatterns, &nDims, w, &one, &one,
              weights, kinds, &power, proto.data(), &nProto, grid.data(), &nCandidates);
    add(out, match), add(out, proto), add(out, nProto);
    double objective = 0;
    // Writes into the same match, proto and nProto as kernAddPt, whose results therefore have to
    // be recorded above, before this call.
    kernProto(in.collection.data(), &nPoints, in.labels.data(), match.data(), &nPatterns, &nDims, w, &one, &one,
              weights, kinds, &power, proto.data(), &nProto, dimTol, maxValues, &capacity, &objective);
    add(out, match), add(out, proto), add(out, nProto), add(out, objective);
  }
  {  // marginal prototype
    const double dimTol[] = {0.5, 0.5}, spacing[] = {0.1, 0.1};
    const std::int32_t latticeSizes[] = {3, 3}, maxSize = 4, maxPerDim = 3, capacity = 9;
    // Room for 24 values in each of the two dimensions, the most there can be if every point
    // contributes a value of its own.
    std::vector<double> cand(nPoints * 2);
    std::vector<std::int32_t> start(2);
    std::int32_t nCand = 0;
    getPTC(in.collection.data(), &nPoints, &nDims, cand.data(), &nCand, start.data(), dimTol);
    add(out, cand), add(out, nCand), add(out, start);
    std::vector<std::int32_t> match(nPoints, -1);
    // Sized by nCand, which is 0 until getPTC has run; declared any earlier, the vector would be
    // empty and margKernWMatch would have nowhere to write.
    std::vector<double> scores(static_cast<std::size_t>(nCand));
    margKernWMatch(in.collection.data(), &nPoints, in.labels.data(), match.data(), &nPatterns, &nDims, cand.data(),
                   &nCand, start.data(), w, &one, &one, scores.data(), weights);
    add(out, scores);
    std::vector<std::int32_t> chosen(3);
    std::int32_t nChosen = 0;
    const std::int32_t three = 3;
    // The collection's coordinates are 0 to 7, so these bounds enclose them all, as the box from
    // -1 to 8 does below.
    const double lower = -1, upper = 9;
    sample(cand.data(), &nCand, &lower, &upper, chosen.data(), &nChosen, &three);
    add(out, chosen), add(out, nChosen);
    const double boxLower[] = {-1, -1}, boxUpper[] = {8, 8};
    // Nine points of two coordinates: latticeSizes asks for 3 by 3. The lattice found here, with
    // its count nLattice, feeds both checkLattice and adjustMatch.
    std::vector<double> lattice(9 * 2);
    std::int32_t nLattice = 0;
    findLattice(boxLower, boxUpper, &nDims, cand.data(), &nCand, start.data(), scores.data(), latticeSizes, &maxPerDim,
                spacing, lattice.data(), &nLattice);
    add(out, lattice), add(out, nLattice);
    std::vector<double> objectives(static_cast<std::size_t>(nLattice));
    // No extra work entries: the work pointer handed to checkLattice can be null because its count
    // is 0.
    const std::int32_t nWork = 0;
    checkLattice(in.collection.data(), &nPoints, in.labels.data(), &nPatterns, &maxSize, &nDims, lattice.data(),
                 &nLattice, objectives.data(), w, &one, &one, weights, &noDepth, nullptr, &nWork, &tol, kinds, &power,
                 nullptr, &notGreedy);
    add(out, objectives);
    // Takes the match array left by margKernWMatch, and runs with depth 2 and the greedy flag set,
    // where checkLattice above had depth 0 and the flag clear.
    adjustMatch(in.collection.data(), &nPoints, in.labels.data(), match.data(), &nDims, &nPatterns, &maxSize,
                lattice.data(), &nLattice, w, &one, &one, &depth, weights, &tol, kinds, &power, &greedy);
    add(out, match);
    // The box is copied into vectors of this call because addPTPt takes the bounds as writable and
    // they are recorded afterwards as outputs.
    std::vector<double> work(2), lower2 = {-1, -1}, upper2 = {8, 8};
    double newObjective = 0;
    addPTPt(in.collection.data(), &nPoints, in.labels.data(), match.data(), &nPatterns, &nDims, &maxSize, cand.data(),
            &nCand, start.data(), w, &one, &one, weights, &noDepth, work.data(), &nWork, &tol, latticeSizes, &capacity,
            spacing, lower2.data(), upper2.data(), &newObjective, kinds, &power, nullptr, &greedy);
    add(out, work), add(out, lower2), add(out, upper2), add(out, newObjective);
    // maxSize points of two coordinates, eight doubles in all.
    std::vector<double> proto(maxSize * 2);
    std::int32_t nProto = 0;
    double objective = 0;
    margPT(in.collection.data(), &nPoints, in.labels.data(), &nDims, &nPatterns, &maxSize, w, &one, &half, weights,
           &noDepth, latticeSizes, spacing, proto.data(), &nProto, &objective, &tol, dimTol, match.data(), kinds,
           &power, nullptr, &notGreedy);
    add(out, proto), add(out, nProto), add(out, objective), add(out, match);
  }
  return out;
}

TEST(Threads, EveryRoutineGivesEachThreadWhatOneCallGives) {
  const Inputs inputs;
  // Computed before any other thread exists, so the expected bits cannot be touched by
  // interference between calls.
  const std::vector<std::uint64_t> alone = callEveryRoutine(inputs);
  constexpr int kThreads = 4, kRounds = 20;
  // All outer slots exist before the threads start. Each thread appends only to its own got[t], so
  // no lock is needed and no slot moves under another thread.
  std::vector<std::vector<std::vector<std::uint64_t>>> got(kThreads);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while threads run; everything else is
  // captured by reference and outlives the threads through the join below.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) got[t].push_back(callEveryRoutine(inputs));
    });
  // The joins order every write to got before the reads that follow.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRounds; ++r) EXPECT_EQ(got[t][r], alone) << "thread " << t << ", round " << r;
}

}  // namespace

// The batch library's own threads: a matrix computed on four threads, while
// two callers run at once, holds in every entry the single routine's value.
TEST(Threads, BatchMatricesEqualTheSingleRoutines) {
  std::mt19937 rng(7);
  constexpr int kTrains = 12;
  std::vector<double> values;
  // Train p is values[offsets[p]] up to, not including, values[offsets[p + 1]], so there is one
  // more offset than trains and an empty train shows as two equal offsets.
  std::vector<std::int64_t> offsets{0};
  for (int p = 0; p < kTrains; ++p) {
    double t = 0;
    // From 0 to 29 times, so empty trains can occur.
    const int n = static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) values.push_back(t += 0.25 * static_cast<double>(1 + rng() % 8));
    offsets.push_back(static_cast<std::int64_t>(values.size()));
  }
  // Holds raw pointers into the two vectors, so it is built only once they are complete: a later
  // push_back could move their storage.
  const pointproto_collection trains{values.data(), offsets.data(), kTrains, 1};
  constexpr std::int64_t kEntries = kTrains * (kTrains - 1) / 2;

  for (const std::int32_t kind : {POINTPROTO_METRIC_VP, POINTPROTO_METRIC_MSU, POINTPROTO_METRIC_STDIST}) {
    // The braces zero every field that is not set below.
    pointproto_metric metric{};
    metric.kind = kind;
    metric.shiftCost = 1;
    // One value for all three costs, because the kinds read different fields: the VP and STDIST
    // calls below take insertCost and deleteCost, the MSU call takes unmatchedCost.
    metric.insertCost = metric.deleteCost = metric.unmatchedCost = 2;
    metric.power = 1;
    metric.searchDepth = 1;
    std::vector<double> expected;
    // Pairs above the diagonal, row by row: (0, 1) to (0, 11) are entries 0 to 10, and (1, 2) is
    // entry 11. The matrix from pointproto_pdist is compared in this order.
    for (int i = 0; i < kTrains; ++i)
      for (int j = i + 1; j < kTrains; ++j) {
        const double* a = values.data() + offsets[i];
        const double* b = values.data() + offsets[j];
        const std::int32_t n1 = static_cast<std::int32_t>(offsets[i + 1] - offsets[i]);
        const std::int32_t n2 = static_cast<std::int32_t>(offsets[j + 1] - offsets[j]);
        // Needed only to satisfy the signatures; the matchings are dropped and just the distance
        // is kept.
        std::vector<std::int32_t> m1(static_cast<std::size_t>(n1)), m2(static_cast<std::size_t>(n2));
        const double w[] = {1}, tol = 0;
        const std::int32_t one = 1, kinds[] = {1}, unread = 0, greedy = 0;
        double d = 0;
        if (kind == POINTPROTO_METRIC_VP)
          vpAlg(a, b, &n1, &n2, &metric.shiftCost, &metric.insertCost, &metric.deleteCost, m1.data(), m2.data(), &d);
        else if (kind == POINTPROTO_METRIC_MSU) msuDist(&n1, &n2, a, b, &metric.unmatchedCost, &metric.shiftCost, &d);
        else
          stdist(a, b, &n1, &n2, &one, w, &metric.insertCost, &metric.deleteCost, &tol, m1.data(), m2.data(),
                 &metric.searchDepth, &d, &unread, kinds, &metric.power, &greedy);
        expected.push_back(d);
      }
    // One full matrix per caller, allocated before the threads start so that the callers never
    // write to common memory.
    std::vector<std::vector<double>> out(2, std::vector<double>(kEntries));
    std::int32_t status[2] = {-1, -1};
    std::vector<std::thread> callers;
    for (int c = 0; c < 2; ++c)
      callers.emplace_back([&, c] {
        const pointproto_run run{4, nullptr, nullptr};
        status[c] = pointproto_pdist(&trains, &metric, &run, out[c].data(), kEntries, nullptr, 0);
      });
    for (std::thread& th : callers) th.join();
    for (int c = 0; c < 2; ++c) {
      // Checked on the main thread after the joins: a fatal assertion inside the lambda would
      // leave only the lambda, not the test.
      ASSERT_EQ(status[c], POINTPROTO_OK) << "metric " << kind;
      for (std::int64_t e = 0; e < kEntries; ++e)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out[c][static_cast<std::size_t>(e)]),
                  std::bit_cast<std::uint64_t>(expected[static_cast<std::size_t>(e)]))
            << "metric " << kind << ", entry " << e;
    }
  }
}

namespace {
// Returning 0 lets the run finish, as the tests passing it expect POINTPROTO_OK and complete
// matrices. It keeps no state, so several runs can share it.
std::int32_t keepGoing(std::int64_t, std::int64_t, void*) { return 0; }
}  // namespace

// Matrices large enough for worker threads, from three callers at once,
// round after round: one holds the pool while the others start threads of
// their own, with and without a progress callback (the calling thread
// computing or only reporting); every entry is vpAlg's.
TEST(Threads, PooledMatricesFromSeveralCallersEqualTheSingleRoutine) {
  std::mt19937 rng(11);
  constexpr int kTrains = 14;
  std::vector<double> values;
  std::vector<std::int64_t> offsets{0};
  for (int p = 0; p < kTrains; ++p) {
    // 120 to 179 times drawn from 90 values, so every train is certain to hold duplicates.
    const int n = 120 + static_cast<int>(rng() % 60);
    std::vector<double> train;
    for (int k = 0; k < n; ++k) train.push_back(static_cast<double>(rng() % 90));  // many ties
    // Each train is sorted before it is appended; sorting values as a whole would mix the trains.
    std::sort(train.begin(), train.end());
    values.insert(values.end(), train.begin(), train.end());
    offsets.push_back(static_cast<std::int64_t>(values.size()));
  }
  const pointproto_collection trains{values.data(), offsets.data(), kTrains, 1};
  constexpr std::int64_t kEntries = kTrains * (kTrains - 1) / 2;
  pointproto_metric metric{};
  metric.kind = POINTPROTO_METRIC_VP;
  metric.shiftCost = 0.5;
  metric.insertCost = metric.deleteCost = 1;
  std::vector<double> expected;
  for (int i = 0; i < kTrains; ++i)
    for (int j = i + 1; j < kTrains; ++j) {
      const std::int32_t n1 = static_cast<std::int32_t>(offsets[i + 1] - offsets[i]);
      const std::int32_t n2 = static_cast<std::int32_t>(offsets[j + 1] - offsets[j]);
      std::vector<std::int32_t> m1(static_cast<std::size_t>(n1)), m2(static_cast<std::size_t>(n2));
      double d = 0;
      vpAlg(values.data() + offsets[i], values.data() + offsets[j], &n1, &n2, &metric.shiftCost, &metric.insertCost,
            &metric.deleteCost, m1.data(), m2.data(), &d);
      expected.push_back(d);
    }
  constexpr int kCallers = 3, kRounds = 4;
  // One matrix for each of the 12 calls, so every round can be checked after all callers are done
  // and none overwrites an earlier result.
  std::vector<std::vector<double>> out(kCallers * kRounds, std::vector<double>(kEntries));
  std::vector<std::int32_t> status(kCallers * kRounds, -1);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int r = 0; r < kRounds; ++r) {
        // Callers 0 and 1 pass a thread count of 0, caller 2 asks for 4. The callback alternates:
        // callers 0 and 2 have it in rounds 1 and 3, caller 1 in rounds 0 and 2, so calls with and
        // without it can overlap.
        const pointproto_run run{c == 2 ? 4 : 0, (c + r) % 2 ? keepGoing : nullptr, nullptr};
        // Unique for each call: caller 2 in round 3 gets 2 * 4 + 3 = 11, the last slot.
        const int k = c * kRounds + r;
        status[k] = pointproto_pdist(&trains, &metric, &run, out[k].data(), kEntries, nullptr, 0);
      }
    });
  for (std::thread& th : callers) th.join();
  for (int k = 0; k < kCallers * kRounds; ++k) {
    ASSERT_EQ(status[k], POINTPROTO_OK) << "call " << k;
    for (std::int64_t e = 0; e < kEntries; ++e)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[k][static_cast<std::size_t>(e)]),
                std::bit_cast<std::uint64_t>(expected[static_cast<std::size_t>(e)]))
          << "call " << k << ", entry " << e;
  }
}

// The square matrix, both halves written by the workers of two callers at
// once (one on the pool, one on threads of its own): entry (i, j) and
// entry (j, i) hold the condensed matrix's entry of the pair.
TEST(Threads, SquareMatricesFromTwoCallersHoldTheCondensedEntries) {
  std::mt19937 rng(13);
  constexpr int kTrains = 15;
  std::vector<double> values;
  std::vector<std::int64_t> offsets{0};
  for (int p = 0; p < kTrains; ++p) {
    const int n = 100 + static_cast<int>(rng() % 80);
    for (int k = 0; k < n; ++k) values.push_back(static_cast<double>(rng() % 70));  // unsorted, many ties
    offsets.push_back(static_cast<std::int64_t>(values.size()));
  }
  const pointproto_collection trains{values.data(), offsets.data(), kTrains, 1};
  constexpr std::int64_t kPairs = kTrains * (kTrains - 1) / 2, kSquare = kTrains * kTrains;
  std::vector<double> condensed(kPairs);
  // The matrix to compare with is computed on a single thread, before the two callers start.
  const pointproto_run one{1, nullptr, nullptr};
  ASSERT_EQ(pointproto_pairwise(POINTPROTO_METRIC_VP, &trains, nullptr, &one, condensed.data(), kPairs, nullptr),
            POINTPROTO_OK);
  // -7 is neither the expected diagonal nor a distance, so an entry no worker wrote cannot pass by
  // chance, as a zero could on the diagonal.
  std::vector<std::vector<double>> out(2, std::vector<double>(kSquare, -7.0));
  std::int32_t status[2] = {-1, -1};
  std::vector<std::thread> callers;
  for (int c = 0; c < 2; ++c)
    callers.emplace_back([&, c] {
      const pointproto_run run{4, c ? keepGoing : nullptr, nullptr};
      status[c] = pointproto_pairwiseSquare(POINTPROTO_METRIC_VP, &trains, nullptr, nullptr, &run, out[c].data(),
                                            kSquare, nullptr);
    });
  for (std::thread& th : callers) th.join();
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(status[c], POINTPROTO_OK) << "caller " << c;
    // k is not reset per row; it counts pairs in condensed order. Row 0 uses 0 to 13, so pair (1,
    // 2) is entry 14, compared with square entries 1 * 15 + 2 = 17 and 2 * 15 + 1 = 31.
    for (int i = 0, k = 0; i < kTrains; ++i) {
      EXPECT_EQ(out[c][static_cast<std::size_t>(i * kTrains + i)], 0.0);
      for (int j = i + 1; j < kTrains; ++j, ++k)
        for (const int e : {i * kTrains + j, j * kTrains + i})
          ASSERT_EQ(std::bit_cast<std::uint64_t>(out[c][static_cast<std::size_t>(e)]),
                    std::bit_cast<std::uint64_t>(condensed[static_cast<std::size_t>(k)]))
              << "caller " << c << ", pair " << i << ", " << j;
    }
  }
}
