/*
 * Holds the constant tables that describe settings, metrics, prototype builders, reasons and
 * arguments, with the lookups over them. A settings row carries the type, shape, default and
 * bounds that checkValue and Settings::resolve apply. Each metric or builder row points to a list
 * of the setting ids it reads, and the masks in the settings rows state the same relation from the
 * other side, so the two have to change together. Settings, reasons and arguments are found by
 * indexing with the code, metrics and builders by searching for the id.
 */
#include "checks/table.h"

#include "checks/settings.h"

#include <cstring>
#include <limits>

namespace pointproto::checks {
namespace {

// As an upper bound this means no limit, but whether infinity itself is accepted depends on the
// row's flags: labelCost takes it, while shiftCost is marked finite and refuses it.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The default of rows whose fromInput is 1, such as maxProto, where no fixed number fits. It is
// unequal even to itself, so test Settings::given or isnan instead of comparing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Both ends of the 32-bit range are exact in a double, so the range test admits no value that a
// later cast to int32_t could not hold.
constexpr double kIntMax = 2147483647.0;
constexpr double kIntMin = -2147483648.0;

// The id must lie in 0 to 31, the width of the mask; bit(3) is 8. A larger id fails to compile in
// the constexpr constants below.
constexpr std::uint32_t bit(std::int32_t id) { return 1u << static_cast<std::uint32_t>(id); }

// These bits belong only in the metrics field of a settings row. Builders have ids of their own,
// so in the builders field the same bit could name an unrelated builder.
constexpr std::uint32_t kVp = bit(POINTPROTO_METRIC_VP);
constexpr std::uint32_t kMsu = bit(POINTPROTO_METRIC_MSU);
constexpr std::uint32_t kStdist = bit(POINTPROTO_METRIC_STDIST);
constexpr std::uint32_t kOptimal = bit(POINTPROTO_METRIC_OPTIMAL);
constexpr std::uint32_t kPatterns = kStdist | kOptimal;
constexpr std::uint32_t kVanRossum = bit(POINTPROTO_METRIC_VANROSSUM);
constexpr std::uint32_t kMultiUnit = bit(POINTPROTO_METRIC_MULTIUNIT);

constexpr std::uint32_t kVpProto = bit(POINTPROTO_BUILDER_VP);
constexpr std::uint32_t kMsuProto = bit(POINTPROTO_BUILDER_MSU);
constexpr std::uint32_t kGrid = bit(POINTPROTO_BUILDER_GRID);
constexpr std::uint32_t kMarginal = bit(POINTPROTO_BUILDER_MARGINAL);
constexpr std::uint32_t kTrainProtos = kVpProto | kMsuProto;
// The grid and marginal builders have separate lists, so a setting that only one of them reads
// carries a single bit: maxCandidates has kGrid, maxLattice has kMarginal.
constexpr std::uint32_t kPatternProtos = kGrid | kMarginal;

// A cost, weight or margin: finite and not negative.
constexpr pointproto_setting_info nonNegative(std::int32_t id, const char* name, std::int32_t shape, double value,
                                              std::uint32_t metrics, std::uint32_t builders, const char* help) {
  // Zero is accepted and infinity is not: the low bound 0 is inclusive, and the finite flag makes
  // checkValue refuse infinity before it reaches the upper bound. The argument value is the
  // default, not a bound.
  return {id, name, POINTPROTO_TYPE_DOUBLE, shape, value, 0, 0.0, kInf, 1, 0, 1, metrics, builders, help};
}

// A whole number in [low, 2^31 - 1].
constexpr pointproto_setting_info count(std::int32_t id, const char* name, std::int32_t shape, double value,
                                        std::int32_t fromInput, double low, std::uint32_t metrics,
                                        std::uint32_t builders, const char* help) {
  // low is 0 where zero has a meaning of its own, as no limit in dimMaxValues, and 1 where at
  // least one is needed, as in latticeSizes. resolve copies defaults without running checkValue,
  // so value must itself be whole and in range, or NaN with fromInput 1.
  return {id, name, POINTPROTO_TYPE_INT, shape, value, fromInput, low, kIntMax, 1, 1, 1, metrics, builders, help};
}

// Row k must describe the setting with id k, because setting() uses the id as an index; the
// assertion after the table compares only the number of rows. A new row also needs a larger
// kSettingIds, masks, and an entry in the list of each metric or builder that reads it. Some rows
// depart from the usual bounds: power excludes 0, dimKinds accepts negative whole numbers, and
// labelCost, timeConstant, shiftCosts and timeStop accept infinity.
const pointproto_setting_info kSettings[] = {
    nonNegative(POINTPROTO_SETTING_SHIFT_COST, "shiftCost", POINTPROTO_SHAPE_SCALAR, 1.0, kVp | kMsu | kMultiUnit,
                kTrainProtos, "cost per unit of time difference of a matched pair of times"),
    nonNegative(POINTPROTO_SETTING_INSERT_COST, "insertCost", POINTPROTO_SHAPE_SCALAR, 1.0,
                kVp | kPatterns | kMultiUnit, kTrainProtos | kPatternProtos,
                "cost of a point of the second item left unmatched (prototypes: of a collection point)"),
    nonNegative(POINTPROTO_SETTING_DELETE_COST, "deleteCost", POINTPROTO_SHAPE_SCALAR, 1.0,
                kVp | kPatterns | kMultiUnit, kTrainProtos | kPatternProtos,
                "cost of a point of the first item left unmatched (prototypes: of a prototype point)"),
    nonNegative(POINTPROTO_SETTING_UNMATCHED_COST, "unmatchedCost", POINTPROTO_SHAPE_SCALAR, 1.0, kMsu, 0,
                "cost of every unmatched time of either train"),
    nonNegative(POINTPROTO_SETTING_DIM_WEIGHTS, "dimWeights", POINTPROTO_SHAPE_PER_COORDINATE, 1.0, kPatterns,
                kPatternProtos, "weight of each coordinate in the point-pair cost"),
    {POINTPROTO_SETTING_DIM_KINDS, "dimKinds", POINTPROTO_TYPE_INT, POINTPROTO_SHAPE_PER_COORDINATE, 1.0, 0, kIntMin,
     kIntMax, 1, 1, 1, kPatterns, kPatternProtos,
     "kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its own"},
    {POINTPROTO_SETTING_POWER, "power", POINTPROTO_TYPE_DOUBLE, POINTPROTO_SHAPE_SCALAR, 1.0, 0, 0.0, kInf, 0, 0, 1,
     kPatterns, kPatternProtos, "power of the point-pair cost"},
    nonNegative(POINTPROTO_SETTING_TOLERANCE, "tolerance", POINTPROTO_SHAPE_SCALAR, 0.0, kStdist,
                kTrainProtos | kMarginal, "margin a chain, an exchange or a new prototype point must win by"),
    count(POINTPROTO_SETTING_SEARCH_DEPTH, "searchDepth", POINTPROTO_SHAPE_SCALAR, 0.0, 0, 0.0, kStdist, kMarginal,
          "greatest number of re-assignments in a chain (0: none)"),
    {POINTPROTO_SETTING_GREEDY_ONLY, "greedyOnly", POINTPROTO_TYPE_BOOL, POINTPROTO_SHAPE_SCALAR, 1.0, 0, 0.0, 1.0, 1,
     1, 1, kStdist, kMarginal, "with search depth 0, 1 turns the exchange step off"},
    nonNegative(POINTPROTO_SETTING_PATTERN_WEIGHTS, "patternWeights", POINTPROTO_SHAPE_PER_PATTERN, 1.0, 0,
                kTrainProtos | kPatternProtos, "weight of each pattern or train of the collection"),
    nonNegative(POINTPROTO_SETTING_CAND_GAP, "candGap", POINTPROTO_SHAPE_SCALAR, 0.0, 0, kTrainProtos,
                "a time within this distance of an earlier candidate is not a candidate"),
    count(POINTPROTO_SETTING_MAX_PROTO, "maxProto", POINTPROTO_SHAPE_SCALAR, kNaN, 1, 0.0, 0, kTrainProtos,
          "most times the prototype may get (default: the longest train; at most the collection's times)"),
    count(POINTPROTO_SETTING_MAX_PATTERN_SIZE, "maxPatternSize", POINTPROTO_SHAPE_SCALAR, kNaN, 1, 0.0, 0, kMarginal,
          "most points the prototype may get (default: the largest pattern; at most the collection's points)"),
    nonNegative(POINTPROTO_SETTING_DIM_TOLERANCE, "dimTolerance", POINTPROTO_SHAPE_PER_COORDINATE, 0.0, 0,
                kPatternProtos, "per coordinate: candidate values closer than this merge"),
    count(POINTPROTO_SETTING_DIM_MAX_VALUES, "dimMaxValues", POINTPROTO_SHAPE_PER_COORDINATE, 0.0, 0, 0.0, 0, kGrid,
          "per coordinate: most candidate values (0: no limit)"),
    count(POINTPROTO_SETTING_MAX_CANDIDATES, "maxCandidates", POINTPROTO_SHAPE_SCALAR, 1e6, 0, 1.0, 0, kGrid,
          "most points of the candidate grid; a larger grid is refused before it is built"),
    count(POINTPROTO_SETTING_LATTICE_SIZES, "latticeSizes", POINTPROTO_SHAPE_PER_COORDINATE, 3.0, 0, 1.0, 0, kMarginal,
          "per coordinate: values in the search lattice"),
    nonNegative(POINTPROTO_SETTING_SPACING_FRAC, "spacingFrac", POINTPROTO_SHAPE_PER_COORDINATE, 0.1, 0, kMarginal,
                "per coordinate: least lattice spacing as a fraction of the box width"),
    count(POINTPROTO_SETTING_MAX_LATTICE, "maxLattice", POINTPROTO_SHAPE_SCALAR, 1e6, 0, 1.0, 0, kMarginal,
          "most points of the search lattice; a larger lattice is refused before it is built"),
    {POINTPROTO_SETTING_LABEL_COST, "labelCost", POINTPROTO_TYPE_DOUBLE, POINTPROTO_SHAPE_SCALAR, 1.0, 0, 0.0, kInf, 1,
     1, 0, kOptimal | kMultiUnit, 0,
     "cost a matched pair of different marks (units) adds; inf: never matched, 0: marks ignored"},
    {POINTPROTO_SETTING_TIME_CONSTANT, "timeConstant", POINTPROTO_TYPE_DOUBLE, POINTPROTO_SHAPE_SCALAR, 1.0, 0, 0.0,
     kInf, 1, 1, 0, kVanRossum, 0,
     "time constant tau of the exponential filter (0: coincident times only; inf: spike counts)"},
    {POINTPROTO_SETTING_SHIFT_COSTS, "shiftCosts", POINTPROTO_TYPE_DOUBLE, POINTPROTO_SHAPE_LIST, kNaN, 1, 0.0, kInf, 1,
     1, 0, kVp, 0,
     "several shift costs at once, one distance or matrix per value, instead of shiftCost (inf: the limit of the "
     "distance as the shift cost grows)"},
    {POINTPROTO_SETTING_UNIT_MIXING, "unitMixing", POINTPROTO_TYPE_DOUBLE, POINTPROTO_SHAPE_SCALAR, 0.0, 0, 0.0, 1.0, 1,
     1, 1, kVanRossum, 0,
     "with marks (units): the cosine between units, 0 each unit apart (labelled lines), 1 the units pooled"},
    {POINTPROTO_SETTING_BANDED, "banded", POINTPROTO_TYPE_BOOL, POINTPROTO_SHAPE_SCALAR, 0.0, 0, 0.0, 1.0, 1, 1, 1, kVp,
     0,
     "1: the distance by the segments between gaps no pair crosses, faster on sparse trains; within a relative "
     "2g/(1 - g) of the full table, g = k eps/(1 - k eps), k = 2(n1 + n2) + 2 (its bits where sums are exact); "
     "distances only"},
    {POINTPROTO_SETTING_TIME_STOP, "timeStop", POINTPROTO_TYPE_DOUBLE, POINTPROTO_SHAPE_PER_PATTERN, kInf, 0, -kInf,
     kInf, 1, 1, 0, kVanRossum, 0,
     "end of each train's observation window, one for every train or one per train (a distance: x's then y's; a "
     "cross matrix: x's trains then y's): a pair is compared up to the earlier end, later times ignored (inf: the "
     "whole line)"},
};

// Settings keeps one slot per id.
static_assert(std::size(kSettings) == kSettingIds, "one slot of Settings per row of the table");

// Settings::resolve checks each setting by itself, so it accepts shiftCost and shiftCosts in the
// same call and makes no choice between them; given() tells whether the list was passed.
const std::int32_t kVpSettings[] = {POINTPROTO_SETTING_SHIFT_COST, POINTPROTO_SETTING_INSERT_COST,
                                    POINTPROTO_SETTING_DELETE_COST, POINTPROTO_SETTING_SHIFT_COSTS,
                                    POINTPROTO_SETTING_BANDED};
// One cost covers the unmatched times of either train, so with this list as allowed, insertCost
// and deleteCost are refused as NOT_A_SETTING_OF.
const std::int32_t kMsuSettings[] = {POINTPROTO_SETTING_SHIFT_COST, POINTPROTO_SETTING_UNMATCHED_COST};
const std::int32_t kStdistSettings[] = {POINTPROTO_SETTING_INSERT_COST,  POINTPROTO_SETTING_DELETE_COST,
                                        POINTPROTO_SETTING_DIM_WEIGHTS,  POINTPROTO_SETTING_DIM_KINDS,
                                        POINTPROTO_SETTING_POWER,        POINTPROTO_SETTING_TOLERANCE,
                                        POINTPROTO_SETTING_SEARCH_DEPTH, POINTPROTO_SETTING_GREEDY_ONLY};
// timeStop is per pattern, so its length follows the items of the call: a cross matrix of 3 trains
// by 2 takes 1 value or 5, those of x first.
const std::int32_t kVanRossumSettings[] = {POINTPROTO_SETTING_TIME_CONSTANT, POINTPROTO_SETTING_UNIT_MIXING,
                                           POINTPROTO_SETTING_TIME_STOP};
const std::int32_t kOptimalSettings[] = {POINTPROTO_SETTING_INSERT_COST, POINTPROTO_SETTING_DELETE_COST,
                                         POINTPROTO_SETTING_DIM_WEIGHTS, POINTPROTO_SETTING_DIM_KINDS,
                                         POINTPROTO_SETTING_POWER,       POINTPROTO_SETTING_LABEL_COST};
const std::int32_t kMultiUnitSettings[] = {POINTPROTO_SETTING_SHIFT_COST, POINTPROTO_SETTING_LABEL_COST,
                                           POINTPROTO_SETTING_INSERT_COST, POINTPROTO_SETTING_DELETE_COST};

// Takes the array by reference so that N comes from the list itself, and the count stored beside
// each pointer follows when an id is added: kMsuSettings gives 2. A plain pointer does not compile
// here.
template <std::size_t N>
constexpr std::int32_t size(const std::int32_t (&)[N]) {
  return static_cast<std::int32_t>(N);
}

// The place in this array is what pointproto_metricInfo takes, while metric() searches by id. In
// each row the size and the pointer must name the same list. The third field holds space-separated
// aliases, which makes stdist reachable as pattern too.
const pointproto_metric_info kMetrics[] = {
    {POINTPROTO_METRIC_VP, "vp", "", POINTPROTO_ITEMS_TRAINS, size(kVpSettings), kVpSettings, 1, 1,
     "edit distance of spike trains: shifts, insertions and deletions"},
    {POINTPROTO_METRIC_MSU, "msu", "", POINTPROTO_ITEMS_TRAINS, size(kMsuSettings), kMsuSettings, 1, 1,
     "nearest-neighbour matching distance of spike trains, one cost for every unmatched time"},
    {POINTPROTO_METRIC_STDIST, "stdist", "pattern", POINTPROTO_ITEMS_PATTERNS, size(kStdistSettings), kStdistSettings,
     1, 1, "distance of point patterns by a greedy matching with chains and exchanges"},
    {POINTPROTO_METRIC_OPTIMAL, "optimal", "", POINTPROTO_ITEMS_PATTERNS, size(kOptimalSettings), kOptimalSettings, 1,
     1, "distance of point patterns by their least-cost matching, exact"},
    {POINTPROTO_METRIC_VANROSSUM, "vanrossum", "", POINTPROTO_ITEMS_TRAINS, size(kVanRossumSettings),
     kVanRossumSettings, 0, 1, "van Rossum distance of spike trains: L2 distance of the exponentially filtered trains"},
    {POINTPROTO_METRIC_MULTIUNIT, "multiunit", "", POINTPROTO_ITEMS_TRAINS, size(kMultiUnitSettings),
     kMultiUnitSettings, 1, 1,
     "multi-unit edit distance of spike trains whose spikes carry units (marks): a shift of a spike to another "
     "unit costs labelCost more"},
};

// Shared by the vp and msu builders. The msu builder therefore reads insertCost and deleteCost,
// although the msu metric reads unmatchedCost in their place, and neither builder reads
// shiftCosts.
const std::int32_t kTrainProtoSettings[] = {POINTPROTO_SETTING_MAX_PROTO,       POINTPROTO_SETTING_SHIFT_COST,
                                            POINTPROTO_SETTING_INSERT_COST,     POINTPROTO_SETTING_DELETE_COST,
                                            POINTPROTO_SETTING_PATTERN_WEIGHTS, POINTPROTO_SETTING_TOLERANCE,
                                            POINTPROTO_SETTING_CAND_GAP};
// The grid builder reads none of tolerance, searchDepth and greedyOnly, which the marginal builder
// and the stdist metric do read; with this list as allowed, passing one is refused, not ignored.
const std::int32_t kGridSettings[] = {POINTPROTO_SETTING_DIM_WEIGHTS,   POINTPROTO_SETTING_DIM_KINDS,
                                      POINTPROTO_SETTING_POWER,         POINTPROTO_SETTING_INSERT_COST,
                                      POINTPROTO_SETTING_DELETE_COST,   POINTPROTO_SETTING_PATTERN_WEIGHTS,
                                      POINTPROTO_SETTING_DIM_TOLERANCE, POINTPROTO_SETTING_DIM_MAX_VALUES,
                                      POINTPROTO_SETTING_MAX_CANDIDATES};
const std::int32_t kMarginalSettings[] = {POINTPROTO_SETTING_MAX_PATTERN_SIZE, POINTPROTO_SETTING_DIM_WEIGHTS,
                                          POINTPROTO_SETTING_DIM_KINDS,        POINTPROTO_SETTING_POWER,
                                          POINTPROTO_SETTING_INSERT_COST,      POINTPROTO_SETTING_DELETE_COST,
                                          POINTPROTO_SETTING_PATTERN_WEIGHTS,  POINTPROTO_SETTING_TOLERANCE,
                                          POINTPROTO_SETTING_SEARCH_DEPTH,     POINTPROTO_SETTING_GREEDY_ONLY,
                                          POINTPROTO_SETTING_LATTICE_SIZES,    POINTPROTO_SETTING_SPACING_FRAC,
                                          POINTPROTO_SETTING_DIM_TOLERANCE,    POINTPROTO_SETTING_MAX_LATTICE};

// The third field is the routine name, which lookup by name accepts as well: grid and kernProto
// find the same row. The fifth field is a metric id, not a builder id; both pattern builders name
// stdist there.
const pointproto_builder_info kBuilders[] = {
    {POINTPROTO_BUILDER_VP, "vp", "vpProto", POINTPROTO_ITEMS_TRAINS, POINTPROTO_METRIC_VP, size(kTrainProtoSettings),
     kTrainProtoSettings, 0, "greedy prototype spike train under the edit distance"},
    {POINTPROTO_BUILDER_MSU, "msu", "msuProto", POINTPROTO_ITEMS_TRAINS, POINTPROTO_METRIC_MSU,
     size(kTrainProtoSettings), kTrainProtoSettings, 0,
     "greedy prototype spike train under the nearest-neighbour matching distance"},
    {POINTPROTO_BUILDER_GRID, "grid", "kernProto", POINTPROTO_ITEMS_PATTERNS, POINTPROTO_METRIC_STDIST,
     size(kGridSettings), kGridSettings, 1, "prototype pattern grown over the collection's candidate grid"},
    {POINTPROTO_BUILDER_MARGINAL, "marginal", "margPT", POINTPROTO_ITEMS_PATTERNS, POINTPROTO_METRIC_STDIST,
     size(kMarginalSettings), kMarginalSettings, 1, "prototype pattern by a shrinking lattice search, point by point"},
};

// Indexed by the reason code, so the strings must stand in the order of the codes. One string too
// many for POINTPROTO_REASON_COUNT fails to compile; one too few leaves a null at the end, which
// reasonName returns as if the code were unknown.
const char* const kReasonNames[POINTPROTO_REASON_COUNT] = {"none",
                                                           "null",
                                                           "negative_count",
                                                           "count_too_large",
                                                           "bad_offsets",
                                                           "not_finite",
                                                           "not_ascending",
                                                           "bad_dims",
                                                           "dims_differ",
                                                           "below_range",
                                                           "above_range",
                                                           "not_whole",
                                                           "length",
                                                           "unknown_setting",
                                                           "not_a_setting_of",
                                                           "setting_twice",
                                                           "unknown_metric",
                                                           "no_matrix",
                                                           "label",
                                                           "overflow",
                                                           "grid_too_large",
                                                           "lattice_too_large",
                                                           "threads",
                                                           "output_size",
                                                           "rows",
                                                           "size",
                                                           "out_of_memory",
                                                           "cancelled",
                                                           "no_matching"};

// Ordered by argument code, under the same rule as the reason names: a word inserted in the middle
// shifts the name of every later code.
const char* const kArgumentNames[POINTPROTO_ARG_COUNT] = {"x",   "y",      "labels", "settings", "metric", "run",
                                                          "out", "match1", "match2", "proto",    "match",  "rows"};

}  // namespace

std::span<const pointproto_setting_info> settingTable() noexcept { return kSettings; }
std::span<const pointproto_metric_info> metricRegistry() noexcept { return kMetrics; }
std::span<const pointproto_builder_info> builderRegistry() noexcept { return kBuilders; }

const pointproto_setting_info* setting(std::int32_t id) noexcept {
  // The range test keeps the index inside the array. Any other id gives nullptr, which
  // Settings::resolve relies on to report an unknown setting.
  if (id < 0 || static_cast<std::size_t>(id) >= std::size(kSettings)) return nullptr;
  return &kSettings[id];
}

// A search, not an index, since the registry stands in listing order and need not follow the ids.
// The pointer refers to the static row and must not be freed.
const pointproto_metric_info* metric(std::int32_t id) noexcept {
  for (const pointproto_metric_info& m : kMetrics)
    if (m.id == id) return &m;
  return nullptr;
}

const pointproto_builder_info* builder(std::int32_t id) noexcept {
  for (const pointproto_builder_info& b : kBuilders)
    if (b.id == id) return &b;
  return nullptr;
}

// An empty list gives false. Settings::resolve uses this to tell a setting that exists but does
// not belong to the owner from an id that is unknown.
bool reads(std::span<const std::int32_t> settings, std::int32_t id) noexcept {
  for (std::int32_t s : settings)
    if (s == id) return true;
  return false;
}

// Valid codes run from 0 to POINTPROTO_REASON_COUNT - 1; the count itself already gives nullptr,
// so a caller has to test the result before printing it.
const char* reasonName(std::int32_t reason) noexcept {
  return reason >= 0 && reason < POINTPROTO_REASON_COUNT ? kReasonNames[reason] : nullptr;
}

const char* argumentName(std::int32_t argument) noexcept {
  return argument >= 0 && argument < POINTPROTO_ARG_COUNT ? kArgumentNames[argument] : nullptr;
}

}  // namespace pointproto::checks
