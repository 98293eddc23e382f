/*
 * Carries single distances and settings checks to the library, and traces what it refuses back to
 * a place in the input. Both calls size their result buffer with the same count and hand a failing
 * status to reportRefusal. Distances of real items are first tested for missing marks, which are
 * reported as a usage error instead.
 */
#include "metric.h"

namespace pointproto::cli {

// Borrows the coordinates and marks of g, so g must outlive the result.
pointproto_points itemPoints(const Grouped& g, std::size_t p) {
  return {g.item(p), static_cast<std::int64_t>(g.size(p)), static_cast<std::int32_t>(g.nDims), g.itemMarks(p)};
}

// A list setting yields one result per value, so four listed values give 4; without one the answer
// is 1. Buffers passed to the library are sized by this.
std::size_t resultsPerPair(const Choice& metric, const Settings& settings) {
  const std::int32_t list = settings.givenList(metric.settings);
  return list < 0 ? 1 : settings.values(list).size();
}

InputError placeOf(const Collection& c, const Grouped& g, std::int64_t item, std::int64_t point) {
  if (item < 0 || static_cast<std::size_t>(item) >= c.nPatterns()) return {c.source, {1, 1}, ""};
  const auto p = static_cast<std::size_t>(item);
  if (point < 0 || static_cast<std::size_t>(point) >= g.size(p)) return {c.source, c.patternWhere[p], ""};
  return {c.source, c.where[g.members[static_cast<std::size_t>(g.offsets[p]) + static_cast<std::size_t>(point)]], ""};
}

// Measures two empty point sets, so that the settings can be refused without any input points; the
// distances are thrown away.
void checkSettings(const Choice& metric, const Settings& settings, const RefusalContext& context, std::size_t nDims) {
  const std::vector<pointproto_setting_value> values = settings.forCall(metric.settings);
  const pointproto_settings given{values.data(), static_cast<std::int64_t>(values.size())};
  const pointproto_points none{nullptr, 0, static_cast<std::int32_t>(nDims), nullptr};
  std::vector<double> d(resultsPerPair(metric, settings));
  pointproto_refusal refusal{};
  const std::int32_t status = pointproto_distance(metric.id, &none, &none, &given, nullptr, nullptr, d.data(),
                                                  static_cast<std::int64_t>(d.size()), &refusal);
  if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);
}

// Without wantMatching the spans are ignored and the library gets null for both.
std::vector<double> itemDistance(const Choice& metric, const Settings& settings, const RefusalContext& context,
                                 const pointproto_points& a, const pointproto_points& b, bool wantMatching,
                                 std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  const std::vector<pointproto_setting_value> values = settings.forCall(metric.settings);
  const pointproto_settings given{values.data(), static_cast<std::int64_t>(values.size())};
  pointproto_refusal refusal{};
  std::vector<double> d(resultsPerPair(metric, settings));
  const std::int32_t status = pointproto_distance(metric.id, &a, &b, &given, wantMatching ? match1.data() : nullptr,
                                                  wantMatching ? match2.data() : nullptr, d.data(),
                                                  static_cast<std::int64_t>(d.size()), &refusal);
  refuseMissingMarks(metric, status, refusal, !a.marks && !b.marks);
  if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);
  return d;
}

// Returns quietly unless all conditions hold, so callers must still check the status afterwards.
// noMarks has to mean that neither side has marks.
void refuseMissingMarks(const Choice& metric, std::int32_t status, const pointproto_refusal& refusal, bool noMarks) {
  // Points without the marks the metric needs: the input lacks them.
  if (status == POINTPROTO_INVALID_ARGUMENT && refusal.reason == POINTPROTO_REASON_NULL &&
      (refusal.argument == POINTPROTO_ARG_X || refusal.argument == POINTPROTO_ARG_Y) && noMarks)
    throw UsageError{"--metric " + metric.name +
                     " needs the mark (unit) of every point: write the times of a trains file as TIME:UNIT "
                     "(0.25:1 0.4:2), or name the column of a CSV file with --unit-column NAME"};
}

}  // namespace pointproto::cli
