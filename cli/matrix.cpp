#include "matrix.h"

#include <new>

#include "pointproto_batch.h"
#include "settings.h"

namespace pointproto::cli {
namespace {

pointproto_collection view(const Grouped& g) {
  return {g.values.data(), g.offsets.data(), static_cast<std::int64_t>(g.offsets.size() - 1),
          static_cast<std::int32_t>(g.nDims)};
}

std::int32_t kindOf(const std::string& name) {
  if (name == "vp") return POINTPROTO_METRIC_VP;
  if (name == "msu") return POINTPROTO_METRIC_MSU;
  if (name == "stdist") return POINTPROTO_METRIC_STDIST;
  return POINTPROTO_METRIC_OPTIMAL;
}

std::int32_t tell(std::int64_t done, std::int64_t total, void* bar) {
  static_cast<ProgressBar*>(bar)->update(done, total);
  return 0;
}

}  // namespace

std::vector<double> distanceMatrix(const Metric& m, const Grouped& x, const Grouped* y, std::int32_t threads,
                                   ProgressBar& progress) {
  const pointproto_metric metric{kindOf(m.name),
                                 m.shiftCost,
                                 m.insertCost,
                                 m.deleteCost,
                                 m.unmatchedCost,
                                 m.dimWeights.empty() ? nullptr : m.dimWeights.data(),
                                 m.dimKinds.empty() ? nullptr : m.dimKinds.data(),
                                 m.power,
                                 m.tolerance,
                                 m.searchDepth,
                                 m.greedyOnly};
  const pointproto_run run{threads, &tell, &progress};
  const pointproto_collection vx = view(x);
  const auto count = static_cast<std::uint64_t>(vx.count);
  std::vector<double> out;
  char message[512];
  std::int32_t status;
  if (y) {
    const pointproto_collection vy = view(*y);
    out.resize(count * static_cast<std::uint64_t>(vy.count));
    status = pointproto_cdist(&vx, &vy, 0, vx.count, &metric, &run, out.data(), static_cast<std::int64_t>(out.size()),
                              message, sizeof message);
  } else {
    out.resize(count > 0 ? count * (count - 1) / 2 : 0);
    status = pointproto_pdist(&vx, &metric, &run, out.data(), static_cast<std::int64_t>(out.size()), message,
                              sizeof message);
  }
  if (status == POINTPROTO_OUT_OF_MEMORY || status == POINTPROTO_TOO_LARGE) throw std::bad_alloc();
  if (status != POINTPROTO_OK) throw RunError{std::string("the batch library refused the run: ") + message};
  return out;
}

}  // namespace pointproto::cli
