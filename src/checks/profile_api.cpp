// pointproto_vpProfile: the edit distance of two trains as a function of
// the shift cost, checked, its trains sorted.
#include <algorithm>
#include <cstdint>

#include "checks/call.h"
#include "checks/sorting.h"
#include "common/boundary.h"
#include "pointproto_batch.h"
#include "trains/vp_profile.h"

using namespace pointproto::checks;

namespace {

// Bounds of the work (cells of the table over (i, j, k)) and of its working
// memory (bytes), checked before anything is allocated.
constexpr double kMostCells = 68719476736.0;  // 2^36
constexpr double kMostBytes = 1073741824.0;   // 2^30

Problem profile(const pointproto_points* x, const pointproto_points* y, const pointproto_settings* given,
                pointproto_profile_piece* pieces, std::int64_t capacity, std::int64_t* count) {
  const pointproto_metric_info* m = nullptr;
  if (Problem p = lookUpMetric(POINTPROTO_METRIC_VP, m); !p.ok()) return p;
  if (Problem p = checkPoints(x, POINTPROTO_ARG_X, m->items); !p.ok()) return p;
  if (Problem p = checkPoints(y, POINTPROTO_ARG_Y, m->items); !p.ok()) return p;
  if (!pieces || !count) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_OUT);
  const std::int32_t allowed[] = {POINTPROTO_SETTING_INSERT_COST, POINTPROTO_SETTING_DELETE_COST};
  Settings s;
  if (Problem p = Settings::resolve(given, allowed, m->name, 1, 0, s); !p.ok()) return p;
  const auto n1 = static_cast<std::size_t>(x->n), n2 = static_cast<std::size_t>(y->n);
  const double most = static_cast<double>(std::min(n1, n2)) + 1.0;
  if (static_cast<double>(n1) * static_cast<double>(n2) * most > kMostCells ||
      16.0 * (static_cast<double>(n2) + 1.0) * most > kMostBytes)
    return refuse(POINTPROTO_REASON_SIZE, POINTPROTO_ARG_X)
        .with(static_cast<double>(n1))
        .against(0, static_cast<double>(n2));
  const double ins = s.scalar(POINTPROTO_SETTING_INSERT_COST), del = s.scalar(POINTPROTO_SETTING_DELETE_COST);
  // Every intercept is at most n1 * del + n2 * ins, every slope at most
  // min(n1, n2) times the span of the times.
  SpanScan scan(1);
  scan.add(x->values, n1);
  scan.add(y->values, n2);
  if (Problem p = checkPairSums(*m, s, static_cast<double>(n1), static_cast<double>(n2), scan.spans()); !p.ok())
    return p;
  const SortedTrain a(pointproto::hostArray(n1 ? x->values : nullptr, n1)),
      b(pointproto::hostArray(n2 ? y->values : nullptr, n2));
  const auto result = pointproto::trains::vpDistanceProfile(a.times(), b.times(), ins, del);
  if (static_cast<std::int64_t>(result.size()) > capacity)
    return refuse(POINTPROTO_REASON_OUTPUT_SIZE, POINTPROTO_ARG_OUT)
        .with(static_cast<double>(capacity))
        .against(static_cast<double>(result.size()));
  for (std::size_t r = 0; r < result.size(); ++r)
    pieces[r] = {result[r].from, result[r].slope, result[r].intercept, result[r].pairs};
  *count = static_cast<std::int64_t>(result.size());
  return {};
}

}  // namespace

extern "C" int32_t pointproto_vpProfile(const pointproto_points* x, const pointproto_points* y,
                                        const pointproto_settings* settings, pointproto_profile_piece* pieces,
                                        int64_t capacity, int64_t* count, pointproto_refusal* refusal) {
  return report([&] { return profile(x, y, settings, pieces, capacity, count); }, refusal, "the profile");
}
