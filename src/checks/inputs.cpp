/*
 * Checks the items a call passes in and returns the first thing wrong as a Problem, where a
 * default Problem means all is well. Cheap facts come first (pointers, counts, dimensions), then
 * the product of sizes, and the arrays are read last, so no index is formed from a number that has
 * not been checked. A collection is checked in two steps: its struct first, then its offsets and
 * values, the second step relying on the first. The two functions at the end work on costs
 * instead, bounding what one pair can cost and refusing bounds too near the largest double.
 */
#include "checks/inputs.h"

#include <cmath>
#include <limits>

namespace pointproto::checks {
namespace {

// Trains must have exactly one dimension; other items need at least one and have no upper limit
// here, since addressable() bounds the product later.
Problem checkDims(std::int32_t nDims, std::int32_t argument, std::int32_t items) noexcept {
  if (nDims < 1 || (items == POINTPROTO_ITEMS_TRAINS && nDims != 1))
    return refuse(POINTPROTO_REASON_BAD_DIMS, argument).with(nDims);
  return {};
}

// n * nDims doubles can be addressed.
bool addressable(std::int64_t n, std::int64_t nDims) noexcept {
  std::int64_t total = 0;
  // A negative total turns into a huge unsigned number and fails too. The final division by 2
  // keeps the byte size within half of size_t, the reach of pointer differences: with a 64-bit
  // size_t at most 2^60 - 1 values pass.
  return !__builtin_mul_overflow(n, nDims, &total) &&
         static_cast<std::uint64_t>(total) <= std::numeric_limits<std::size_t>::max() / sizeof(double) / 2;
}

}  // namespace

Problem checkPoints(const pointproto_points* p, std::int32_t argument, std::int32_t items) noexcept {
  if (!p) return refuse(POINTPROTO_REASON_NULL, argument);
  if (p->n < 0) return refuse(POINTPROTO_REASON_NEGATIVE_COUNT, argument).with(static_cast<double>(p->n));
  if (p->n > kMaxCount) return refuse(POINTPROTO_REASON_COUNT_TOO_LARGE, argument).with(static_cast<double>(p->n));
  if (Problem d = checkDims(p->nDims, argument, items); !d.ok()) return d;
  if (!addressable(p->n, p->nDims))
    return refuse(POINTPROTO_REASON_SIZE, argument).with(static_cast<double>(p->n)).against(0, p->nDims);
  // An item of no points may have null values, because the loops below then read nothing.
  if (p->n > 0 && !p->values) return refuse(POINTPROTO_REASON_NULL, argument);
  const std::int64_t n = p->n;
  // Values are column-major: with n = 3, coordinate 1 of point 2 is values[2 + 1 * 3] = values[5].
  // The index is formed in 64 bits because n is 64-bit.
  for (std::int32_t k = 0; k < p->nDims; ++k)
    for (std::int64_t i = 0; i < n; ++i)
      if (const double v = p->values[i + k * n]; !std::isfinite(v))
        return refuse(POINTPROTO_REASON_NOT_FINITE, argument).at(-1, i, k).with(v);
  return {};
}

// Must pass before checkCollectionContents, which takes a reference, indexes offsets[count] and
// multiplies by nDims without testing any of them again.
Problem checkCollectionShape(const pointproto_collection* c, std::int32_t argument, std::int32_t items) noexcept {
  if (!c) return refuse(POINTPROTO_REASON_NULL, argument);
  if (c->count < 0) return refuse(POINTPROTO_REASON_NEGATIVE_COUNT, argument).with(static_cast<double>(c->count));
  return checkDims(c->nDims, argument, items);
}

Problem checkCollectionContents(const pointproto_collection& c, std::int32_t argument, std::int32_t items,
                                bool ascending) noexcept {
  if (c.count > kMaxCount)
    return refuse(POINTPROTO_REASON_COUNT_TOO_LARGE, argument).with(static_cast<double>(c.count));
  if (!c.offsets) return refuse(POINTPROTO_REASON_NULL, argument);
  if (c.offsets[0] != 0) {
    Problem r = refuse(POINTPROTO_REASON_BAD_OFFSETS, argument).with(static_cast<double>(c.offsets[0]));
    r.entry = 0;
    return r;
  }
  // All offsets are checked before any value is read, since they decide where values are read.
  // Starting at 0 and never decreasing, they cannot make end - begin overflow. Offsets 0, 3, 2 are
  // refused at item 1, entry 2, with the value 2.
  for (std::int64_t p = 0; p < c.count; ++p) {
    const std::int64_t begin = c.offsets[p];
    const std::int64_t end = c.offsets[p + 1];
    if (end < begin) {
      Problem r = refuse(POINTPROTO_REASON_BAD_OFFSETS, argument).at(p).with(static_cast<double>(end));
      r.entry = p + 1;
      return r;
    }
    if (end - begin > kMaxCount)
      return refuse(POINTPROTO_REASON_COUNT_TOO_LARGE, argument).at(p).with(static_cast<double>(end - begin));
  }
  // The last offset is the number of points in the whole collection. It may exceed kMaxCount,
  // which limits each item and not their sum.
  const std::int64_t points = c.offsets[c.count];
  if (!addressable(points, c.nDims))
    return refuse(POINTPROTO_REASON_SIZE, argument).with(static_cast<double>(points)).against(0, c.nDims);
  if (points > 0 && !c.values) return refuse(POINTPROTO_REASON_NULL, argument);
  const auto nDims = static_cast<std::int64_t>(c.nDims);
  for (std::int64_t p = 0; p < c.count; ++p) {
    const std::int64_t n = c.offsets[p + 1] - c.offsets[p];
    // Offsets count points, not values, and each item is its own column-major block. With offsets
    // 0, 2, 5 and nDims = 2, item 1 starts at value 4 and its second coordinate at value 7.
    const double* v = c.values + c.offsets[p] * nDims;
    for (std::int64_t k = 0; k < nDims; ++k)
      for (std::int64_t i = 0; i < n; ++i) {
        const double value = v[i + k * n];
        if (!std::isfinite(value))
          return refuse(POINTPROTO_REASON_NOT_FINITE, argument)
              .at(p, i, items == POINTPROTO_ITEMS_TRAINS ? -1 : static_cast<std::int32_t>(k))
              .with(value);
        // Equal neighbours pass. The previous value has already been found finite, so NaN cannot
        // slip through this comparison.
        if (ascending && items == POINTPROTO_ITEMS_TRAINS && i > 0 && value < v[i - 1])
          return refuse(POINTPROTO_REASON_NOT_ASCENDING, argument).at(p, i).with(value);
      }
  }
  return {};
}

Problem checkLabelled(const pointproto_labelled* c, std::int32_t items) noexcept {
  if (!c) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_X);
  if (c->nPoints < 0)
    return refuse(POINTPROTO_REASON_NEGATIVE_COUNT, POINTPROTO_ARG_X).with(static_cast<double>(c->nPoints));
  if (c->nPoints > kMaxCount)
    return refuse(POINTPROTO_REASON_COUNT_TOO_LARGE, POINTPROTO_ARG_X).with(static_cast<double>(c->nPoints));
  if (c->nPatterns < 0)
    return refuse(POINTPROTO_REASON_NEGATIVE_COUNT, POINTPROTO_ARG_LABELS).with(static_cast<double>(c->nPatterns));
  if (c->nPatterns > kMaxCount)
    return refuse(POINTPROTO_REASON_COUNT_TOO_LARGE, POINTPROTO_ARG_LABELS).with(static_cast<double>(c->nPatterns));
  if (Problem d = checkDims(c->nDims, POINTPROTO_ARG_X, items); !d.ok()) return d;
  if (!addressable(c->nPoints, c->nDims))
    return refuse(POINTPROTO_REASON_SIZE, POINTPROTO_ARG_X).with(static_cast<double>(c->nPoints)).against(0, c->nDims);
  if (c->nPoints > 0 && !c->points) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_X);
  // Labels may be null only when there are no points, as with the points themselves.
  if (c->nPoints > 0 && !c->labels) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_LABELS);
  const std::int64_t n = c->nPoints;
  for (std::int32_t k = 0; k < c->nDims; ++k)
    for (std::int64_t j = 0; j < n; ++j)
      if (const double v = c->points[j + k * n]; !std::isfinite(v))
        return refuse(POINTPROTO_REASON_NOT_FINITE, POINTPROTO_ARG_X)
            .at(-1, j, items == POINTPROTO_ITEMS_TRAINS ? -1 : k)
            .with(v);
  // Labels count from 1, so with nPatterns = 0 any point at all is refused here.
  for (std::int64_t j = 0; j < n; ++j)
    if (c->labels[j] < 1 || c->labels[j] > c->nPatterns)
      return refuse(POINTPROTO_REASON_LABEL, POINTPROTO_ARG_LABELS)
          .at(-1, j)
          .with(c->labels[j])
          .against(static_cast<double>(c->nPatterns));
  return {};
}

double pairCostBound(std::span<const double> spans, std::span<const double> weights,
                     std::span<const std::int32_t> kinds, double power) noexcept {
  double euclidean = 0.0, separate = 0.0, total = 0.0;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    const double s = spans[k];
    // Coordinates of nonzero kind share one weighted Euclidean distance; those of kind 0 are
    // priced one by one. Spans 3, 4, 2 with weights 1, 1, 0.5, kinds 1, 1, 0 and power 1 give 5 +
    // 1, plus the spans' sum 9, so 15.
    if (kinds[k] != 0) euclidean += (weights[k] * weights[k]) * s * s;
    else separate += weights[k] * std::pow(s, power);
    total += s;
  }
  return std::pow(std::sqrt(euclidean), power) + separate + total;
}

Problem checkSums(double bound, std::int32_t setting, const char* owner) noexcept {
  // NaN is refused along with infinity. A bound of 4e307 passes (1.6e308), while 1e308 overflows
  // when multiplied and is refused.
  if (std::isfinite(bound * 4.0)) return {};
  Problem p = refuse(POINTPROTO_REASON_OVERFLOW).of(setting).by(owner);
  return p;
}

}  // namespace pointproto::checks
