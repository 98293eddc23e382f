// The distance between two items, and the places of refused items in their
// files: one call of the checked library per distance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "collection.h"
#include "registry.h"
#include "settings.h"

namespace pointproto::cli {

// The item p of a grouped collection as the library takes one.
pointproto_points itemPoints(const Grouped& g, std::size_t p);

// Where point `point` of item `item` (or the item itself, for point -1) of a
// grouped collection lies in its file.
InputError placeOf(const Collection& c, const Grouped& g, std::int64_t item, std::int64_t point);

// The distance from item a to item b under `metric` with the given
// settings, the direct sum of the matching the library returns; with
// wantMatching, match1 and match2 (sizes of a and b) receive the matching,
// points in file order. Throws what reportRefusal throws when the library refuses.
double itemDistance(const Choice& metric, const Settings& settings, const RefusalContext& context,
                    const pointproto_points& a, const pointproto_points& b, bool wantMatching,
                    std::span<std::int32_t> match1, std::span<std::int32_t> match2);

}  // namespace pointproto::cli
