// A collection of spike trains or point patterns as the caller passes it
// (CSR layout: values plus 64-bit offsets), checked once and then read
// through spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "batch/outcome.h"
#include "pointproto_batch.h"

namespace pointproto::batch {

// What a metric asks of the items of a collection.
enum class ItemKind {
  kTrain,    // nDims = 1, times ascending
  kPattern,  // nDims >= 1, column-major per pattern
};

// A checked collection: count items, item p holding size(p) points of nDims
// coordinates at values(p).
class Items {
 public:
  Items() = default;
  Items(const double* values, const std::int64_t* offsets, std::size_t count, std::size_t nDims) noexcept
      : values_(values), offsets_(offsets), count_(count), nDims_(nDims) {}

  std::size_t count() const noexcept { return count_; }
  std::size_t nDims() const noexcept { return nDims_; }
  std::size_t size(std::size_t p) const noexcept {
    return static_cast<std::size_t>(offsets_[p + 1] - offsets_[p]);
  }
  // The size(p) * nDims values of item p.
  std::span<const double> values(std::size_t p) const noexcept {
    const auto begin = static_cast<std::size_t>(offsets_[p]) * nDims_;
    return {values_ + begin, size(p) * nDims_};
  }
  // The largest size of any item (0 for an empty collection).
  std::size_t largest() const noexcept;

 private:
  const double* values_ = nullptr;
  const std::int64_t* offsets_ = nullptr;
  std::size_t count_ = 0;
  std::size_t nDims_ = 0;
};

// The checks that read only the struct itself, never its arrays: x is not
// NULL, count >= 0 and nDims >= 1 (exactly 1 for trains). `name` is the
// argument's name in messages ("x", "y").
Outcome checkShape(const pointproto_collection* c, const char* name, ItemKind kind);

// The checks that read the arrays, in this order: count within 32 bits,
// offsets (present, offsets[0] = 0, non-decreasing, every item within 32
// bits), the number of values (checked 64-bit product, TOO_LARGE when it
// cannot be addressed), values present, every value finite and, for trains,
// ascending. The first failure is reported, naming the train or pattern and
// the index. On success `items` views the collection. Reads every offset and
// every value once; allocates nothing.
Outcome checkContents(const pointproto_collection& c, const char* name, ItemKind kind, Items& items);

}  // namespace pointproto::batch
