// C entry point of the optimal matching distance: checks every argument,
// calls the core, and writes the outputs only once the whole result is in
// hand. No exception leaves this function.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>

#include "common/work_vector.h"
#include "optimal/optimal.h"
#include "pointproto_batch.h"

namespace {

using pointproto::WorkVector;

// Writes a printf-style message into the caller's buffer (truncated to
// messageSize - 1 bytes and NUL-terminated); nothing when there is no buffer.
void say(char* message, std::int64_t messageSize, const char* format, ...) {
  if (message == nullptr || messageSize <= 0) return;
  const auto size = static_cast<std::size_t>(
      std::min<std::int64_t>(messageSize, std::numeric_limits<int>::max()));
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, size, format, args);
  va_end(args);
}

// The first coordinate of a column-major pattern that is not finite, as
// (point, coordinate), or false when all are finite.
bool firstNonFinite(const double* points, std::int64_t n, std::int32_t nDims, std::int64_t& point,
                    std::int32_t& coordinate) {
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int32_t k = 0; k < nDims; ++k)
      if (!std::isfinite(points[i + static_cast<std::int64_t>(k) * n])) {
        point = i;
        coordinate = k;
        return true;
      }
  return false;
}

// Returns POINTPROTO_OK or the refusal, with its message.
std::int32_t validate(const double* points1, std::int64_t n1, const double* points2, std::int64_t n2,
                      std::int32_t nDims, const double* dimWeights, double power, double insertCost,
                      double deleteCost, const std::int32_t* match1, const std::int32_t* match2,
                      const double* dist, char* message, std::int64_t messageSize) {
  constexpr std::int64_t kMaxPoints = std::numeric_limits<std::int32_t>::max();
  if (nDims < 1) {
    say(message, messageSize, "nDims must be at least 1 (got %" PRId32 ")", nDims);
    return POINTPROTO_INVALID_ARGUMENT;
  }
  const std::int64_t counts[] = {n1, n2};
  for (int p = 0; p < 2; ++p) {
    if (counts[p] < 0) {
      say(message, messageSize, "n%d must not be negative (got %" PRId64 ")", p + 1, counts[p]);
      return POINTPROTO_INVALID_ARGUMENT;
    }
    if (counts[p] > kMaxPoints) {
      say(message, messageSize,
          "n%d = %" PRId64 " exceeds %" PRId64 ", the most points a 32-bit matching vector can index",
          p + 1, counts[p], kMaxPoints);
      return POINTPROTO_TOO_LARGE;
    }
  }
  struct Required {
    const void* pointer;
    bool needed;
    const char* name;
  };
  const Required required[] = {{points1, n1 > 0, "points1"}, {points2, n2 > 0, "points2"},
                               {match1, n1 > 0, "match1"},   {match2, n2 > 0, "match2"},
                               {dist, true, "dist"}};
  for (const Required& r : required)
    if (r.needed && r.pointer == nullptr) {
      say(message, messageSize, "%s is NULL", r.name);
      return POINTPROTO_INVALID_ARGUMENT;
    }
  const double* patterns[] = {points1, points2};
  for (int p = 0; p < 2; ++p) {
    std::int64_t point = 0;
    std::int32_t coordinate = 0;
    if (firstNonFinite(patterns[p], counts[p], nDims, point, coordinate)) {
      say(message, messageSize,
          "points%d[%" PRId64 "] (point %" PRId64 ", coordinate %" PRId32 ") is not finite", p + 1,
          point + static_cast<std::int64_t>(coordinate) * counts[p], point, coordinate);
      return POINTPROTO_INVALID_ARGUMENT;
    }
  }
  if (dimWeights != nullptr)
    for (std::int32_t k = 0; k < nDims; ++k)
      if (!std::isfinite(dimWeights[k]) || dimWeights[k] < 0.0) {
        say(message, messageSize, "dimWeights[%" PRId32 "] = %g must be finite and not negative", k,
            dimWeights[k]);
        return POINTPROTO_INVALID_ARGUMENT;
      }
  if (!std::isfinite(power) || !(power > 0.0)) {
    say(message, messageSize, "power = %g must be finite and positive", power);
    return POINTPROTO_INVALID_ARGUMENT;
  }
  const struct {
    double value;
    const char* name;
  } costs[] = {{insertCost, "insertCost"}, {deleteCost, "deleteCost"}};
  for (const auto& c : costs)
    if (!std::isfinite(c.value) || c.value < 0.0) {
      say(message, messageSize, "%s = %g must be finite and not negative", c.name, c.value);
      return POINTPROTO_INVALID_ARGUMENT;
    }
  if (!std::isfinite(insertCost + deleteCost)) {
    say(message, messageSize, "insertCost + deleteCost = %g + %g is not finite", insertCost, deleteCost);
    return POINTPROTO_INVALID_ARGUMENT;
  }
  return POINTPROTO_OK;
}

}  // namespace

extern "C" int32_t pointproto_optimalDistance(const double* points1, int64_t n1, const double* points2,
                                              int64_t n2, int32_t nDims, const double* dimWeights,
                                              const int32_t* dimKinds, double power, double insertCost,
                                              double deleteCost, int32_t* match1, int32_t* match2,
                                              double* dist, char* message, int64_t messageSize) {
  const std::int32_t status = validate(points1, n1, points2, n2, nDims, dimWeights, power, insertCost,
                                       deleteCost, match1, match2, dist, message, messageSize);
  if (status != POINTPROTO_OK) return status;
  try {
    const auto dims = static_cast<std::size_t>(nDims);
    const auto rows = static_cast<std::size_t>(n1);
    const auto cols = static_cast<std::size_t>(n2);
    // NULL weights and kinds: weight 1 and the Euclidean group in every coordinate.
    WorkVector<double> weights(dims, 1.0);
    WorkVector<std::int32_t> kinds(dims, 1);
    if (dimWeights != nullptr) std::copy_n(dimWeights, dims, weights.begin());
    if (dimKinds != nullptr) std::copy_n(dimKinds, dims, kinds.begin());
    const pointproto::distance::CostModel model{weights, kinds, power};
    const std::span<const double> first =
        rows > 0 ? std::span<const double>(points1, rows * dims) : std::span<const double>();
    const std::span<const double> second =
        cols > 0 ? std::span<const double>(points2, cols * dims) : std::span<const double>();
    const pointproto::optimal::OptimalMatching result =
        pointproto::optimal::optimalMatching(first, rows, second, cols, model, insertCost, deleteCost);
    std::copy(result.match1.begin(), result.match1.end(), match1);
    std::copy(result.match2.begin(), result.match2.end(), match2);
    *dist = result.dist;
    say(message, messageSize, "%s", "");
    return POINTPROTO_OK;
  } catch (...) {
    // In practice std::bad_alloc: nothing has been written.
    say(message, messageSize, "working memory for %" PRId64 " x %" PRId64 " points could not be had", n1, n2);
    return POINTPROTO_OUT_OF_MEMORY;
  }
}
