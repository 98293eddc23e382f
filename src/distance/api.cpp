// C entry points of the distance family: read the host's pointers, call the
// core, write the outputs. No exception leaves these functions.
#include <algorithm>

#include "common/boundary.h"
#include "common/unmatched.h"
#include "distance/host_settings.h"
#include "distance/fix_matching.h"
#include "distance/stdist.h"
#include "pointproto.h"

using namespace pointproto;

extern "C" {

// The counts and both matching views are set up before guarded, so the failure branch can still
// reach them. On failure every entry of match1 and match2 becomes unmatched and the distance NaN,
// so the host gets no half-written result.
void stdist(const double* points1, const double* points2, const int32_t* n1, const int32_t* n2, const int32_t* nDims,
            const double* dimWeights, const double* insertCost, const double* deleteCost, const double* tolerance,
            int32_t* match1, int32_t* match2, const int32_t* searchDepth, double* dist, const int32_t* /*reserved*/,
            const int32_t* dimKinds, const double* power, const int32_t* greedyOnly) noexcept {
  const std::size_t rows = countOf(*n1);
  const std::size_t cols = countOf(*n2);
  const std::size_t dims = countOf(*nDims);
  const auto m1 = hostArray(match1, rows);
  const auto m2 = hostArray(match2, cols);
  // Both checkedProduct calls can throw, so they run inside the guarded body and a size that
  // overflows ends in the failure values.
  guarded(
      [&] {
        const distance::CostModel model = distance::hostCostModel(dimWeights, dimKinds, power, dims);
        const distance::MatchSettings settings = distance::hostMatchSettings(insertCost, deleteCost, tolerance,
                                                                             searchDepth, greedyOnly);
        *dist = distance::stdist(hostArray(points1, checkedProduct(rows, dims)), rows,
                                 hostArray(points2, checkedProduct(cols, dims)), cols, model, settings, m1, m2);
      },
      [&] {
        std::fill(m1.begin(), m1.end(), kUnmatched);
        std::fill(m2.begin(), m2.end(), kUnmatched);
        *dist = kFailure;
      });
}

// Makes one exchange step on the host's vectors in place. The flag is set to 1 after a swap and
// otherwise keeps the value the host passed in.
void fixMatching(const double* costTable, const int32_t* n1, const int32_t* n2, int32_t* match1, int32_t* match2,
                 int32_t* exchanged, const double* tolerance) noexcept {
  const std::size_t rows = countOf(*n1);
  const std::size_t cols = countOf(*n2);
  guarded(
      [&] {
        // With no rows, neither the table nor the tolerance is read.
        if (rows == 0) return;
        // A product that overflows throws before the step starts, so the matching stays as it was.
        if (distance::fixMatching(hostArray(costTable, checkedProduct(rows, cols)), rows, cols, hostArray(match1, rows),
                                  hostArray(match2, cols), *tolerance))
          *exchanged = 1;
      },
      [] {});
}

}  // extern "C"
