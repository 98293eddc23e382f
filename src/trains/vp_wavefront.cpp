// Vector kernels of the spike-train edit distance, compiled once per
// instruction set by Highway and chosen on the first call for the CPU at
// hand.
//
// The recurrence of one cell (i, j), i and j from 1, is, in this order,
//   a = D[i][j-1] + insertCost            (insertion)
//   b = D[i-1][j] + deleteCost            (deletion)
//   c = |t1[i-1] - t2[j-1]| * shiftCost + D[i-1][j-1]   (pair)
//   m = a < b ? a : b;  D[i][j] = c < m ? c : m
//   move = pair if c < m, else insertion if a < b, else deletion.
// The kernels compute exactly these operations for every cell. Two of them
// are issued as fused multiply-adds that round once and so give the same
// bits: x - y as x - y * 1 (a negated multiply-add) and c + d as c * 1 + d;
// that spreads the work over the adder and the multiplier units.
//
// Both selections are "the first operand if it is strictly less, else the
// second", which is what the x86 minimum instructions do, NaN included; on
// the portable target the same selection is written out. A NaN or infinite
// time only ever makes a pair cost NaN or infinite, which is then never
// selected, just as in the row-by-row form, so times need no check; the
// costs must be finite.
//
// The cells outside the table are swept as well instead of being tested
// for: a column left of column 0 holds +inf, which makes column 0 come out
// of the recurrence as D[i-1][0] + deleteCost, the running sum of the
// border; rows below the last and columns right of the last compute values
// that nothing reads.
#include "trains/vp_wavefront.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "trains/vp_trace.h"

#ifndef POINTPROTO_TRAINS_VP_WAVEFRONT_ONCE
#define POINTPROTO_TRAINS_VP_WAVEFRONT_ONCE
namespace pointproto::trains {
namespace {

// A working array whose elements start uninitialised (the move table is
// written before it is read); refusals are std::bad_alloc as for WorkVector.
template <class T>
class WorkBuffer {
 public:
  explicit WorkBuffer(std::size_t n) : size_(n), data_(WorkAllocator<T>().allocate(n)) {}
  ~WorkBuffer() { WorkAllocator<T>().deallocate(data_, size_); }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  T* data() noexcept { return data_; }

 private:
  std::size_t size_;
  T* data_;
};

}  // namespace
}  // namespace pointproto::trains
#endif

// AVX-512, AVX2 and the portable form; the SSE targets would add code and
// little speed.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "trains/vp_wavefront.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pointproto::trains::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
constexpr std::size_t kLanes = hn::MaxLanes(D());
constexpr double kInf = std::numeric_limits<double>::infinity();

#undef POINTPROTO_VP_X86
#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3
#define POINTPROTO_VP_X86 1
#else
#define POINTPROTO_VP_X86 0
#endif

// x < y ? x : y, lane by lane (NaN in either: y).
HWY_INLINE V least(V x, V y) {
#if POINTPROTO_VP_X86
  return hn::Min(x, y);  // minpd: the first operand only if strictly less
#else
  return hn::IfThenElse(hn::Lt(x, y), x, y);
#endif
}

// A constant the compiler must not see through, so that fma(x, 1, y) stays
// a multiply-add instead of being folded back into an addition.
HWY_INLINE V opaque(V v) {
#if POINTPROTO_VP_X86
  __asm__("" : "+v"(v.raw));
#endif
  return v;
}

// (*first, x[0], ..., x[kLanes - 2]): the lanes moved up by one.
HWY_INLINE V shiftIn(V x, const double* first) {
#if HWY_TARGET == HWY_AVX2
  return V{_mm256_blend_pd(_mm256_permute4x64_pd(x.raw, 0x90), _mm256_broadcast_sd(first), 1)};
#elif HWY_TARGET == HWY_AVX3
  return V{_mm512_castsi512_pd(
      _mm512_alignr_epi64(_mm512_castpd_si512(x.raw), _mm512_castpd_si512(_mm512_set1_pd(*first)), 7))};
#else
  const D d;
  double lanes[kLanes + 1];
  hn::StoreU(x, d, lanes + 1);
  lanes[0] = *first;
  return hn::LoadU(d, lanes);
#endif
}

// Writes the last lane of v to *p.
HWY_INLINE void storeLast(V v, double* p) {
#if HWY_TARGET == HWY_AVX2
  _mm_storeh_pd(p, _mm256_extractf128_pd(v.raw, 1));
#elif HWY_TARGET == HWY_AVX3
  _mm512_mask_storeu_pd(p - 7, 0x80, v.raw);
#else
  *p = hn::ExtractLane(v, kLanes - 1);
#endif
}

// The moves of one vector of cells as 2 * kLanes bits. AVX2 interleaves
// them (bit 2k: insertion beats deletion in lane k, bit 2k + 1: the pair
// wins), the other targets keep two planes (bit k, bit kLanes + k).
HWY_INLINE std::uint64_t moveBits(hn::Mask<D> pair, hn::Mask<D> insert) {
#if HWY_TARGET == HWY_AVX2
  return static_cast<std::uint32_t>(
      _mm256_movemask_ps(_mm256_blend_ps(_mm256_castpd_ps(insert.raw), _mm256_castpd_ps(pair.raw), 0xAA)));
#elif HWY_TARGET == HWY_AVX3
  return static_cast<std::uint64_t>(static_cast<std::uint8_t>(insert.raw)) |
         static_cast<std::uint64_t>(static_cast<std::uint8_t>(pair.raw)) << 8;
#else
  const D d;
  std::uint8_t ins[8] = {}, par[8] = {};
  hn::StoreMaskBits(d, insert, ins);
  hn::StoreMaskBits(d, pair, par);
  return static_cast<std::uint64_t>(ins[0]) | static_cast<std::uint64_t>(par[0]) << kLanes;
#endif
}

enum : std::uint8_t { kDelete = kMoveDelete, kInsert = kMoveInsert, kPair = kMovePair };

// The move of lane k in the bits of one vector (see moveBits).
HWY_INLINE std::uint8_t moveOf(std::uint64_t bits, std::size_t k) {
#if HWY_TARGET == HWY_AVX2
  const bool insert = (bits >> (2 * k)) & 1u;
  const bool pair = (bits >> (2 * k + 1)) & 1u;
#else
  const bool insert = (bits >> k) & 1u;
  const bool pair = (bits >> (kLanes + k)) & 1u;
#endif
  return pair ? kPair : insert ? kInsert : kDelete;
}

// ---------------------------------------------------------------------------
// One pair: strips of kRows = kLanes * S rows. Lane k of a vector holds the
// rows k*S ... k*S + S - 1 of the strip, one vector per sub-row r. At step s
// sub-row r of lane k computes column s - r - k*S, so every cell of a step
// lies on one anti-diagonal and depends only on the two steps before, kept
// in registers: left is the same sub-row one step back, up the sub-row
// above one step back, the diagonal the sub-row above two steps back. The
// top sub-row of lane k takes the bottom sub-row of lane k - 1 (one lane
// shift per step), lane 0 takes the row above the strip from `row`, which
// receives the strip's bottom row in turn.

template <std::size_t S>
struct Shape {
  static constexpr std::size_t kRows = kLanes * S;
  static constexpr std::size_t kStepBytes = 2 * S * kLanes / 8;  // moves of one step
  static_assert(2 * S * kLanes <= 64 && 2 * S * kLanes % 8 == 0);
};

// Everything one sweep reads and writes.
struct Sweep {
  const double* train1;
  std::size_t n1;
  std::size_t n2;
  std::size_t steps;    // per strip, even, at least n2 + kRows
  const double* pairB;  // pairB[(m + S) * kLanes + k] = train2[m - k * S], 0 outside
  double* row;          // row[-kRows .. steps]: the row above the strip
  std::uint8_t* moves;  // strips * steps * kStepBytes, or null
  double shiftCost, insertCost, deleteCost;
  // Costs per row and column (kPerLine only): deleteA[i] for row i + 1 of
  // the table, insertB in the layout of pairB for the columns.
  const double* deleteA = nullptr;
  const double* insertB = nullptr;
};

template <std::size_t S, bool kMoves, bool kPerLine = false>
HWY_NOINLINE double sweepStrips(const Sweep& w) {
  using Sh = Shape<S>;
  const D d;
  const V qv = hn::Set(d, w.shiftCost), iv = hn::Set(d, w.insertCost), dv = hn::Set(d, w.deleteCost);
  const V one = opaque(hn::Set(d, 1.0));
  const V inf = hn::Set(d, kInf);
  const std::size_t strips = (w.n1 + Sh::kRows - 1) / Sh::kRows;
  const double* const pairB = w.pairB;
  double* const row = w.row;
  double result = 0.0;

  for (std::size_t strip = 0; strip < strips; ++strip) {
    const std::size_t i0 = strip * Sh::kRows;
    V ar[S], dr[S], x[S], y[S];
    for (std::size_t r = 0; r < S; ++r) {
      HWY_ALIGN double lanes[kLanes];
      HWY_ALIGN double costs[kLanes];
      for (std::size_t k = 0; k < kLanes; ++k) {
        const std::size_t i = i0 + k * S + r;
        lanes[k] = i < w.n1 ? w.train1[i] : 0.0;
        costs[k] = kPerLine && i < w.n1 ? w.deleteA[i] : 0.0;
      }
      ar[r] = hn::Load(d, lanes);
      dr[r] = kPerLine ? hn::Load(d, costs) : dv;
      x[r] = inf;
      y[r] = inf;
    }
    // The last strip stops once row n1 has reached column n2, at step
    // n2 + (n1 - 1 - i0), and keeps that step's values.
    const bool last = strip + 1 == strips;
    const std::size_t rho = w.n1 - 1 - i0;
    const std::size_t captureStep = w.n2 + rho;
    HWY_ALIGN double captured[S * kLanes];
    std::uint8_t* const moves = kMoves ? w.moves + strip * w.steps * Sh::kStepBytes : nullptr;
    V previousUp = inf;

    // One step: `from` holds the previous step, `into` the one before and
    // receives this one. GCC at -O2 does not inline the capturing form of
    // the last strip (its limit for inline functions, max-inline-insns-
    // single, is 70 there against 200 at -O3), and once x and y are passed
    // by reference they stay in memory for every strip, not only the last;
    // forcing the inlining keeps them in registers.
    auto step = [&](std::size_t s, V(&from)[S], V(&into)[S], auto capture) HWY_ATTR __attribute__((always_inline)) {
      const V up0 = shiftIn(from[S - 1], row + s);
      std::uint64_t word = 0;
#pragma GCC unroll 16
      for (std::size_t q = 0; q < S; ++q) {
        const std::size_t r = S - 1 - q;
        const V bj = hn::LoadU(d, pairB + (s + S - r - 1) * kLanes);
        const V diff = hn::NegMulAdd(bj, one, ar[r]);  // ar - bj, rounded once
        const V shift = hn::Mul(hn::Abs(diff), qv);
        const V up = r ? from[r ? r - 1 : 0] : up0;
        const V diagonal = r ? into[r ? r - 1 : 0] : previousUp;
        const V c = hn::MulAdd(shift, one, diagonal);  // shift + diagonal, rounded once
        const V a = hn::Add(from[r], kPerLine ? hn::LoadU(d, w.insertB + (s + S - r - 1) * kLanes) : iv);
        const V b = hn::Add(up, kPerLine ? dr[r] : dv);
        const V m = least(a, b);
        if constexpr (kMoves) word |= moveBits(hn::Lt(c, m), hn::Lt(a, b)) << (2 * kLanes * r);
        into[r] = least(c, m);
      }
      previousUp = up0;
      storeLast(into[S - 1], row + s - (Sh::kRows - 1));
      if constexpr (kMoves) std::memcpy(moves + s * Sh::kStepBytes, &word, Sh::kStepBytes);
      if constexpr (decltype(capture)::value)
        if (s == captureStep)
          for (std::size_t r = 0; r < S; ++r) hn::Store(into[r], d, captured + r * kLanes);
    };
    if (!last) {
      for (std::size_t s = 0; s < w.steps; s += 2) {
        step(s, x, y, std::false_type());
        step(s + 1, y, x, std::false_type());
      }
    } else {
      const std::size_t steps = std::min(w.steps, (captureStep + 2) & ~std::size_t{1});
      for (std::size_t s = 0; s < steps; s += 2) {
        step(s, x, y, std::true_type());
        step(s + 1, y, x, std::true_type());
      }
      result = captured[(rho % S) * kLanes + rho / S];
    }
  }
  return result;
}

// Sets up the inputs of a sweep: the interleaved second train and the top
// border. `storage` must hold sweepDoubles(n2) doubles.
template <std::size_t S>
std::size_t sweepSteps(std::size_t n2) {
  return (n2 + Shape<S>::kRows + 1) & ~std::size_t{1};
}

template <std::size_t S>
std::size_t sweepDoubles(std::size_t n2) {
  const std::size_t steps = sweepSteps<S>(n2);
  return checkedProduct(steps + S + 1, kLanes) + Shape<S>::kRows + steps + 1;
}

template <std::size_t S>
void prepareSweep(Sweep& w, const double* train2, std::size_t n2, double* storage) {
  const std::size_t steps = sweepSteps<S>(n2);
  double* pairB = storage;
  for (std::size_t m = 0; m < steps + S + 1; ++m)
    for (std::size_t k = 0; k < kLanes; ++k) {
      const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(m) - static_cast<std::ptrdiff_t>(S + k * S);
      pairB[m * kLanes + k] = j >= 0 && j < static_cast<std::ptrdiff_t>(n2) ? train2[j] : 0.0;
    }
  double* row = pairB + (steps + S + 1) * kLanes + Shape<S>::kRows;
  for (std::size_t j = 1; j <= Shape<S>::kRows; ++j) row[-static_cast<std::ptrdiff_t>(j)] = kInf;
  row[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) row[j] = row[j - 1] + w.insertCost;
  for (std::size_t j = n2 + 1; j <= steps; ++j) row[j] = 0.0;
  w.n2 = n2;
  w.steps = steps;
  w.pairB = pairB;
  w.row = row;
}

constexpr std::size_t kSubRows = 4;

double distanceKernel(const double* train1, std::size_t n1, const double* train2, std::size_t n2,
                      const VpCosts* costs) {
  WorkVector<double> storage(sweepDoubles<kSubRows>(n2));
  Sweep w{train1, n1, 0, 0, nullptr, nullptr, nullptr, costs->shiftCost, costs->insertCost, costs->deleteCost};
  prepareSweep<kSubRows>(w, train2, n2, storage.data());
  return sweepStrips<kSubRows, false>(w);
}

double alignKernel(const double* train1, std::size_t n1, const double* train2, std::size_t n2, const VpCosts* costs,
                   std::int32_t* match1, std::int32_t* match2) {
  using Sh = Shape<kSubRows>;
  WorkVector<double> storage(sweepDoubles<kSubRows>(n2));
  Sweep w{train1, n1, 0, 0, nullptr, nullptr, nullptr, costs->shiftCost, costs->insertCost, costs->deleteCost};
  prepareSweep<kSubRows>(w, train2, n2, storage.data());
  const std::size_t strips = (n1 + Sh::kRows - 1) / Sh::kRows;
  // Every strip's moves, step after step; the last strip may stop early
  // and leave the rest of its bytes unwritten and unread.
  WorkBuffer<std::uint8_t> moves(checkedProduct(checkedProduct(strips, w.steps), Sh::kStepBytes));
  w.moves = moves.data();
  const double dist = sweepStrips<kSubRows, true>(w);

  traceMatches(n1, n2, match1, match2, [&](std::size_t i, std::size_t j) {
    const std::size_t strip = (i - 1) / Sh::kRows, inStrip = (i - 1) % Sh::kRows;
    const std::size_t lane = inStrip / kSubRows, r = inStrip % kSubRows;
    const std::size_t s = j + r + lane * kSubRows;
    std::uint64_t word = 0;
    std::memcpy(&word, moves.data() + (strip * w.steps + s) * Sh::kStepBytes, Sh::kStepBytes);
    return moveOf(word >> (2 * kLanes * r), lane);
  });
  return dist;
}

// The table with costs per row and column: row i + 1 deletes at
// deleteCosts[i], column j + 1 inserts at insertCosts[j] (+inf forbids the
// move, which then reads +inf; the running sum of the top border takes the
// column costs); moves to match1/match2 as for align.
double alignPerLineKernel(const double* train1, std::size_t n1, const double* train2, std::size_t n2,
                          const double* deleteCosts, const double* insertCosts, double shiftCost, std::int32_t* match1,
                          std::int32_t* match2) {
  using Sh = Shape<kSubRows>;
  WorkVector<double> storage(sweepDoubles<kSubRows>(n2));
  Sweep w{train1, n1, 0, 0, nullptr, nullptr, nullptr, shiftCost, 0.0, 0.0};
  prepareSweep<kSubRows>(w, train2, n2, storage.data());
  // The top border and the column costs in the layout of pairB.
  for (std::size_t j = 1; j <= n2; ++j) w.row[j] = w.row[j - 1] + insertCosts[j - 1];
  WorkVector<double> insertB(checkedProduct(w.steps + kSubRows + 1, kLanes));
  for (std::size_t m = 0; m < w.steps + kSubRows + 1; ++m)
    for (std::size_t k = 0; k < kLanes; ++k) {
      const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(m) - static_cast<std::ptrdiff_t>(kSubRows + k * kSubRows);
      insertB[m * kLanes + k] = j >= 0 && j < static_cast<std::ptrdiff_t>(n2) ? insertCosts[j] : 0.0;
    }
  w.deleteA = deleteCosts;
  w.insertB = insertB.data();
  const std::size_t strips = (n1 + Sh::kRows - 1) / Sh::kRows;
  WorkBuffer<std::uint8_t> moves(checkedProduct(checkedProduct(strips, w.steps), Sh::kStepBytes));
  w.moves = moves.data();
  const double dist = sweepStrips<kSubRows, true, true>(w);

  traceMatches(n1, n2, match1, match2, [&](std::size_t i, std::size_t j) {
    const std::size_t strip = (i - 1) / Sh::kRows, inStrip = (i - 1) % Sh::kRows;
    const std::size_t lane = inStrip / kSubRows, r = inStrip % kSubRows;
    const std::size_t s = j + r + lane * kSubRows;
    std::uint64_t word = 0;
    std::memcpy(&word, moves.data() + (strip * w.steps + s) * Sh::kStepBytes, Sh::kStepBytes);
    return moveOf(word >> (2 * kLanes * r), lane);
  });
  return dist;
}

// ---------------------------------------------------------------------------
// Many pairs: lane k of every vector belongs to pair k of a group of
// kLanes pairs. kPairRows rows are swept in lock-step with a skew of one
// column per row (row r of the strip computes column s - r at step s); the
// values of the last two steps stay in registers and `row` carries the row
// above the strip.
//
// Every lane runs the same number of rows and columns. A pair whose first
// train is shorter gets rows in front of its own whose time is +inf and
// whose deletion costs 0: their pair cost is +inf or NaN, never selected
// (shiftCost >= 0), and a = b = the border value, so each of them
// reproduces the top border exactly. A shorter second train is followed by
// columns nobody reads; the result of lane k is row[n2 of pair k].

constexpr std::size_t kPairRows = 8;

struct PairSweep {
  const double* timeA;     // rows * kLanes: time of each row and lane
  const double* costA;     // rows * kLanes: deletion cost of each row and lane
  std::size_t rows;        // a multiple of kPairRows
  std::size_t paddedRows;  // rows before this one are padding in some lane
  std::size_t steps;       // even, at least n2 + kPairRows
  const double* timeB;     // timeB[(j + kPairRows) * kLanes + k]: time j of pair k's second train, 0 outside
  double* row;             // row[j * kLanes + k] for j = -kPairRows ... steps
  double shiftCost, insertCost, deleteCost;
};

// One strip of kPairRows rows from row i0. Strips that hold padding rows
// of some lane read each row's deletion cost per lane (kPadded); the others
// use the one deletion cost.
template <bool kPadded>
HWY_NOINLINE void sweepPairStrip(const PairSweep& w, std::size_t i0) {
  constexpr std::size_t R = kPairRows;
  const D d;
  const V qv = hn::Set(d, w.shiftCost), iv = hn::Set(d, w.insertCost), dv = hn::Set(d, w.deleteCost);
  const V one = opaque(hn::Set(d, 1.0));
  const V inf = hn::Set(d, kInf);
  double* const row = w.row;
  V ar[R], dr[R], x[R], y[R];
  for (std::size_t r = 0; r < R; ++r) {
    ar[r] = hn::LoadU(d, w.timeA + (i0 + r) * kLanes);
    dr[r] = kPadded ? hn::LoadU(d, w.costA + (i0 + r) * kLanes) : dv;
    x[r] = inf;
    y[r] = inf;
  }
  V previousUp = inf;
  auto step = [&](std::size_t s, V(&from)[R], V(&into)[R]) HWY_ATTR {
    const V up0 = hn::LoadU(d, row + s * kLanes);
#pragma GCC unroll 16
    for (std::size_t q = 0; q < R; ++q) {
      const std::size_t r = R - 1 - q;
      const V bj = hn::LoadU(d, w.timeB + (s + R - r - 1) * kLanes);
      const V diff = hn::NegMulAdd(bj, one, ar[r]);
      const V shift = hn::Mul(hn::Abs(diff), qv);
      const V up = r ? from[r ? r - 1 : 0] : up0;
      const V diagonal = r ? into[r ? r - 1 : 0] : previousUp;
      const V c = hn::MulAdd(shift, one, diagonal);
      const V a = hn::Add(from[r], iv);
      const V b = hn::Add(up, kPadded ? dr[r] : dv);
      into[r] = least(c, least(a, b));
    }
    previousUp = up0;
    hn::StoreU(into[R - 1], d, row + s * kLanes - (R - 1) * kLanes);  // s < R - 1 lands in the slack before row
  };
  for (std::size_t s = 0; s < w.steps; s += 2) {
    step(s, x, y);
    step(s + 1, y, x);
  }
}

void sweepPairs(const PairSweep& w) {
  for (std::size_t i0 = 0; i0 < w.rows; i0 += kPairRows) {
    if (i0 < w.paddedRows) sweepPairStrip<true>(w, i0);
    else sweepPairStrip<false>(w, i0);
  }
}

// Distances of the pairs order[0 .. count-1] (indexes into first/second),
// kLanes at a time.
void manyKernel(const std::span<const double>* first, const std::span<const double>* second, const std::size_t* order,
                std::size_t count, const VpCosts* costs, double* out) {
  constexpr std::size_t R = kPairRows;
  std::size_t most1 = 0, most2 = 0;
  for (std::size_t p = 0; p < count; ++p) {
    most1 = std::max(most1, first[order[p]].size());
    most2 = std::max(most2, second[order[p]].size());
  }
  const std::size_t maxRows = (most1 + R - 1) / R * R;
  const std::size_t maxSteps = (most2 + R + 1) & ~std::size_t{1};
  WorkVector<double> timeA(checkedProduct(maxRows, kLanes)), costA(checkedProduct(maxRows, kLanes));
  WorkVector<double> timeB(checkedProduct(maxSteps + R, kLanes)), row(checkedProduct(maxSteps + R + 1, kLanes));

  for (std::size_t g = 0; g < count; g += kLanes) {
    const std::size_t lanes = std::min(kLanes, count - g);
    std::size_t n1[kLanes] = {}, n2[kLanes] = {};
    std::size_t long1 = 0, long2 = 0;
    for (std::size_t k = 0; k < lanes; ++k) {
      n1[k] = first[order[g + k]].size();
      n2[k] = second[order[g + k]].size();
      long1 = std::max(long1, n1[k]);
      long2 = std::max(long2, n2[k]);
    }
    const std::size_t rows = (long1 + R - 1) / R * R;
    std::size_t padded = 0;
    for (std::size_t k = 0; k < kLanes; ++k) padded = std::max(padded, rows - n1[k]);
    PairSweep w{timeA.data(),
                costA.data(),
                rows,
                padded,
                (long2 + R + 1) & ~std::size_t{1},
                timeB.data(),
                row.data() + R * kLanes,
                costs->shiftCost,
                costs->insertCost,
                costs->deleteCost};
    for (std::size_t k = 0; k < kLanes; ++k) {
      const double* a = k < lanes ? first[order[g + k]].data() : nullptr;
      const double* b = k < lanes ? second[order[g + k]].data() : nullptr;
      const std::size_t pad = w.rows - n1[k];
      for (std::size_t i = 0; i < w.rows; ++i) {
        timeA[i * kLanes + k] = i < pad ? kInf : a[i - pad];
        costA[i * kLanes + k] = i < pad ? 0.0 : costs->deleteCost;
      }
      for (std::size_t j = 0; j < w.steps + R; ++j) {
        const std::size_t jj = j - R;  // wraps below 0, then fails the test
        timeB[j * kLanes + k] = j >= R && jj < n2[k] ? b[jj] : 0.0;
      }
      double* r = row.data() + k;
      for (std::size_t j = 0; j < R; ++j) r[j * kLanes] = kInf;
      r += R * kLanes;
      r[0] = 0.0;
      for (std::size_t j = 1; j <= long2; ++j) r[j * kLanes] = r[(j - 1) * kLanes] + costs->insertCost;
      for (std::size_t j = long2 + 1; j <= w.steps; ++j) r[j * kLanes] = 0.0;
    }
    sweepPairs(w);
    for (std::size_t k = 0; k < lanes; ++k) out[order[g + k]] = w.row[n2[k] * kLanes + k];
  }
}

const char* targetKernel() { return hwy::TargetName(HWY_TARGET); }

}  // namespace
// NOLINTNEXTLINE(google-readability-namespace-comments)
}  // namespace pointproto::trains::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointproto::trains {

HWY_EXPORT(distanceKernel);
HWY_EXPORT(alignKernel);
HWY_EXPORT(alignPerLineKernel);
HWY_EXPORT(manyKernel);
HWY_EXPORT(targetKernel);

namespace wavefront {

bool takes(const VpCosts& costs) noexcept {
  return std::isfinite(costs.shiftCost) && std::isfinite(costs.insertCost) && std::isfinite(costs.deleteCost);
}

bool takesPairs(const VpCosts& costs) noexcept { return takes(costs) && costs.shiftCost >= 0.0; }

double align(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  return HWY_DYNAMIC_DISPATCH(alignKernel)(train1.data(), train1.size(), train2.data(), train2.size(), &costs,
                                           match1.data(), match2.data());
}

double alignPerLine(std::span<const double> train1, std::span<const double> train2, std::span<const double> deleteCosts,
                    std::span<const double> insertCosts, double shiftCost, std::span<std::int32_t> match1,
                    std::span<std::int32_t> match2) {
  return HWY_DYNAMIC_DISPATCH(alignPerLineKernel)(train1.data(), train1.size(), train2.data(), train2.size(),
                                                  deleteCosts.data(), insertCosts.data(), shiftCost, match1.data(),
                                                  match2.data());
}

double distance(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs) {
  return HWY_DYNAMIC_DISPATCH(distanceKernel)(train1.data(), train1.size(), train2.data(), train2.size(), &costs);
}

void distanceMany(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                  const VpCosts& costs, std::span<double> out) {
  // Pairs of like sizes share a vector, so that little is padded: sorted
  // by the size of the first train, then, in bands of kBand pairs, by the
  // size of the second (O(m log m) for m pairs).
  constexpr std::size_t kBand = 32;
  WorkVector<std::size_t> order(out.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto bySize = [](std::span<const std::span<const double>> trains) {
    return [trains](std::size_t x, std::size_t y) {
      return trains[x].size() != trains[y].size() ? trains[x].size() < trains[y].size() : x < y;
    };
  };
  std::sort(order.begin(), order.end(), bySize(first));
  for (std::size_t b = 0; b < order.size(); b += kBand)
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(b),
              order.begin() + static_cast<std::ptrdiff_t>(std::min(order.size(), b + kBand)), bySize(second));
  HWY_DYNAMIC_DISPATCH(manyKernel)(first.data(), second.data(), order.data(), order.size(), &costs, out.data());
}

std::string targetName() { return HWY_DYNAMIC_DISPATCH(targetKernel)(); }

}  // namespace wavefront
}  // namespace pointproto::trains
#endif  // HWY_ONCE
