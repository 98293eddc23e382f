// Limit kernels of the spike-train edit distance (see vp_limits.h).
//
// Per cell, with a = left + insertCost, b = up + deleteCost and
// c = |t1 - t2| * shiftCost + diagonal: m = a < b ? a : b, value
// c < m ? c : m, the library's order. t1 - t2 is issued as fma(t2, -1, t1)
// and the diagonal addition as fma(c, 1, diagonal): both round once, so
// they give the same bits while using the multiply-add units.
#include "vp_limits.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pointproto::bench {

// Sweeps the edit-distance table of two spike trains in strips of several rows at once. One array
// holds the row above a strip and is overwritten in place with the strip's last row, which the
// next strip reads. Inside a strip each row runs one column behind the row above it, so a cell's
// left, up and diagonal neighbours come from the two previous steps. None of the kernels calls
// haveAvx2, so that check is up to the caller.
bool haveAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

#pragma GCC push_options
#pragma GCC target("avx2,fma")

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Padding columns on each side of b and of the row in limitScalarRows and limitFourPairs. A strip
// of R rows reads back to b[-R] and forward to g[n2 + R], so this must exceed the largest R used
// there, 8.
constexpr std::size_t kPad = 64;

// ---------------------------------------------------------------------------
// Scalar: R rows in lock-step, row r computing column s - r at step s.

template <std::size_t R>
void scalarStrip(const double* a, const double* b, double* g, std::size_t n2, const trains::VpCosts& k) {
  double x[R], y[R], ar[R];
  for (std::size_t r = 0; r < R; ++r) {
    x[r] = y[r] = kInf;
    ar[r] = a[r];
  }
  double one = 1.0, minusOne = -1.0;
  // The empty asm makes both values unknown to the compiler, which could otherwise fold the
  // multiplications by 1 and -1 into plain additions.
  __asm__("" : "+x"(one), "+x"(minusOne));
  double previousUp = g[-1];
  auto step = [&](std::size_t s, double(&from)[R], double(&into)[R]) {
    const double up0 = g[s];
#pragma GCC unroll 8
    for (std::size_t q = 0; q < R; ++q) {
      // Bottom row first: into still holds step s - 2, and row r needs into[r - 1] as its diagonal
      // before row r - 1 overwrites it. From step s - 1, from[r] is the left neighbour and from[r
      // - 1] the upper one.
      const std::size_t r = R - 1 - q;
      const double diff = __builtin_fma(b[static_cast<std::ptrdiff_t>(s - r) - 1], minusOne, ar[r]);
      const double c = __builtin_fma(std::fabs(diff) * k.shiftCost, one, r ? into[r ? r - 1 : 0] : previousUp);
      const double left = from[r] + k.insertCost;
      const double up = (r ? from[r ? r - 1 : 0] : up0) + k.deleteCost;
      const double m = left < up ? left : up;
      into[r] = c < m ? c : m;
    }
    // g[s] is row 0's diagonal at the next step; with R = 1 the store below replaces it before
    // then.
    previousUp = up0;
    g[static_cast<std::ptrdiff_t>(s) - static_cast<std::ptrdiff_t>(R) + 1] = into[R - 1];
  };
  // The last row reaches column n2 after n2 + R steps, rounded up to even because the loop swaps x
  // and y by running steps in pairs. With n2 = 5 and R = 4, 9 becomes 10; the extra step only
  // touches columns past n2, on which no earlier column depends.
  const std::size_t steps = (n2 + R + 1) & ~std::size_t{1};
  for (std::size_t s = 0; s < steps; s += 2) {
    step(s, x, y);
    step(s + 1, y, x);
  }
}

// ---------------------------------------------------------------------------
// AVX2 wavefront: strips of 4 * S rows, lane l holding rows l*S ... l*S+S-1.

template <std::size_t S, bool kMoves>
double waveStrips(std::span<const double> a, std::span<const double> b, const trains::VpCosts& k, LimitWorkspace& w) {
  constexpr std::size_t W = 4, H = W * S;
  const std::size_t n1 = a.size(), n2 = b.size();
  const std::size_t steps = (n2 + H + 1) & ~std::size_t{1};
  w.pairB.resize((steps + S + 1) * W);
  for (std::size_t m = 0; m < steps + S + 1; ++m)
    for (std::size_t l = 0; l < W; ++l) {
      // Lane l runs l * S steps late, so its b values are delayed to match and one load serves
      // four different columns. With S = 8, s = 20 and r = 2 the load is at m = 25, giving j = 17,
      // 9, 1 and -7, the last outside b and so 0.
      const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(m) - static_cast<std::ptrdiff_t>(S + l * S);
      w.pairB[m * W + l] = j >= 0 && j < static_cast<std::ptrdiff_t>(n2) ? b[static_cast<std::size_t>(j)] : 0.0;
    }
  w.row.assign(H + steps + 1, 0.0);
  double* g = w.row.data() + H;
  for (std::size_t j = 1; j <= H; ++j) g[-static_cast<std::ptrdiff_t>(j)] = kInf;
  g[0] = 0.0;
  // Repeated addition rounds at each column, so j * insertCost could give other bits.
  for (std::size_t j = 1; j <= n2; ++j) g[j] = g[j - 1] + k.insertCost;
  const std::size_t strips = (n1 + H - 1) / H;
  if (kMoves && w.moves.size() < strips * steps * S) w.moves.resize(strips * steps * S);
  std::uint8_t* tp = w.moves.data();

  const __m256d qv = _mm256_set1_pd(k.shiftCost), iv = _mm256_set1_pd(k.insertCost), dv = _mm256_set1_pd(k.deleteCost),
                inf = _mm256_set1_pd(kInf);
  __m256d one = _mm256_set1_pd(1.0), minusOne = _mm256_set1_pd(-1.0);
  __asm__("" : "+x"(one), "+x"(minusOne));
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  const double* pairB = w.pairB.data();
  double result = 0.0;
  for (std::size_t strip = 0; strip < strips; ++strip) {
    const std::size_t i0 = strip * H;
    __m256d ar[S], x[S], y[S];
    for (std::size_t r = 0; r < S; ++r) {
      alignas(32) double lanes[W];
      // Rows past n1 get 0; they lie below the last real row, which never reads them.
      for (std::size_t l = 0; l < W; ++l) lanes[l] = i0 + l * S + r < n1 ? a[i0 + l * S + r] : 0.0;
      ar[r] = _mm256_load_pd(lanes);
      x[r] = y[r] = inf;
    }
    const bool last = strip + 1 == strips;
    // rho is the last real row's index within the final strip; it reaches column n2 at step n2 +
    // rho. In other strips capture equals steps, which s never reaches.
    const std::size_t rho = n1 - 1 - i0, capture = last ? n2 + rho : steps;
    alignas(32) double captured[S * W];
    __m256d previousUp = inf;
    auto step = [&](std::size_t s, __m256d(&from)[S], __m256d(&into)[S]) {
      // 0x90 moves every lane up by one, so lane l takes the last row of lane l - 1 from the
      // previous step, and the blend puts g[s] into lane 0. This chains the four lanes into one
      // strip.
      const __m256d up0 = _mm256_blend_pd(_mm256_permute4x64_pd(from[S - 1], 0x90), _mm256_broadcast_sd(g + s), 1);
#pragma GCC unroll 8
      for (std::size_t q = 0; q < S; ++q) {
        const std::size_t r = S - 1 - q;
        const __m256d bj = _mm256_loadu_pd(pairB + (s + S - r - 1) * W);
        const __m256d diff = _mm256_fmadd_pd(bj, minusOne, ar[r]);
        const __m256d shift = _mm256_mul_pd(_mm256_and_pd(diff, absMask), qv);
        const __m256d c = _mm256_fmadd_pd(shift, one, r ? into[r ? r - 1 : 0] : previousUp);
        const __m256d left = _mm256_add_pd(from[r], iv);
        const __m256d up = _mm256_add_pd(r ? from[r ? r - 1 : 0] : up0, dv);
        // min_pd returns its second operand on a tie or NaN, exactly as a < b ? a : b does, so the
        // operand order matters here and below.
        const __m256d m = _mm256_min_pd(left, up);
        const __m256d v = _mm256_min_pd(c, m);
        // Bit l of the byte marks a deletion in lane l, bit l + 4 an insertion, and neither a
        // pair. Lane 0 paired, lane 1 deleted and lanes 2 and 3 inserted give 0xC2.
        if constexpr (kMoves) {
          // Integer equality on the bit patterns: pair if v is c, else
          // deletion if v is up, else insertion.
          const unsigned pair = static_cast<unsigned>(_mm256_movemask_pd(
              _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_castpd_si256(v), _mm256_castpd_si256(c)))));
          const unsigned del = static_cast<unsigned>(_mm256_movemask_pd(
              _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_castpd_si256(v), _mm256_castpd_si256(up)))));
          *tp++ = static_cast<std::uint8_t>((del & ~pair) | ((~(pair | del) & 15u) << 4));
        }
        into[r] = v;
      }
      previousUp = up0;
      // Lane 3 of the last vector is row H - 1, now at column s - (H - 1), behind the entries of g
      // still to be read.
      _mm_storeh_pd(g + s - (H - 1), _mm256_extractf128_pd(into[S - 1], 1));
      if (s == capture)
        for (std::size_t r = 0; r < S; ++r) _mm256_store_pd(captured + r * W, into[r]);
    };
    // Step capture must itself run, so capture + 1 steps are rounded up to even: capture 7 gives
    // 8, capture 8 gives 10.
    const std::size_t end = last ? std::min(steps, (capture + 2) & ~std::size_t{1}) : steps;
    for (std::size_t s = 0; s < end; s += 2) {
      step(s, x, y);
      step(s + 1, y, x);
    }
    // Row rho sits in vector rho % S, lane rho / S. With S = 8 and n1 = 45, the second strip
    // starts at row 32, rho is 12, and the result is in vector 4, lane 1.
    if (last) result = captured[(rho % S) * W + rho / S];
  }
  return result;
}

}  // namespace

double limitScalarRows(std::span<const double> a, std::span<const double> b, const trains::VpCosts& k,
                       LimitWorkspace& w) {
  constexpr std::size_t R = 4;
  const std::size_t n1 = a.size(), n2 = b.size();
  w.pairB.assign(n2 + 2 * kPad, 0.0);
  std::copy(b.begin(), b.end(), w.pairB.begin() + kPad);
  w.row.assign(n2 + 2 * kPad, 0.0);
  double* g = w.row.data() + kPad;
  for (std::size_t j = 1; j <= kPad; ++j) g[-static_cast<std::ptrdiff_t>(j)] = kInf;
  g[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) g[j] = g[j - 1] + k.insertCost;
  const double* bp = w.pairB.data() + kPad;
  std::size_t i = 0;
  for (; i + R <= n1; i += R) scalarStrip<R>(a.data() + i, bp, g, n2, k);
  switch (n1 - i) {
    case 3: scalarStrip<3>(a.data() + i, bp, g, n2, k); break;
    case 2: scalarStrip<2>(a.data() + i, bp, g, n2, k); break;
    case 1: scalarStrip<1>(a.data() + i, bp, g, n2, k); break;
    default: break;
  }
  // If a is empty no strip runs, and this is the cost of inserting all of b.
  return g[n2];
}

double limitWave(std::span<const double> a, std::span<const double> b, const trains::VpCosts& k, LimitWorkspace& w) {
  return waveStrips<8, false>(a, b, k, w);
}

// Bytes lie strip by strip, then step by step, with vector row 3 first and row 0 last within a
// step.
double limitWaveMoves(std::span<const double> a, std::span<const double> b, const trains::VpCosts& k,
                      LimitWorkspace& w) {
  return waveStrips<4, true>(a, b, k, w);
}

namespace {

// R rows of four pairs in lock-step; g holds the row above and receives the
// strip's last row.
template <std::size_t R>
void fourPairStrip(const double* rowsA, const double* pb, double* g, std::size_t n, const trains::VpCosts& k) {
  constexpr std::size_t W = 4;
  const std::size_t steps = (n + R + 1) & ~std::size_t{1};
  const __m256d qv = _mm256_set1_pd(k.shiftCost), iv = _mm256_set1_pd(k.insertCost), dv = _mm256_set1_pd(k.deleteCost),
                inf = _mm256_set1_pd(kInf);
  __m256d one = _mm256_set1_pd(1.0), minusOne = _mm256_set1_pd(-1.0);
  __asm__("" : "+x"(one), "+x"(minusOne));
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
  __m256d ar[R], x[R], y[R];
  for (std::size_t r = 0; r < R; ++r) {
    ar[r] = _mm256_loadu_pd(rowsA + r * W);
    x[r] = y[r] = inf;
  }
  __m256d previousUp = inf;
  auto step = [&](std::size_t s, __m256d(&from)[R], __m256d(&into)[R]) {
    const __m256d up0 = _mm256_loadu_pd(g + s * W);
#pragma GCC unroll 8
    for (std::size_t q = 0; q < R; ++q) {
      const std::size_t r = R - 1 - q;
      // pb points at the start of the padding, so kPad in the index keeps it from going below zero
      // while s is smaller than r + 1.
      const __m256d bj = _mm256_loadu_pd(pb + (s + kPad - r - 1) * W);
      const __m256d diff = _mm256_fmadd_pd(bj, minusOne, ar[r]);
      const __m256d shift = _mm256_mul_pd(_mm256_and_pd(diff, absMask), qv);
      const __m256d c = _mm256_fmadd_pd(shift, one, r ? into[r ? r - 1 : 0] : previousUp);
      const __m256d left = _mm256_add_pd(from[r], iv);
      const __m256d up = _mm256_add_pd(r ? from[r ? r - 1 : 0] : up0, dv);
      into[r] = _mm256_min_pd(c, _mm256_min_pd(left, up));
    }
    previousUp = up0;
    _mm256_storeu_pd(g + (s - (R - 1)) * W, into[R - 1]);
  };
  for (std::size_t s = 0; s < steps; s += 2) {
    step(s, x, y);
    step(s + 1, y, x);
  }
}

}  // namespace

// The lanes never mix. All eight trains must have the size of a[0], the only size read.
void limitFourPairs(const std::span<const double> (&a)[4], const std::span<const double> (&b)[4],
                    const trains::VpCosts& k, LimitWorkspace& w, double (&out)[4]) {
  constexpr std::size_t R = 8, W = 4;
  const std::size_t n = a[0].size();
  w.rowsA.assign(n * W + W, 0.0);
  w.pairB.assign((n + 2 * kPad) * W, 0.0);
  w.row.assign((n + 2 * kPad) * W, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t l = 0; l < W; ++l) w.rowsA[i * W + l] = a[l][i];
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t l = 0; l < W; ++l) w.pairB[(j + kPad) * W + l] = b[l][j];
  double* g = w.row.data() + kPad * W;
  // Fills only the columns left of g; g[0] keeps the 0 from assign as the table's corner in each
  // lane.
  for (std::size_t j = 0; j < kPad * W; ++j) w.row[j] = kInf;
  for (std::size_t j = 1; j <= n; ++j)
    for (std::size_t l = 0; l < W; ++l) g[j * W + l] = g[(j - 1) * W + l] + k.insertCost;
  const double* pb = w.pairB.data();
  std::size_t i = 0;
  for (; i + R <= n; i += R) fourPairStrip<R>(w.rowsA.data() + i * W, pb, g, n, k);
  const double* rest = w.rowsA.data() + i * W;
  // R is a template argument, so each remainder needs its own instance: n = 21 runs two strips of
  // 8, then case 5.
  switch (n - i) {
    case 7: fourPairStrip<7>(rest, pb, g, n, k); break;
    case 6: fourPairStrip<6>(rest, pb, g, n, k); break;
    case 5: fourPairStrip<5>(rest, pb, g, n, k); break;
    case 4: fourPairStrip<4>(rest, pb, g, n, k); break;
    case 3: fourPairStrip<3>(rest, pb, g, n, k); break;
    case 2: fourPairStrip<2>(rest, pb, g, n, k); break;
    case 1: fourPairStrip<1>(rest, pb, g, n, k); break;
    default: break;
  }
  for (std::size_t l = 0; l < W; ++l) out[l] = g[n * W + l];
}

#pragma GCC pop_options

}  // namespace pointproto::bench
