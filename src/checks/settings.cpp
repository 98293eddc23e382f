/*
 * Turns the setting values a caller passes into a complete Settings object, or into a Problem for
 * the first one refused. resolve walks the given values in order, looks each up in the table,
 * checks owner, duplicates and length, and hands the entries to checkValue. A second walk over the
 * allowed ids fills the rest from the table's defaults. The object is complete only after an OK
 * result, since a refusal can leave it part filled.
 */
#include "checks/settings.h"

#include <cmath>

#include "checks/table.h"

namespace pointproto::checks {

Problem checkValue(const pointproto_setting_info& row, double v, std::int64_t entry) noexcept {
  // NaN has to go first: every ordered comparison with it is false, so it would pass both range
  // tests. Infinity is stopped here only in rows marked finite; labelCost, for one, takes it.
  if (std::isnan(v) || (row.finite && !std::isfinite(v)))
    return refuse(POINTPROTO_REASON_NOT_FINITE).of(row.id, entry).with(v);
  if (v < row.low || (v == row.low && !row.lowInclusive))
    return refuse(POINTPROTO_REASON_BELOW_RANGE).of(row.id, entry).with(v);
  if (v > row.high || (v == row.high && !row.highInclusive))
    return refuse(POINTPROTO_REASON_ABOVE_RANGE).of(row.id, entry).with(v);
  // An integer row takes 3 but not 2.5, as trunc gives 2. With bounds 0 and 1 this leaves a
  // boolean row just those two values.
  if (row.type != POINTPROTO_TYPE_DOUBLE && v != std::trunc(v))
    return refuse(POINTPROTO_REASON_NOT_WHOLE).of(row.id, entry).with(v);
  return {};
}

std::vector<std::int32_t> Settings::integers(std::int32_t id) const {
  // The conversion is exact for rows of integer type, whose entries were checked whole and within
  // 32 bits. A scalar setting has no vector and gives an empty result.
  const std::span<const double> v = vector(id);
  return std::vector<std::int32_t>(v.begin(), v.end());
}

Problem Settings::resolve(const pointproto_settings* given, std::span<const std::int32_t> allowed, const char* owner,
                          std::size_t nDims, std::size_t nPatterns, Settings& out) {
  out = Settings();
  const std::int64_t count = given ? given->count : 0;
  if (count < 0)
    return refuse(POINTPROTO_REASON_NEGATIVE_COUNT, POINTPROTO_ARG_SETTINGS).with(static_cast<double>(count));
  if (count > 0 && !given->values) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_SETTINGS);
  for (std::int64_t k = 0; k < count; ++k) {
    const pointproto_setting_value& g = given->values[k];
    const pointproto_setting_info* row = setting(g.id);
    if (!row || static_cast<std::size_t>(g.id) >= kSettingIds)
      return refuse(POINTPROTO_REASON_UNKNOWN_SETTING, POINTPROTO_ARG_SETTINGS).with(g.id);
    if (!reads(allowed, g.id)) return refuse(POINTPROTO_REASON_NOT_A_SETTING_OF).of(g.id).by(owner);
    const auto slot = static_cast<std::size_t>(g.id);
    if (out.given_[slot]) return refuse(POINTPROTO_REASON_SETTING_TWICE).of(g.id);
    const std::size_t entries = row->shape == POINTPROTO_SHAPE_PER_COORDINATE ? nDims
                                : row->shape == POINTPROTO_SHAPE_PER_PATTERN  ? nPatterns
                                                                              : 1;
    // One value is accepted for every shape and spread later: with nDims 3, dimWeights takes 1 or
    // 3 values, while a list takes any count from 1 up.
    const bool lengthOk = g.count == 1 || (row->shape == POINTPROTO_SHAPE_LIST && g.count >= 1) ||
                          (row->shape != POINTPROTO_SHAPE_SCALAR && g.count >= 0 &&
                           static_cast<std::uint64_t>(g.count) == entries);
    if (!lengthOk)
      return refuse(POINTPROTO_REASON_LENGTH)
          .of(g.id)
          .with(static_cast<double>(g.count))
          .against(static_cast<double>(entries));
    if (g.count > 0 && !g.values) return refuse(POINTPROTO_REASON_NULL).of(g.id);
    for (std::int64_t e = 0; e < g.count; ++e)
      if (Problem p = checkValue(*row, g.values[e], g.count > 1 ? e : -1); !p.ok()) return p;
    out.given_[slot] = true;
    out.scalars_[slot] = g.count > 0 ? g.values[0] : row->defaultValue;
    if (row->shape == POINTPROTO_SHAPE_LIST) out.vectors_[slot].assign(g.values, g.values + g.count);
    else if (row->shape != POINTPROTO_SHAPE_SCALAR)
      out.vectors_[slot] = g.count == 1 ? std::vector<double>(entries, g.values[0])
                                        : std::vector<double>(g.values, g.values + g.count);
  }
  for (std::int32_t id : allowed) {
    const auto slot = static_cast<std::size_t>(id);
    if (out.given_[slot]) continue;
    const pointproto_setting_info* row = setting(id);
    // Ids in allowed must be rows of the table, as the pointer is not tested. The default may be
    // NaN (maxProto), so ask given() before integer().
    out.scalars_[slot] = row->defaultValue;
    const std::size_t entries = row->shape == POINTPROTO_SHAPE_PER_COORDINATE ? nDims
                                : row->shape == POINTPROTO_SHAPE_PER_PATTERN  ? nPatterns
                                                                              : 1;
    if (row->shape != POINTPROTO_SHAPE_SCALAR) out.vectors_[slot].assign(entries, row->defaultValue);
  }
  return {};
}

}  // namespace pointproto::checks
