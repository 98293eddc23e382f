// The distance between two items, and the places of refused items in their
// files: one call of the checked library per distance.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "collection.h"
#include "registry.h"
#include "settings.h"

namespace pointproto::cli {

// The item p of a grouped collection as the library takes one, with its
// marks when the collection has them.
pointproto_points itemPoints(const Grouped& g, std::size_t p);

// Checks the settings against the library's table as a call of the metric
// on items of nDims coordinates would (the library's verdict on two empty
// items): throws what reportRefusal throws for a value it refuses.
void checkSettings(const Choice& metric, const Settings& settings, const RefusalContext& context, std::size_t nDims);

// How many results a call gives: the values of the list setting given, or 1.
std::size_t resultsPerPair(const Choice& metric, const Settings& settings);

// Where point `point` of item `item` (or the item itself, for point -1) of a
// grouped collection lies in its file.
InputError placeOf(const Collection& c, const Grouped& g, std::int64_t item, std::int64_t point);

// The distance from item a to item b under `metric` with the given
// settings, the direct sum of the matching the library returns; with
// wantMatching, match1 and match2 (sizes of a and b) receive the matching,
// points in file order. One distance per value of a list setting given
// (Settings::givenList), else one. Throws what reportRefusal throws when the
// library refuses, and a usage error when the metric needs marks the input
// does not give.
// The usage error of a refusal of points without the marks the metric
// needs, when the input gives none (noMarks); else nothing.
void refuseMissingMarks(const Choice& metric, std::int32_t status, const pointproto_refusal& refusal, bool noMarks);

std::vector<double> itemDistance(const Choice& metric, const Settings& settings, const RefusalContext& context,
                                 const pointproto_points& a, const pointproto_points& b, bool wantMatching,
                                 std::span<std::int32_t> match1, std::span<std::int32_t> match2);

}  // namespace pointproto::cli
