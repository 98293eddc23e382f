// C entry point of the optimal matching distance of the first family: the
// checks of the checked layer (src/checks, the one table of settings),
// then the core; the outputs are written only once the whole result is in
// hand. No exception leaves this function.
#include <algorithm>

#include "checks/inputs.h"
#include "checks/refusal.h"
#include "checks/table.h"
#include "common/boundary.h"
#include "common/work_vector.h"
#include "optimal/optimal.h"
#include "pointproto_batch.h"

namespace {

using pointproto::WorkVector;
using pointproto::checks::Problem;
using pointproto::checks::refuse;

// The table row is dereferenced at once, so id must be a setting the table holds. The default
// entry of -1 is for single values; weights pass their coordinate's index instead.
Problem checkCost(std::int32_t id, double v, std::int64_t entry = -1) {
  return pointproto::checks::checkValue(*pointproto::checks::setting(id), v, entry);
}

// Returns the first problem found, so the order of the checks decides which one the caller hears
// about when several apply.
Problem validate(const pointproto_points& a, const pointproto_points& b, const double* dimWeights, double power,
                 double insertCost, double deleteCost, const std::int32_t* match1, const std::int32_t* match2,
                 const double* dist) {
  using namespace pointproto::checks;
  if (Problem p = checkPoints(&a, POINTPROTO_ARG_X, POINTPROTO_ITEMS_PATTERNS); !p.ok()) return p;
  if (Problem p = checkPoints(&b, POINTPROTO_ARG_Y, POINTPROTO_ITEMS_PATTERNS); !p.ok()) return p;
  // A match array may be null when its pattern has no points, since there is nothing to write to
  // it. The distance is written even then, so dist is always required.
  if (a.n > 0 && !match1) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_MATCH1);
  if (b.n > 0 && !match2) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_MATCH2);
  if (!dist) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_OUT);
  // Null weights are allowed and skip this loop. The count from a serves both patterns, as the
  // caller builds a and b with the same nDims.
  if (dimWeights)
    for (std::int32_t k = 0; k < a.nDims; ++k)
      if (Problem p = checkCost(POINTPROTO_SETTING_DIM_WEIGHTS, dimWeights[k], k); !p.ok()) return p;
  if (Problem p = checkCost(POINTPROTO_SETTING_POWER, power); !p.ok()) return p;
  // Each cost is checked alone first, then their sum, because two finite values can overflow
  // together: 1e308 + 1e308 is inf.
  if (Problem p = checkCost(POINTPROTO_SETTING_INSERT_COST, insertCost); !p.ok()) return p;
  if (Problem p = checkCost(POINTPROTO_SETTING_DELETE_COST, deleteCost); !p.ok()) return p;
  // The routine's precondition: insertCost + deleteCost is finite.
  return checkSums(insertCost + deleteCost, POINTPROTO_SETTING_INSERT_COST, "optimal");
}

}  // namespace

extern "C" int32_t pointproto_optimalDistance(const double* points1, int64_t n1, const double* points2, int64_t n2,
                                              int32_t nDims, const double* dimWeights, const int32_t* dimKinds,
                                              double power, double insertCost, double deleteCost, int32_t* match1,
                                              int32_t* match2, double* dist, char* message, int64_t messageSize) {
  const pointproto_points a{points1, n1, nDims, nullptr}, b{points2, n2, nDims, nullptr};
  // Declared outside the try block so that a refusal, a caught exception and a success all reach
  // the common ending below.
  Problem outcome;
  try {
    outcome = validate(a, b, dimWeights, power, insertCost, deleteCost, match1, match2, dist);
    if (outcome.ok()) {
      // The conversions wait until validation has passed, since a negative count would turn into a
      // huge unsigned one.
      const auto dims = static_cast<std::size_t>(nDims);
      const auto rows = static_cast<std::size_t>(n1);
      const auto cols = static_cast<std::size_t>(n2);
      // NULL weights and kinds: weight 1 and the Euclidean group in every coordinate.
      WorkVector<double> weights(dims, 1.0);
      WorkVector<std::int32_t> kinds(dims, 1);
      if (dimWeights != nullptr) std::copy_n(dimWeights, dims, weights.begin());
      if (dimKinds != nullptr) std::copy_n(dimKinds, dims, kinds.begin());
      const pointproto::distance::CostModel model{weights, kinds, power};
      // For a pattern without points the caller's pointer is replaced by null and the length is 0.
      // Four points in three dimensions give an array of 12 values. The result is held locally, so
      // an exception here leaves the caller's arrays untouched.
      const pointproto::optimal::OptimalMatching result =
          pointproto::optimal::optimalMatching(pointproto::hostArray(rows > 0 ? points1 : nullptr, rows * dims), rows,
                                               pointproto::hostArray(cols > 0 ? points2 : nullptr, cols * dims), cols,
                                               model, insertCost, deleteCost);
      // Only plain copies remain from here on, so the outputs cannot be left half written by a
      // failed allocation.
      std::copy(result.match1.begin(), result.match1.end(), match1);
      std::copy(result.match2.begin(), result.match2.end(), match2);
      *dist = result.dist;
    }
  } catch (...) {
    // In practice std::bad_alloc: nothing has been written.
    outcome = refuse(POINTPROTO_REASON_OUT_OF_MEMORY).by("the optimal matching");
  }
  // Runs on every path, so the message always belongs to the status returned next.
  pointproto::checks::writeText(outcome, message, messageSize);
  return outcome.status;
}
