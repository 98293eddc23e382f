#include "matrix.h"

namespace pointproto::cli {

std::vector<double> distanceMatrix(const Metric& metric, const Grouped& x, const Grouped* y, std::int32_t /*threads*/,
                                   ProgressBar& progress) {
  const std::size_t m = x.offsets.size() - 1;
  const Grouped& other = y ? *y : x;
  const std::size_t n = other.offsets.size() - 1;
  const std::int64_t total = y ? static_cast<std::int64_t>(m * n) : static_cast<std::int64_t>(m * (m - (m > 0)) / 2);
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(total));
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = y ? 0 : i + 1; j < n; ++j) {
      out.push_back(itemDistance(metric, x.item(i), x.size(i), other.item(j), other.size(j), {}, {}));
      progress.update(static_cast<std::int64_t>(out.size()), total);
    }
  return out;
}

}  // namespace pointproto::cli
