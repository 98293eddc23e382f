/*
 * Computes every point-pair cost once, so that later steps can look costs up by row and column.
 * Both patterns are first copied so that each point's coordinates lie side by side, and the copies
 * live only until the table is filled.
 */
#include "distance/cost_table.h"

#include "common/boundary.h"

namespace pointproto::distance {
namespace {

// Point-major copy of a column-major pattern: the coordinates of one point
// become contiguous.
WorkVector<double> pointMajor(std::span<const double> points, std::size_t n, std::size_t nDims) {
  WorkVector<double> out(checkedProduct(n, nDims));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < nDims; ++k) out[i * nDims + k] = points[i + k * n];
  return out;
}

}  // namespace

WorkVector<double> costTable(std::span<const double> points1, std::size_t n1, std::span<const double> points2,
                             std::size_t n2, const CostModel& model) {
  const std::size_t nDims = model.nDims();
  const WorkVector<double> p1 = pointMajor(points1, n1, nDims);
  const WorkVector<double> p2 = pointMajor(points2, n2, nDims);
  WorkVector<double> cost(checkedProduct(n1, n2));
  for (std::size_t i = 0; i < n1; ++i) {
    const double* x = p1.data() + i * nDims;
    double* row = cost.data() + i * n2;
    for (std::size_t j = 0; j < n2; ++j) {
      const double* y = p2.data() + j * nDims;
      // Both strides are 1 because x and y point into the point-major copies; in the column-major
      // input, neighbouring coordinates lie n1 or n2 entries apart.
      row[j] = pointCost(x, 1, y, 1, model);
    }
  }
  return cost;
}

}  // namespace pointproto::distance
