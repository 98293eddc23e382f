// The checks of the items a call takes (single trains and patterns,
// collections, labelled collections) and the one rule against sums that
// overflow a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "checks/refusal.h"
#include "checks/settings.h"
#include "pointproto_batch.h"

namespace pointproto::checks {

inline constexpr std::int64_t kMaxCount = 2147483647;

// One train or pattern: not NULL, 0 <= n <= 2^31 - 1, the nDims rule of
// `items` (POINTPROTO_ITEMS_*), values present, n * nDims doubles
// addressable (SIZE otherwise), every value finite.
Problem checkPoints(const pointproto_points* p, std::int32_t argument, std::int32_t items) noexcept;

// The struct of a collection, never its arrays: not NULL, count >= 0, the
// nDims rule.
Problem checkCollectionShape(const pointproto_collection* c, std::int32_t argument, std::int32_t items) noexcept;

// The arrays of a collection, in this order: count within 32 bits, offsets
// (present, from 0, not decreasing, every item within 32 bits), the number
// of values (SIZE when it cannot be addressed), values present, every value
// finite and, when `ascending`, every train ascending. Reads every offset
// and value once.
Problem checkCollectionContents(const pointproto_collection& c, std::int32_t argument, std::int32_t items,
                                bool ascending) noexcept;

// A labelled collection: not NULL, counts within 32 bits, the nDims rule,
// pointers present, every coordinate finite, every label in 1 ... nPatterns.
Problem checkLabelled(const pointproto_labelled* c, std::int32_t items) noexcept;

// An upper bound of the cost of any pair of points whose coordinates differ
// by at most span[k]: the cost model at the spans, plus the spans' sum (so
// that 0 * infinity shows as NaN). For trains, shiftCost * span.
double pairCostBound(std::span<const double> spans, std::span<const double> weights,
                     std::span<const std::int32_t> kinds, double power) noexcept;

// The one overflow rule: `bound` (an upper bound of every sum the routines
// form, computed in doubles) times 4 must be finite. The problem names the
// setting the bound grows with (insertCost or unmatchedCost).
Problem checkSums(double bound, std::int32_t setting, const char* owner) noexcept;

}  // namespace pointproto::checks
