#include "metric.h"

namespace pointproto::cli {

pointproto_points itemPoints(const Grouped& g, std::size_t p) {
  return {g.item(p), static_cast<std::int64_t>(g.size(p)), static_cast<std::int32_t>(g.nDims), nullptr};
}

InputError placeOf(const Collection& c, const Grouped& g, std::int64_t item, std::int64_t point) {
  if (item < 0 || static_cast<std::size_t>(item) >= c.nPatterns()) return {c.source, {1, 1}, ""};
  const auto p = static_cast<std::size_t>(item);
  if (point < 0 || static_cast<std::size_t>(point) >= g.size(p)) return {c.source, c.patternWhere[p], ""};
  return {c.source, c.where[g.members[static_cast<std::size_t>(g.offsets[p]) + static_cast<std::size_t>(point)]], ""};
}

double itemDistance(const Choice& metric, const Settings& settings, const RefusalContext& context,
                    const pointproto_points& a, const pointproto_points& b, bool wantMatching,
                    std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  const std::vector<pointproto_setting_value> values = settings.forCall(metric.settings);
  const pointproto_settings given{values.data(), static_cast<std::int64_t>(values.size())};
  pointproto_refusal refusal{};
  double d = 0.0;
  const std::int32_t status = pointproto_distance(metric.id, &a, &b, &given, wantMatching ? match1.data() : nullptr,
                                                  wantMatching ? match2.data() : nullptr, &d, 1, &refusal);
  if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);
  return d;
}

}  // namespace pointproto::cli
