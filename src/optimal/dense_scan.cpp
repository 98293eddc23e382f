// Runtime-dispatched forms of the dense solver's scans (dense_scan.h): one
// pass over a row of the table, tentative distances lowered lane by lane,
// and the least of them found in the same pass.
#include "optimal/dense_scan.h"

#include <algorithm>
#include <bit>
#include <limits>

#ifndef HWY_DISABLED_TARGETS
// Neither of these two targets has a fused multiply-add, so the split scans would run their scalar
// loops there anyway. The #ifndef lets a build set its own list.
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#endif
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this very file again by this path, once per further target, so the
// name must follow the file if it is moved or renamed.
#define HWY_TARGET_INCLUDE "optimal/dense_scan.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

// From here to HWY_AFTER_NAMESPACE the code is compiled once for each target with that target's
// instructions. HWY_NAMESPACE is a different name each time, which keeps the copies apart.
HWY_BEFORE_NAMESPACE();
namespace pointproto::optimal::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// Each lane keeps its own least distance and column while whole vectors last; the lanes are then
// merged into one result, and the columns left over are scanned one by one on top of it.
ScanResult scanKernel(const double* row, const double* shadow, double* d, std::int64_t* pred, std::size_t n, double u1,
                      std::int64_t owner) {
  const hn::ScalableTag<double> df;
  // The integer vectors have as many 64-bit lanes as there are double lanes, so a mask from
  // comparing distances can also select predecessors and columns.
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto vu1 = hn::Set(df, u1);
  const auto vowner = hn::Set(di, owner);
  auto best = hn::Set(df, kInf);
  // Column n stands for "nothing found": a lane whose distances are all +infinity never passes the
  // strict comparison below and still holds n at the end.
  auto bestAt = hn::Set(di, static_cast<std::int64_t>(n));
  // The column of each lane: with 4 lanes this is 0, 1, 2, 3, and adding step gives 4, 5, 6, 7 for
  // the next chunk.
  auto index = hn::Iota(di, 0);
  const auto step = hn::Set(di, static_cast<std::int64_t>(lanes));
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    // The two subtractions stay separate and in this order, as in the tail loop. Subtracting
    // shadow + u1 at once would round differently, and results would then depend on the vector
    // width.
    const auto h = hn::Sub(hn::Sub(hn::LoadU(df, row + j), hn::LoadU(df, shadow + j)), vu1);
    const auto dj = hn::LoadU(df, d + j);
    // Strict, so on a tie the column keeps its earlier distance and predecessor.
    const auto shorter = hn::Lt(h, dj);
    const auto nd = hn::IfThenElse(shorter, h, dj);
    hn::StoreU(nd, df, d + j);
    hn::StoreU(hn::IfThenElse(hn::RebindMask(di, shorter), vowner, hn::LoadU(di, pred + j)), di, pred + j);
    // Strict again: the columns of one lane only grow, so the first of equal values, the lowest
    // column of that lane, is kept.
    const auto lower = hn::Lt(nd, best);
    best = hn::IfThenElse(lower, nd, best);
    bestAt = hn::IfThenElse(hn::RebindMask(di, lower), index, bestAt);
    index = hn::Add(index, step);
  }
  // The lanes: the least value, the lowest column among equals.
  HWY_ALIGN double values[hn::MaxLanes(df)];
  HWY_ALIGN std::int64_t columns[hn::MaxLanes(di)];
  // Store needs the alignment that HWY_ALIGN gives these arrays. Their size is MaxLanes, a
  // compile-time bound, while Lanes may be known only at run time.
  hn::Store(best, df, values);
  hn::Store(bestAt, di, columns);
  ScanResult out{kInf, n};
  // Lane order is not column order, so ties are settled by the column. With 2.0 at column 4 in
  // lane 0 and 2.0 at column 1 in lane 1, lane 0 is taken first and lane 1 then replaces it.
  for (std::size_t k = 0; k < lanes; ++k)
    if (values[k] < out.least || (values[k] == out.least && static_cast<std::size_t>(columns[k]) < out.at)) {
      out.least = values[k];
      out.at = static_cast<std::size_t>(columns[k]);
    }
  if (out.least == kInf) out.at = n;
  // Fewer columns than a vector are left, or the whole row when n < lanes. They all lie above the
  // columns already scanned, so a strict comparison is enough to keep the lowest column among
  // equals.
  for (; j < n; ++j) {
    const double h = (row[j] - shadow[j]) - u1;
    if (h < d[j]) {
      d[j] = h;
      pred[j] = owner;
    }
    if (d[j] < out.least) {
      out.least = d[j];
      out.at = j;
    }
  }
  return out;
}

#if HWY_NATIVE_FMA
// splitLess in lanes, the keys given: the same comparisons as the scalar
// function, each a mask (!= is "not ==", as for NaN there).
template <class D, class V>
auto splitLessKeyed(D df, V au, V ar, V ka, V bu, V br, V kb) {
  const auto inf = hn::Set(df, std::numeric_limits<double>::infinity());
  // Infinite units are singled out first because the key and the rest say nothing about such
  // values.
  const auto aInf = hn::Eq(au, inf), bInf = hn::Eq(bu, inf);
  const auto keyEq = hn::Eq(ka, kb), unitsEq = hn::Eq(au, bu);
  // This decides between equal keys. With threshold 10, {1, 0} and {0, 10} both have the key 10;
  // their units differ, so {0, 10} comes first. Only with equal units does the rest decide.
  const auto byUnits = hn::Or(hn::And(unitsEq, hn::Lt(ar, br)), hn::AndNot(unitsEq, hn::Lt(au, bu)));
  const auto finite = hn::Or(hn::And(keyEq, byUnits), hn::AndNot(keyEq, hn::Lt(ka, kb)));
  const auto anyInf = hn::Or(aInf, bInf);
  // AndNot negates its first operand. When either value has infinite units, a is less only if b is
  // infinite and a is not, so two infinite values are never less than each other.
  return hn::Or(hn::And(anyInf, hn::AndNot(aInf, bInf)), hn::AndNot(anyInf, finite));
}

// The key of splitLess: fma(units, threshold, rest).
template <class V>
V splitKey(V units, V rest, V threshold) {
  // The single rounding must match std::fma in splitLess. A product rounded before the sum could
  // order two close values differently from the scalar tail. MulAdd is fused only on targets with
  // HWY_NATIVE_FMA, hence the #if around these helpers.
  return hn::MulAdd(units, threshold, rest);
}

// For callers that do not carry keys from one chunk to the next: both keys are computed here.
template <class D, class V>
auto splitLessLanes(D df, V au, V ar, V bu, V br, V threshold) {
  return splitLessKeyed(df, au, ar, splitKey(au, ar, threshold), bu, br, splitKey(bu, br, threshold));
}

// The least of the lanes' values, the lowest column among equals (values
// neither of which is less than the other). A lane that reached nothing
// holds {+infinity, 0} at column n.
template <class D, class V, class VI>
SplitScanResult leastOfLanes(D df, V bestUnits, V bestRest, VI bestAt, std::size_t n, double threshold) {
  const hn::RebindToSigned<D> di;
  HWY_ALIGN double units[hn::MaxLanes(df)];
  HWY_ALIGN double rests[hn::MaxLanes(df)];
  HWY_ALIGN std::int64_t columns[hn::MaxLanes(di)];
  hn::Store(bestUnits, df, units);
  hn::Store(bestRest, df, rests);
  hn::Store(bestAt, di, columns);
  SplitScanResult out{{std::numeric_limits<double>::infinity(), 0.0}, n};
  for (std::size_t k = 0; k < hn::Lanes(df); ++k) {
    const SplitValue v{units[k], rests[k]};
    const auto column = static_cast<std::size_t>(columns[k]);
    // The second test is equality, spelled as "neither is less", and then the lower column wins.
    // If no lane reached anything, every column is n, n < n fails, and the result stays
    // {+infinity, 0} at n.
    if (splitLess(v, out.least, threshold) || (!splitLess(out.least, v, threshold) && column < out.at)) {
      out.least = v;
      out.at = column;
    }
  }
  return out;
}

// The entries of a row as split values: {1, 0} for +infinity, else {0, a}.
template <class D, class V>
void splitEntries(D df, V a, V& units, V& rest) {
  const auto capped = hn::Eq(a, hn::Set(df, std::numeric_limits<double>::infinity()));
  units = hn::IfThenElseZero(capped, hn::Set(df, 1.0));
  // The rest of a capped entry becomes 0, so its +infinity never enters the subtractions or the
  // key.
  rest = hn::IfThenZeroElse(capped, a);
}
#endif

// The loop of scanKernel with every value as two vectors, units and rest, and a third vector for
// the key of the least value so far, so that it is not computed again for each chunk.
SplitScanResult scanSplitKernel(const double* row, const SplitValue* shadow, SplitValue* d, std::int64_t* pred,
                                std::size_t n, SplitValue u1, std::int64_t owner, double threshold) {
#if HWY_NATIVE_FMA
  // The key fma(units, threshold, rest) needs a fused multiply-add in the
  // lanes; this target has one.
  const hn::ScalableTag<double> df;
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Split values are pairs of doubles, units first: read and written as
  // two interleaved vectors.
  const double* shadowParts = reinterpret_cast<const double*>(shadow);
  // Column j occupies the doubles 2 * j and 2 * j + 1, hence the factor 2 in the loads and stores
  // below. The static_assert on SplitValue in the header guards this layout.
  double* dParts = reinterpret_cast<double*>(d);
  const auto vThreshold = hn::Set(df, threshold);
  const auto inf = hn::Set(df, kInf);
  const auto u1Units = hn::Set(df, u1.units), u1Rest = hn::Set(df, u1.rest);
  const auto vowner = hn::Set(di, owner);
  // {+infinity, 0} is the value of a column not reached, so any value with finite units replaces
  // it at the first comparison.
  auto bestUnits = inf, bestRest = hn::Zero(df);
  auto bestKey = splitKey(bestUnits, bestRest, vThreshold);
  auto bestAt = hn::Set(di, static_cast<std::int64_t>(n));
  auto index = hn::Iota(di, 0);
  const auto step = hn::Set(di, static_cast<std::int64_t>(lanes));
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    // The entry: {1, 0} for +infinity, else {0, entry}.
    hn::Vec<decltype(df)> eUnits, eRest, sUnits, sRest, dUnits, dRest;
    splitEntries(df, hn::LoadU(df, row + j), eUnits, eRest);
    hn::LoadInterleaved2(df, shadowParts + 2 * j, sUnits, sRest);
    hn::LoadInterleaved2(df, dParts + 2 * j, dUnits, dRest);
    // Both parts are reduced separately. For a +infinity entry, shadow {0, 3} and u1 {0, 2}, h is
    // {1, -5}, whose key at threshold 10 is 5. Where the shadow units are -infinity, h has
    // +infinity units (u1 being finite), is never shorter, and leaves d and pred of that column
    // alone.
    const auto hUnits = hn::Sub(hn::Sub(eUnits, sUnits), u1Units);
    const auto hRest = hn::Sub(hn::Sub(eRest, sRest), u1Rest);
    // Each value's key once: the new distance's is that of h or of d[j].
    const auto hKey = splitKey(hUnits, hRest, vThreshold), dKey = splitKey(dUnits, dRest, vThreshold);
    const auto shorter = splitLessKeyed(df, hUnits, hRest, hKey, dUnits, dRest, dKey);
    const auto nUnits = hn::IfThenElse(shorter, hUnits, dUnits), nRest = hn::IfThenElse(shorter, hRest, dRest);
    const auto nKey = hn::IfThenElse(shorter, hKey, dKey);
    // Most chunks lower nothing: they are not written back.
    if (!hn::AllFalse(df, shorter)) {
      hn::StoreInterleaved2(nUnits, nRest, df, dParts + 2 * j);
      hn::StoreU(hn::IfThenElse(hn::RebindMask(di, shorter), vowner, hn::LoadU(di, pred + j)), di, pred + j);
    }
    // Done even when the chunk lowered nothing, because the result is the least of all distances,
    // not only of those changed by this row.
    const auto lower = splitLessKeyed(df, nUnits, nRest, nKey, bestUnits, bestRest, bestKey);
    bestUnits = hn::IfThenElse(lower, nUnits, bestUnits);
    bestRest = hn::IfThenElse(lower, nRest, bestRest);
    bestKey = hn::IfThenElse(lower, nKey, bestKey);
    bestAt = hn::IfThenElse(hn::RebindMask(di, lower), index, bestAt);
    index = hn::Add(index, step);
  }
  SplitScanResult out = leastOfLanes(df, bestUnits, bestRest, bestAt, n, threshold);
  // The same steps on single columns, starting from the merged result of the lanes. splitEntry and
  // splitLess give the bits the lanes would give.
  for (; j < n; ++j) {
    const SplitValue e = splitEntry(row[j]);
    const SplitValue h{(e.units - shadow[j].units) - u1.units, (e.rest - shadow[j].rest) - u1.rest};
    if (splitLess(h, d[j], threshold)) {
      d[j] = h;
      pred[j] = owner;
    }
    if (splitLess(d[j], out.least, threshold)) {
      out.least = d[j];
      out.at = j;
    }
  }
  return out;
#else
  // Without a fused multiply-add in the lanes, the scalar loop (std::fma).
  return scanRowSplitScalar(row, shadow, d, pred, n, u1, owner, threshold);
#endif
}

// reducedRowSplit (kWrite false) and startRowSplit (kWrite true).
template <bool kWrite>
SplitScanResult reducedKernel(const double* row, const SplitValue* v, std::size_t n, std::size_t skip,
                              double threshold, SplitValue* shadow, SplitValue* d, std::int64_t* pred,
                              std::int64_t owner) {
#if HWY_NATIVE_FMA
  const hn::ScalableTag<double> df;
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double* vParts = reinterpret_cast<const double*>(v);
  const auto vThreshold = hn::Set(df, threshold);
  const auto inf = hn::Set(df, kInf);
  // Compared with the column index in every lane. When skip is n no index matches, so no column is
  // left out.
  const auto vskip = hn::Set(di, static_cast<std::int64_t>(skip));
  auto bestUnits = inf, bestRest = hn::Zero(df);
  auto bestKey = splitKey(bestUnits, bestRest, vThreshold);
  auto bestAt = hn::Set(di, static_cast<std::int64_t>(n));
  auto index = hn::Iota(di, 0);
  const auto step = hn::Set(di, static_cast<std::int64_t>(lanes));
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    hn::Vec<decltype(df)> eUnits, eRest, vUnits, vRest;
    splitEntries(df, hn::LoadU(df, row + j), eUnits, eRest);
    hn::LoadInterleaved2(df, vParts + 2 * j, vUnits, vRest);
    const auto hUnits = hn::Sub(eUnits, vUnits), hRest = hn::Sub(eRest, vRest);
    const auto hKey = splitKey(hUnits, hRest, vThreshold);
    // Without kWrite the three output pointers are null, so every store must stay behind this
    // condition.
    if constexpr (kWrite) {
      hn::StoreInterleaved2(vUnits, vRest, df, reinterpret_cast<double*>(shadow) + 2 * j);
      hn::StoreInterleaved2(hUnits, hRest, df, reinterpret_cast<double*>(d) + 2 * j);
      // At the start of a search the path to each column is the direct step from owner, so the
      // predecessors are overwritten without a comparison.
      hn::StoreU(hn::Set(di, owner), di, pred + j);
    }
    // The skipped column is never the least (as if it were not there).
    const auto lower = hn::AndNot(hn::RebindMask(df, hn::Eq(index, vskip)),
                                  splitLessKeyed(df, hUnits, hRest, hKey, bestUnits, bestRest, bestKey));
    bestUnits = hn::IfThenElse(lower, hUnits, bestUnits);
    bestRest = hn::IfThenElse(lower, hRest, bestRest);
    bestKey = hn::IfThenElse(lower, hKey, bestKey);
    bestAt = hn::IfThenElse(hn::RebindMask(di, lower), index, bestAt);
    index = hn::Add(index, step);
  }
  SplitScanResult out = leastOfLanes(df, bestUnits, bestRest, bestAt, n, threshold);
  for (; j < n; ++j) {
    const SplitValue e = splitEntry(row[j]);
    const SplitValue h{e.units - v[j].units, e.rest - v[j].rest};
    if constexpr (kWrite) {
      shadow[j] = v[j];
      d[j] = h;
      pred[j] = owner;
    }
    // The skipped column is still written above when kWrite is set; it is only kept out of the
    // least.
    if (j != skip && splitLess(h, out.least, threshold)) {
      out.least = h;
      out.at = j;
    }
  }
  return out;
#else
  // if constexpr drops this call from the kWrite == false form, which goes on to the next line.
  // The start form has no skip to pass on.
  if constexpr (kWrite) return startRowSplitScalar(row, v, shadow, d, pred, n, owner, threshold);
  return reducedRowSplitScalar(row, v, n, skip, threshold);
#endif
}

SplitScanResult reducedSplitKernel(const double* row, const SplitValue* v, std::size_t n, std::size_t skip,
                                   double threshold) {
  return reducedKernel<false>(row, v, n, skip, threshold, nullptr, nullptr, nullptr, 0);
}

SplitScanResult startSplitKernel(const double* row, const SplitValue* v, SplitValue* shadow, SplitValue* d,
                                 std::int64_t* pred, std::size_t n, std::int64_t owner, double threshold) {
  // The second n is the skip argument: no column has that index, so the least is taken over the
  // whole row.
  return reducedKernel<true>(row, v, n, n, threshold, shadow, d, pred, owner);
}

// The minimum is taken down each column, over successive calls with different rows, so unlike the
// other scans there is no least across lanes to merge.
void lowerColumnsKernel(const double* row, SplitValue* least, std::int64_t* leastRow, std::size_t n,
                        std::int64_t owner, double threshold) {
#if HWY_NATIVE_FMA
  const hn::ScalableTag<double> df;
  const hn::RebindToSigned<decltype(df)> di;
  const std::size_t lanes = hn::Lanes(df);
  double* leastParts = reinterpret_cast<double*>(least);
  const auto vThreshold = hn::Set(df, threshold);
  const auto vowner = hn::Set(di, owner);
  std::size_t j = 0;
  for (; j + lanes <= n; j += lanes) {
    hn::Vec<decltype(df)> eUnits, eRest, lUnits, lRest;
    splitEntries(df, hn::LoadU(df, row + j), eUnits, eRest);
    hn::LoadInterleaved2(df, leastParts + 2 * j, lUnits, lRest);
    const auto lower = splitLessLanes(df, eUnits, eRest, lUnits, lRest, vThreshold);
    // A chunk that lowers nothing is not written back; the loop header still advances j.
    if (hn::AllFalse(df, lower)) continue;
    hn::StoreInterleaved2(hn::IfThenElse(lower, eUnits, lUnits), hn::IfThenElse(lower, eRest, lRest), df,
                          leastParts + 2 * j);
    hn::StoreU(hn::IfThenElse(hn::RebindMask(di, lower), vowner, hn::LoadU(di, leastRow + j)), di, leastRow + j);
  }
  for (; j < n; ++j) {
    const SplitValue e = splitEntry(row[j]);
    if (splitLess(e, least[j], threshold)) {
      least[j] = e;
      leastRow[j] = owner;
    }
  }
#else
  lowerColumnsSplitScalar(row, least, leastRow, n, owner, threshold);
#endif
}

// For each mask of up to 8 lanes, the lane of the packed values each set
// lane takes (the number of set lanes below it); 0 for a lane not set.
struct ExpandTable {
  // For the mask 0b1010, lane 1 takes packed value 0 and lane 3 takes packed value 1, so the row
  // is {0, 0, 0, 1, 0, 0, 0, 0}.
  std::int64_t lanes[256][8];
  // lanes{} zeroes the table first, which leaves a valid index in the lanes that are not set;
  // expandKernel overwrites their result with +infinity.
  constexpr ExpandTable() : lanes{} {
    for (int m = 0; m < 256; ++m) {
      int rank = 0;
      for (int l = 0; l < 8; ++l)
        if ((m >> l) & 1) lanes[m][l] = rank++;
    }
  }
};
alignas(64) constexpr ExpandTable kExpand{};
// Lane l holds bit l, so testing a broadcast mask against this vector turns its bits into a lane
// mask.
alignas(64) constexpr std::int64_t kLaneBit[8] = {1, 2, 4, 8, 16, 32, 64, 128};

void expandKernel(const double* values, std::size_t available, const std::uint64_t* mask, std::size_t cols,
                  double* out) {
  const hn::ScalableTag<double> df;
  const hn::RebindToSigned<decltype(df)> di;
  // The tables cover at most 8 lanes. With wider vectors this count differs from Lanes(df), and
  // the last condition of the vector loop keeps it from running.
  const std::size_t lanes = std::min<std::size_t>(hn::Lanes(df), 8);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const auto inf = hn::Set(df, kInf);
  const auto laneBit = hn::LoadU(di, kLaneBit);
  // One bit per lane: 0b1111 for 4 lanes.
  const std::uint64_t chunk = (std::uint64_t{1} << lanes) - 1;
  // j counts columns written and k counts values consumed; k grows only with the set bits.
  std::size_t j = 0, k = 0;
  // lanes divides 64: a chunk of columns lies in one word of the mask. The
  // values are read a vector at a time while a whole vector is there.
  for (; j + lanes <= cols && k + lanes <= available && lanes == hn::Lanes(df); j += lanes) {
    // The mask bits of this chunk, moved down to bit 0. With 4 lanes and j = 68 they are bits 4 to
    // 7 of word 1.
    const std::uint64_t set = (mask[j / 64] >> (j % 64)) & chunk;
    const auto packed = hn::LoadU(df, values + k);
    // For the set bits 0b1010 and packed values a, b, c, d, the lookup gives a, a, a, b, and the
    // selection below turns that into +infinity, a, +infinity, b.
    const auto spread = hn::TableLookupLanes(packed, hn::SetTableIndices(df, kExpand.lanes[set]));
    const auto present = hn::RebindMask(df, hn::TestBit(hn::Set(di, static_cast<std::int64_t>(set)), laneBit));
    hn::StoreU(hn::IfThenElse(present, spread, inf), df, out + j);
    // A full vector was loaded, but only as many values as there are set bits were used (2 in the
    // example), so the next load starts right after those and may read the others again.
    k += static_cast<std::size_t>(std::popcount(set));
  }
  // Finishes the columns once a whole vector of columns or of values is no longer there. A value
  // is read only where a bit is set, so this never goes past the last one the mask accounts for.
  for (; j < cols; ++j) out[j] = (mask[j / 64] >> (j % 64)) & 1 ? values[k++] : kInf;
}

// Compiled per target like the kernels, so it reports the target whose copy is called.
std::string targetKernel() { return hwy::TargetName(HWY_TARGET); }

}  // namespace
}  // namespace pointproto::optimal::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pointproto::optimal {

// Each export builds a table with one function pointer per compiled target, from which
// HWY_DYNAMIC_DISPATCH picks by the CPU found at run time. The tables and the public functions
// stand under HWY_ONCE because the file is included several times but they may be defined only
// once.
HWY_EXPORT(scanKernel);
HWY_EXPORT(scanSplitKernel);
HWY_EXPORT(reducedSplitKernel);
HWY_EXPORT(startSplitKernel);
HWY_EXPORT(lowerColumnsKernel);
HWY_EXPORT(expandKernel);
HWY_EXPORT(targetKernel);

ScanResult scanRow(const double* row, const double* shadow, double* d, std::int64_t* pred, std::size_t n, double u1,
                   std::int64_t owner) {
  return HWY_DYNAMIC_DISPATCH(scanKernel)(row, shadow, d, pred, n, u1, owner);
}

SplitScanResult scanRowSplit(const double* row, const SplitValue* shadow, SplitValue* d, std::int64_t* pred,
                             std::size_t n, SplitValue u1, std::int64_t owner, double threshold) {
  return HWY_DYNAMIC_DISPATCH(scanSplitKernel)(row, shadow, d, pred, n, u1, owner, threshold);
}

SplitScanResult scanRowSplitScalar(const double* row, const SplitValue* shadow, SplitValue* d, std::int64_t* pred,
                                   std::size_t n, SplitValue u1, std::int64_t owner, double threshold) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  SplitScanResult out{{kInf, 0.0}, n};
  for (std::size_t j = 0; j < n; ++j) {
    const SplitValue e = splitEntry(row[j]);
    // The same order of subtractions as in the lanes; regrouping them here alone would make
    // targets disagree in the last bits.
    const SplitValue h{(e.units - shadow[j].units) - u1.units, (e.rest - shadow[j].rest) - u1.rest};
    const bool shorter = splitLess(h, d[j], threshold);
    const SplitValue dj = shorter ? h : d[j];
    // Written back whether or not it changed, where the vector form skips unchanged chunks; the
    // stored values are the same.
    d[j] = dj;
    pred[j] = shorter ? owner : pred[j];
    if (splitLess(dj, out.least, threshold)) {
      out.least = dj;
      out.at = j;
    }
  }
  return out;
}

SplitScanResult reducedRowSplit(const double* row, const SplitValue* v, std::size_t n, std::size_t skip,
                                double threshold) {
  return HWY_DYNAMIC_DISPATCH(reducedSplitKernel)(row, v, n, skip, threshold);
}

SplitScanResult startRowSplit(const double* row, const SplitValue* v, SplitValue* shadow, SplitValue* d,
                              std::int64_t* pred, std::size_t n, std::int64_t owner, double threshold) {
  return HWY_DYNAMIC_DISPATCH(startSplitKernel)(row, v, shadow, d, pred, n, owner, threshold);
}

void lowerColumnsSplit(const double* row, SplitValue* least, std::int64_t* leastRow, std::size_t n,
                       std::int64_t owner, double threshold) {
  HWY_DYNAMIC_DISPATCH(lowerColumnsKernel)(row, least, leastRow, n, owner, threshold);
}

SplitScanResult reducedRowSplitScalar(const double* row, const SplitValue* v, std::size_t n, std::size_t skip,
                                      double threshold) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  SplitScanResult out{{kInf, 0.0}, n};
  for (std::size_t j = 0; j < n; ++j) {
    // Only the search for the least passes over this column; with skip == n the test never holds.
    if (j == skip) continue;
    const SplitValue e = splitEntry(row[j]);
    const SplitValue h{e.units - v[j].units, e.rest - v[j].rest};
    if (splitLess(h, out.least, threshold)) {
      out.least = h;
      out.at = j;
    }
  }
  return out;
}

SplitScanResult startRowSplitScalar(const double* row, const SplitValue* v, SplitValue* shadow, SplitValue* d,
                                    std::int64_t* pred, std::size_t n, std::int64_t owner, double threshold) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (std::size_t j = 0; j < n; ++j) {
    const SplitValue e = splitEntry(row[j]);
    shadow[j] = v[j];
    d[j] = {e.units - v[j].units, e.rest - v[j].rest};
    pred[j] = owner;
  }
  // The least is found in a second pass over the finished distances. Taking the first strictly
  // lesser value gives the same column as the single pass of the vector form.
  SplitScanResult out{{kInf, 0.0}, n};
  for (std::size_t j = 0; j < n; ++j)
    if (splitLess(d[j], out.least, threshold)) {
      out.least = d[j];
      out.at = j;
    }
  return out;
}

void lowerColumnsSplitScalar(const double* row, SplitValue* least, std::int64_t* leastRow, std::size_t n,
                             std::int64_t owner, double threshold) {
  for (std::size_t j = 0; j < n; ++j) {
    const SplitValue e = splitEntry(row[j]);
    // Strict, so among rows with equal entries the one given first keeps the column.
    if (splitLess(e, least[j], threshold)) {
      least[j] = e;
      leastRow[j] = owner;
    }
  }
}

void expandRow(const double* values, std::size_t available, const std::uint64_t* mask, std::size_t cols,
               double* out) {
  HWY_DYNAMIC_DISPATCH(expandKernel)(values, available, mask, cols, out);
}

// Takes no count of available values because it reads exactly one per set bit.
void expandRowScalar(const double* values, const std::uint64_t* mask, std::size_t cols, double* out) {
  // Every column starts as no candidate, so the loop below touches only the set ones.
  std::fill(out, out + cols, std::numeric_limits<double>::infinity());
  // The number of mask words, rounded up: 70 columns take 2 words, 0 columns take none.
  for (std::size_t w = 0; w < (cols + 63) / 64; ++w) {
    double* at = out + w * 64;
    // countr_zero gives the lowest set bit and m &= m - 1 clears it, so 0b1010 fills at[1] and
    // then at[3], in column order. Bits at or beyond cols must be clear in the last word, since
    // each set bit is written without a check against cols.
    for (std::uint64_t m = mask[w]; m != 0; m &= m - 1) at[std::countr_zero(m)] = *values++;
  }
}

// Goes through the same dispatch as the scans, so the name is that of the copy they run.
std::string scanTarget() { return HWY_DYNAMIC_DISPATCH(targetKernel)(); }

}  // namespace pointproto::optimal
#endif  // HWY_ONCE
