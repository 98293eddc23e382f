// pointproto_distance: one pair under a metric of the registry, checked, its
// trains sorted and its matching given back in the caller's order.
#include <algorithm>
#include <vector>

#include "checks/call.h"
#include "checks/memory.h"
#include "checks/pair_distance.h"
#include "checks/sorting.h"
#include "common/boundary.h"
#include "pointproto_batch.h"
#include "trains/vp_shifts.h"

using namespace pointproto::checks;

namespace {

// Every refusal comes before the first write to dist, match1 or match2, so a refused call leaves
// these outputs as they were. The order of the checks matters: the metric says what kind of items
// checkPoints expects, and the points must have passed before their nDims, values and marks are
// read.
Problem distance(std::int32_t metricId, const pointproto_points* x, const pointproto_points* y,
                 const pointproto_settings* given, std::int32_t* match1, std::int32_t* match2, double* dist,
                 std::int64_t distCount) {
  const pointproto_metric_info* m = nullptr;
  if (Problem p = lookUpMetric(metricId, m); !p.ok()) return p;
  if (Problem p = checkPoints(x, POINTPROTO_ARG_X, m->items); !p.ok()) return p;
  if (Problem p = checkPoints(y, POINTPROTO_ARG_Y, m->items); !p.ok()) return p;
  if (y->nDims != x->nDims)
    return refuse(POINTPROTO_REASON_DIMS_DIFFER, POINTPROTO_ARG_Y).with(y->nDims).against(x->nDims);
  if (!dist) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_OUT);
  // The size of dist is settled from the raw settings: a vp call with three shift costs must pass
  // distCount 3, a call without a list 1. The copy of the list's distances below relies on it.
  const std::int64_t perPair = distancesPerPair(metricId, given);
  if (distCount != perPair)
    return refuse(POINTPROTO_REASON_OUTPUT_SIZE, POINTPROTO_ARG_OUT)
        .with(static_cast<double>(distCount))
        .against(static_cast<double>(perPair));
  if (!m->hasMatching && (match1 || match2))
    return refuse(POINTPROTO_REASON_NO_MATCHING, POINTPROTO_ARG_MATCH1).by(m->name);
  const auto nDims = static_cast<std::size_t>(x->nDims);
  Settings s;
  // Per-item settings: x's entry, then y's.
  if (Problem p = Settings::resolve(given, {m->settings, static_cast<std::size_t>(m->nSettings)}, m->name, nDims, 2, s);
      !p.ok())
    return p;
  std::span<const double> shiftCosts;
  if (Problem p = shiftCostList(*m, s, shiftCosts); !p.ok()) return p;
  // A list of shift costs gives distances only (one matching per cost
  // would not fit match1 and match2).
  if (!shiftCosts.empty() && (match1 || match2))
    return refuse(POINTPROTO_REASON_NO_MATCHING, POINTPROTO_ARG_MATCH1).by("vp with shiftCosts");
  if (Problem p = bandedRule(*m, s, match1 || match2); !p.ok()) return p;
  const auto n1 = static_cast<std::size_t>(x->n), n2 = static_cast<std::size_t>(y->n);
  // Both items go into one scan, since a pair takes one point from each: with x in 0..1 and y in
  // 100..101 the span is 101, where separate scans would give 1.
  SpanScan scan(nDims);
  scan.add(x->values, n1);
  scan.add(y->values, n2);
  if (Problem p = checkPairSums(*m, s, static_cast<double>(n1), static_cast<double>(n2), scan.spans()); !p.ok())
    return p;

  // Marks: both items or neither (multiunit: both, when they have points).
  const bool marked = (x->n > 0 && x->marks) || (y->n > 0 && y->marks);
  // Optimal and vanrossum switch to marks as soon as one item with points has them; multiunit
  // needs them in every case, and the other metrics ignore them.
  const bool needsMarks = metricId == POINTPROTO_METRIC_MULTIUNIT ||
                          ((metricId == POINTPROTO_METRIC_OPTIMAL || metricId == POINTPROTO_METRIC_VANROSSUM) &&
                           marked);
  // An item without points may leave its marks null, so two empty items pass even under multiunit.
  if (needsMarks) {
    if (x->n > 0 && !x->marks) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_X).by(m->name);
    if (y->n > 0 && !y->marks) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_Y).by(m->name);
  }
  const PairMetric metric(metricId, s, nDims);
  // Estimated before the working arrays are made, so that a pair too large is refused with the
  // bytes needed and available, rather than by a failed allocation partway.
  const double bytes = metric.workingBytes(n1, n2);
  if (double available = 0; beyondMemory(bytes, available))
    return refuse(POINTPROTO_REASON_OUT_OF_MEMORY).with(bytes).against(available).by(m->name);
  // Made even when the caller wants no matching, because the distance calls below take both.
  std::vector<std::int32_t> m1(n1), m2(n2);
  const std::span<const double> first = pointproto::hostArray(n1 ? x->values : nullptr, n1 * nDims);
  const std::span<const double> second = pointproto::hostArray(n2 ? y->values : nullptr, n2 * nDims);
  double d = 0.0;
  if (!shiftCosts.empty()) {
    // The distances for all shift costs come from one call on the sorted trains, in the order of
    // the list. They reach dist only once that call has returned; match1 and match2 are null here,
    // as checked above.
    const SortedTrain a(first), b(second);
    std::vector<double> all(shiftCosts.size());
    pointproto::trains::vpDistanceShifts(a.times(), b.times(),
                                         {shiftCosts, s.scalar(POINTPROTO_SETTING_INSERT_COST),
                                          s.scalar(POINTPROTO_SETTING_DELETE_COST)},
                                         all);
    std::copy(all.begin(), all.end(), dist);
    return {};
  }
  if (needsMarks) {
    // Matched as they are: the optimal matching needs no order.
    const std::span<const std::int32_t> marks1 = pointproto::hostArray(n1 ? x->marks : nullptr, n1);
    const std::span<const std::int32_t> marks2 = pointproto::hostArray(n2 ? y->marks : nullptr, n2);
    // Entries 0 and 1 are x's and y's places in a per-item setting, matching the two items the
    // settings were resolved for.
    d = metric.distance(first, n1, second, n2, marks1, marks2, m1, m2, metric.windowEnd(0, 1));
    if (match1) std::copy(m1.begin(), m1.end(), match1);
    if (match2) std::copy(m2.begin(), m2.end(), match2);
  } else if (m->items == POINTPROTO_ITEMS_TRAINS) {
    // The matching comes back in sorted positions. For x = {5, 1}, sorted position 0 is the
    // caller's item 1, so neither the index nor the partner it holds can be copied as it stands.
    const SortedTrain a(first), b(second);
    d = metric.distance(a.times(), n1, b.times(), n2, m1, m2, metric.windowEnd(0, 1));
    // The train the matching belongs to goes first and its partner second, hence the swapped order
    // for match2.
    if (match1) matchBack(m1, a, b, match1);
    if (match2) matchBack(m2, b, a, match2);
  } else {
    // Items that are not trains keep the caller's order throughout, so their matchings are copied
    // unchanged.
    d = metric.distance(first, n1, second, n2, m1, m2);
    if (match1) std::copy(m1.begin(), m1.end(), match1);
    if (match2) std::copy(m2.begin(), m2.end(), match2);
  }
  *dist = d;
  return {};
}

}  // namespace

// The work runs inside report, so an exception from an allocation becomes a status instead of
// leaving through the C interface; refusal is filled on success too.
extern "C" int32_t pointproto_distance(int32_t metric, const pointproto_points* x, const pointproto_points* y,
                                       const pointproto_settings* settings, int32_t* match1, int32_t* match2,
                                       double* dist, int64_t distCount, pointproto_refusal* refusal) {
  return report([&] { return distance(metric, x, y, settings, match1, match2, dist, distCount); }, refusal,
                "the distance");
}
