/*
 * Turns the facts of a call into a Problem before a distance is computed: ids are looked up in the
 * registry, and combinations of vp settings that exclude one another are refused. SpanScan gathers
 * the range of each coordinate over the blocks of points added to it, and checkPairSums takes
 * those ranges with the item sizes and resolved settings to bound the largest sum a pair could
 * reach. distancesPerPair alone reads the caller's raw settings, so it can run before they are
 * resolved.
 */
#include "checks/call.h"

#include <algorithm>
#include <cmath>

namespace pointproto::checks {

Problem lookUpMetric(std::int32_t id, const pointproto_metric_info*& info) noexcept {
  info = metric(id);
  if (!info) return refuse(POINTPROTO_REASON_UNKNOWN_METRIC, POINTPROTO_ARG_METRIC).with(id).by("metrics");
  return {};
}

Problem lookUpBuilder(std::int32_t id, const pointproto_builder_info*& info) noexcept {
  info = builder(id);
  if (!info) return refuse(POINTPROTO_REASON_UNKNOWN_METRIC, POINTPROTO_ARG_METRIC).with(id).by("prototype builders");
  return {};
}

void SpanScan::add(const double* values, std::size_t n) noexcept {
  if (n == 0) return;
  // The first block with points seeds both ends from its own values; the zeros set at construction
  // would otherwise count as data. Times 5, 9, 12 give a span of 7, not 12.
  if (!seen_)
    for (std::size_t k = 0; k < lo_.size(); ++k) lo_[k] = hi_[k] = values[k * n];
  seen_ = true;
  for (std::size_t k = 0; k < lo_.size(); ++k)
    for (std::size_t i = 0; i < n; ++i) {
      const double v = values[i + k * n];
      lo_[k] = std::min(lo_[k], v);
      hi_[k] = std::max(hi_[k], v);
    }
}

std::vector<double> SpanScan::spans() const {
  std::vector<double> out(lo_.size());
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = hi_[k] - lo_[k];
  return out;
}

Problem shiftCostList(const pointproto_metric_info& m, const Settings& s, std::span<const double>& list) noexcept {
  list = {};
  if (m.id != POINTPROTO_METRIC_VP || !s.given(POINTPROTO_SETTING_SHIFT_COSTS)) return {};
  if (s.given(POINTPROTO_SETTING_SHIFT_COST))
    return refuse(POINTPROTO_REASON_SETTING_TWICE).of(POINTPROTO_SETTING_SHIFT_COSTS);
  list = s.vector(POINTPROTO_SETTING_SHIFT_COSTS);
  return {};
}

Problem bandedRule(const pointproto_metric_info& m, const Settings& s, bool withMatching) noexcept {
  if (m.id != POINTPROTO_METRIC_VP || s.integer(POINTPROTO_SETTING_BANDED) != 1) return {};
  if (s.given(POINTPROTO_SETTING_SHIFT_COSTS))
    return refuse(POINTPROTO_REASON_NOT_A_SETTING_OF).of(POINTPROTO_SETTING_BANDED).by("vp with shiftCosts");
  if (withMatching) return refuse(POINTPROTO_REASON_NO_MATCHING, POINTPROTO_ARG_MATCH1).by("vp with banded");
  return {};
}

std::int64_t distancesPerPair(std::int32_t metric, const pointproto_settings* given) noexcept {
  if (metric != POINTPROTO_METRIC_VP || !given || given->count <= 0 || !given->values) return 1;
  // The first shiftCosts entry with a positive count decides; an empty list counts as one
  // distance.
  for (std::int64_t k = 0; k < given->count; ++k)
    if (given->values[k].id == POINTPROTO_SETTING_SHIFT_COSTS && given->values[k].count >= 1)
      return given->values[k].count;
  return 1;
}

Problem checkPairSums(const pointproto_metric_info& m, const Settings& s, double n1, double n2,
                      std::span<const double> spans) {
  const double pairs = std::min(n1, n2);
  // The van Rossum distance is at most sqrt((n1 + n2)^2 / 2): it never overflows.
  if (m.id == POINTPROTO_METRIC_VANROSSUM) return {};
  if (m.items == POINTPROTO_ITEMS_TRAINS) {
    const double span = spans.empty() ? 0.0 : spans[0];
    // A list of shift costs: its largest finite value bounds the pair costs
    // (at +inf a pair is made only of coincident times, at no cost).
    double q = s.scalar(POINTPROTO_SETTING_SHIFT_COST);
    if (m.id == POINTPROTO_METRIC_VP && s.given(POINTPROTO_SETTING_SHIFT_COSTS)) {
      q = 0.0;
      for (const double v : s.vector(POINTPROTO_SETTING_SHIFT_COSTS))
        if (std::isfinite(v) && v > q) q = v;
    }
    // One pair costs at most q times the widest gap; the added span keeps the term from vanishing
    // when q is 0.
    const double pair = q * span + span;
    if (m.id == POINTPROTO_METRIC_MSU) {
      const double u = s.scalar(POINTPROTO_SETTING_UNMATCHED_COST);
      return checkSums((n1 + n2) * u + (u + u) + pair * pairs, POINTPROTO_SETTING_UNMATCHED_COST, m.name);
    }
    const double ins = s.scalar(POINTPROTO_SETTING_INSERT_COST), del = s.scalar(POINTPROTO_SETTING_DELETE_COST);
    // Deleting all of one item and inserting all of the other, one more of each, and every
    // possible pair at its dearest, added together although no matching pays for all of them. With
    // n1 = 3, n2 = 2, ins = del = 1, q = 2 and a span of 10, pair is 30 and the bound 3 + 2 + 2 +
    // 60 = 67.
    return checkSums(n1 * del + n2 * ins + (ins + del) + pair * pairs, POINTPROTO_SETTING_INSERT_COST, m.name);
  }
  const double ins = s.scalar(POINTPROTO_SETTING_INSERT_COST), del = s.scalar(POINTPROTO_SETTING_DELETE_COST);
  const std::vector<std::int32_t> kinds = s.integers(POINTPROTO_SETTING_DIM_KINDS);
  const double pair = pairCostBound(spans, s.vector(POINTPROTO_SETTING_DIM_WEIGHTS), kinds,
                                    s.scalar(POINTPROTO_SETTING_POWER));
  return checkSums(n1 * del + n2 * ins + (ins + del) + pair * pairs, POINTPROTO_SETTING_INSERT_COST, m.name);
}

}  // namespace pointproto::checks
