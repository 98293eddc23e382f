// The inner scans of the dense solver, in the vector units the CPU has.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace pointproto::optimal {

struct ScanResult {
  double least;    // the least tentative distance after the scan
  std::size_t at;  // its column, the lowest among equals; n when every distance is +infinity
};

// For every column j < n: h = (row[j] - shadow[j]) - u1; when h < d[j]
// (strictly), d[j] = h and pred[j] = owner. Returns the least d[j] after
// the update and its lowest column. The same bits on every target:
// each lane performs the scalar operations in the scalar order.
ScanResult scanRow(const double* row, const double* shadow, double* d, std::int64_t* pred, std::size_t n, double u1,
                   std::int64_t owner);

// A value of the dense solver on a table with +infinity entries: units
// thresholds plus rest, so that the threshold never swallows the pair costs.
// Units is +infinity for a column not reached (rest 0) and -infinity in the
// shadow price of a settled column (rest 0); no value is NaN.
struct SplitValue {
  double units, rest;
};
// The vector scan reads an array of them as pairs of doubles.
static_assert(sizeof(SplitValue) == 2 * sizeof(double) && alignof(SplitValue) == alignof(double));

// A table entry as a split value: +infinity (no candidate, priced at the
// threshold) is one threshold, a pair cost is its rest.
inline SplitValue splitEntry(double a) noexcept {
  return a == std::numeric_limits<double>::infinity() ? SplitValue{1.0, 0.0} : SplitValue{0.0, a};
}

// The order of split values for the threshold: any value with finite units
// before one with +infinity units (those are all alike); otherwise by the
// key fma(units, threshold, rest) (one rounding), then units, then rest.
inline bool splitLess(SplitValue a, SplitValue b, double threshold) noexcept {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (a.units == kInf || b.units == kInf) return b.units == kInf && a.units != kInf;
  const double ka = std::fma(a.units, threshold, a.rest), kb = std::fma(b.units, threshold, b.rest);
  if (ka != kb) return ka < kb;
  if (a.units != b.units) return a.units < b.units;
  return a.rest < b.rest;
}

struct SplitScanResult {
  SplitValue least;  // the least tentative distance after the scan (splitLess)
  std::size_t at;    // its column, the lowest among equals; n when every distance has +infinity units
};

// scanRow on split values: for every column j < n, the entry e = {1, 0}
// where row[j] is +infinity, else {0, row[j]}; h = (e - shadow[j]) - u1 in
// both parts; when splitLess(h, d[j]) (strictly), d[j] = h and
// pred[j] = owner. Returns the least d[j] after the update (splitLess) and
// its lowest column. In vector lanes where the target has a fused
// multiply-add (each lane performs the scalar operations in the scalar
// order), by scanRowSplitScalar elsewhere: the same bits on every target.
SplitScanResult scanRowSplit(const double* row, const SplitValue* shadow, SplitValue* d, std::int64_t* pred,
                             std::size_t n, SplitValue u1, std::int64_t owner, double threshold);

// The same scan, one column after the other (the ...Scalar functions below
// are the same kind: the reference of the vector forms, and what runs where
// the target has no fused multiply-add).
SplitScanResult scanRowSplitScalar(const double* row, const SplitValue* shadow, SplitValue* d, std::int64_t* pred,
                                   std::size_t n, SplitValue u1, std::int64_t owner, double threshold);

// The least of entry(row[j]) - v[j] (both parts, the entry as in
// scanRowSplit) over the columns j < n other than `skip` (n: none), by
// splitLess, the lowest column among equals; {+inf, 0} at n when none has
// finite units. Vector lanes as scanRowSplit.
SplitScanResult reducedRowSplit(const double* row, const SplitValue* v, std::size_t n, std::size_t skip,
                                double threshold);
SplitScanResult reducedRowSplitScalar(const double* row, const SplitValue* v, std::size_t n, std::size_t skip,
                                      double threshold);

// The start of a shortest path search from row `owner`: for every column,
// shadow[j] = v[j], d[j] = entry(row[j]) - v[j], pred[j] = owner; returns
// the least d[j] and its lowest column as reducedRowSplit.
SplitScanResult startRowSplit(const double* row, const SplitValue* v, SplitValue* shadow, SplitValue* d,
                              std::int64_t* pred, std::size_t n, std::int64_t owner, double threshold);
SplitScanResult startRowSplitScalar(const double* row, const SplitValue* v, SplitValue* shadow, SplitValue* d,
                                    std::int64_t* pred, std::size_t n, std::int64_t owner, double threshold);

// Column minima, one row at a time: where splitLess(entry(row[j]),
// least[j]) (strictly), least[j] = that entry and leastRow[j] = owner.
void lowerColumnsSplit(const double* row, SplitValue* least, std::int64_t* leastRow, std::size_t n,
                       std::int64_t owner, double threshold);
void lowerColumnsSplitScalar(const double* row, SplitValue* least, std::int64_t* leastRow, std::size_t n,
                             std::int64_t owner, double threshold);

// A row kept as its candidate entries (`values`, in column order) and a bit
// per column (`mask`, (cols + 63) / 64 words, bit j % 64 of word j / 64)
// written out whole: out[j] is the next value where bit j is set, else
// +infinity. Reads no more than `available` values (at least the set bits).
void expandRow(const double* values, std::size_t available, const std::uint64_t* mask, std::size_t cols,
               double* out);
void expandRowScalar(const double* values, const std::uint64_t* mask, std::size_t cols, double* out);

// The name of the target the scans run on.
std::string scanTarget();

}  // namespace pointproto::optimal
