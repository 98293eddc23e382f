/*
 * Runs one library call over whole collections and returns its distances as a flat vector.
 * Collections and settings go in as views that borrow memory from vectors, which must stay alive
 * and unresized until the call returns. The result buffer is sized beforehand, and a refusal
 * leaves as an exception, so no partly filled matrix is returned.
 */
#include "matrix.h"

#include "metric.h"

namespace pointproto::cli {
namespace {

// offsets has one entry more than there are items: {0, 3, 5} describes two items. It must never be
// empty, or the count would come out as -1.
pointproto_collection view(const Grouped& g) {
  return {g.values.data(), g.offsets.data(), static_cast<std::int64_t>(g.offsets.size() - 1),
          static_cast<std::int32_t>(g.nDims)};
}

}  // namespace

std::vector<double> distanceMatrix(const Choice& metric, const Settings& settings, const RefusalContext& context,
                                   const Grouped& x, const Grouped* y, std::int32_t threads, ProgressBar& progress) {
  const std::vector<pointproto_setting_value> values = settings.forCall(metric.settings);
  const pointproto_settings given{values.data(), static_cast<std::int64_t>(values.size())};
  const pointproto_run run{threads, &ProgressBar::callback, &progress};
  const pointproto_collection vx = view(x);
  const auto count = static_cast<std::uint64_t>(vx.count);
  const std::uint64_t perPair = resultsPerPair(metric, settings);
  std::vector<double> out;
  pointproto_refusal refusal{};
  std::int32_t status;
  // The marks, when the input gives them (the library reads them for the
  // metrics that do).
  auto marksOf = [](const Grouped& g) { return g.marks.empty() ? nullptr : g.marks.data(); };
  if (y) {
    const pointproto_collection vy = view(*y);
    out.resize(count * static_cast<std::uint64_t>(vy.count) * perPair);
    status = pointproto_crossMarked(metric.id, &vx, marksOf(x), &vy, marksOf(*y), 0, vx.count, &given, &run, out.data(),
                                    static_cast<std::int64_t>(out.size()), &refusal);
  } else {
    // Three items under a list setting of two values need 3 * 2 / 2 * 2 = 6 entries.
    out.resize((count > 0 ? count * (count - 1) / 2 : 0) * perPair);
    status = pointproto_pairwiseMarked(metric.id, &vx, marksOf(x), &given, &run, out.data(),
                                       static_cast<std::int64_t>(out.size()), &refusal);
  }
  // Comes before the general report, so that missing marks end as a usage error.
  refuseMissingMarks(metric, status, refusal, !marksOf(x) && !(y && marksOf(*y)));
  if (status != POINTPROTO_OK) reportRefusal(status, refusal, context);
  return out;
}

}  // namespace pointproto::cli
