#include "batch/collection.h"

#include <cmath>
#include <limits>

namespace pointproto::batch {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

const char* itemWord(ItemKind kind) { return kind == ItemKind::kTrain ? "train" : "pattern"; }

}  // namespace

std::size_t Items::largest() const noexcept {
  std::size_t m = 0;
  for (std::size_t p = 0; p < count_; ++p)
    if (size(p) > m) m = size(p);
  return m;
}

Outcome checkShape(const pointproto_collection* c, const char* name, ItemKind kind) {
  if (!c) return invalid(name, " is NULL");
  if (c->count < 0) return invalid(name, "->count is ", c->count, "; it must be >= 0");
  if (kind == ItemKind::kTrain && c->nDims != 1)
    return invalid(name, "->nDims is ", c->nDims, "; the spike-train metrics take trains, nDims = 1");
  if (c->nDims < 1) return invalid(name, "->nDims is ", c->nDims, "; it must be >= 1");
  return {};
}

Outcome checkContents(const pointproto_collection& c, const char* name, ItemKind kind, Items& items) {
  const char* item = itemWord(kind);
  if (c.count > kInt32Max)
    return invalid(name, "->count is ", c.count, "; at most ", kInt32Max, " items are supported");
  if (!c.offsets) return invalid(name, "->offsets is NULL");
  if (c.offsets[0] != 0) return invalid(name, "->offsets[0] is ", c.offsets[0], "; it must be 0");
  for (std::int64_t p = 0; p < c.count; ++p) {
    const std::int64_t begin = c.offsets[p];
    const std::int64_t end = c.offsets[p + 1];
    if (end < begin)
      return invalid(name, "->offsets[", p + 1, "] is ", end, ", below offsets[", p, "] = ", begin,
                     ": the offsets must not decrease (", item, " ", p, ")");
    if (end - begin > kInt32Max)
      return invalid(name, ": ", item, " ", p, " has ", end - begin, " points; at most ", kInt32Max,
                     " are supported");
  }
  const std::int64_t points = c.offsets[c.count];
  std::int64_t total = 0;
  if (__builtin_mul_overflow(points, static_cast<std::int64_t>(c.nDims), &total) ||
      static_cast<std::uint64_t>(total) > std::numeric_limits<std::size_t>::max() / sizeof(double))
    return refuse(POINTPROTO_TOO_LARGE, name, " would hold offsets[count] * nDims = ", points, " * ",
                  c.nDims, " values, more than can be addressed");
  if (total > 0 && !c.values) return invalid(name, "->values is NULL but ", name, " holds ", total, " values");

  const auto nDims = static_cast<std::int64_t>(c.nDims);
  for (std::int64_t p = 0; p < c.count; ++p) {
    const std::int64_t n = c.offsets[p + 1] - c.offsets[p];
    const double* v = c.values + c.offsets[p] * nDims;
    for (std::int64_t k = 0; k < nDims; ++k) {
      for (std::int64_t i = 0; i < n; ++i) {
        const double value = v[i + k * n];
        if (!std::isfinite(value)) {
          const char* what = std::isnan(value) ? "NaN" : "infinite";
          if (kind == ItemKind::kTrain)
            return invalid(name, ": train ", p, ", time ", i, " is ", what);
          return invalid(name, ": pattern ", p, ", point ", i, ", coordinate ", k, " is ", what);
        }
        if (kind == ItemKind::kTrain && i > 0 && value < v[i - 1])
          return invalid(name, ": train ", p, " is not ascending: time ", i, " (", value,
                         ") is below time ", i - 1, " (", v[i - 1], ")");
      }
    }
  }
  items = Items(c.values, c.offsets, static_cast<std::size_t>(c.count), static_cast<std::size_t>(c.nDims));
  return {};
}

}  // namespace pointproto::batch
