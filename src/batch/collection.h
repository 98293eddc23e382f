// A collection of spike trains or point patterns as the caller passes it
// (CSR layout: values plus 64-bit offsets), once checked (src/checks), read
// through spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pointproto_batch.h"

namespace pointproto::batch {

// A checked collection: count items, item p holding size(p) points of nDims
// coordinates at values(p).
class Items {
 public:
  Items() = default;
  Items(const double* values, const std::int64_t* offsets, std::size_t count, std::size_t nDims) noexcept
      : values_(values), offsets_(offsets), count_(count), nDims_(nDims) {}
  explicit Items(const pointproto_collection& c) noexcept
      : Items(c.values, c.offsets, static_cast<std::size_t>(c.count), static_cast<std::size_t>(c.nDims)) {}

  std::size_t count() const noexcept { return count_; }
  std::size_t nDims() const noexcept { return nDims_; }
  std::size_t size(std::size_t p) const noexcept { return static_cast<std::size_t>(offsets_[p + 1] - offsets_[p]); }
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

}  // namespace pointproto::batch
