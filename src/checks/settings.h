// The settings of one call, checked against the table: every given value
// in its range and of its length, every other setting at its default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "checks/refusal.h"
#include "pointproto_batch.h"

namespace pointproto::checks {

inline constexpr std::size_t kSettingIds = 26;  // the rows of the table

class Settings {
 public:
  // The one value of a scalar setting (its default when not given; NaN for
  // a default from the input that was not given).
  double scalar(std::int32_t id) const noexcept { return scalars_[static_cast<std::size_t>(id)]; }
  std::int32_t integer(std::int32_t id) const noexcept { return static_cast<std::int32_t>(scalar(id)); }
  bool given(std::int32_t id) const noexcept { return given_[static_cast<std::size_t>(id)]; }
  // A per-coordinate or per-pattern setting, one value per entry.
  std::span<const double> vector(std::int32_t id) const noexcept { return vectors_[static_cast<std::size_t>(id)]; }
  std::vector<std::int32_t> integers(std::int32_t id) const;

  // Checks `given` for a call of `owner` (its name in texts), which reads the
  // settings `allowed`; vector settings take 1 or nDims (nPatterns) values.
  // nPatterns is the items the call holds: a prototype's collection, the 2
  // items of a distance, the items of a pairwise matrix, or those of x then
  // those of y for a cross matrix.
  // The first problem in the order given, or OK. Throws std::bad_alloc.
  static Problem resolve(const pointproto_settings* given, std::span<const std::int32_t> allowed, const char* owner,
                         std::size_t nDims, std::size_t nPatterns, Settings& out);

 private:
  std::array<double, kSettingIds> scalars_{};
  std::array<bool, kSettingIds> given_{};
  std::array<std::vector<double>, kSettingIds> vectors_;
};

// Whether one value breaks the row's rule: the problem (with setting and
// entry filled), or OK.
Problem checkValue(const pointproto_setting_info& row, double v, std::int64_t entry) noexcept;

}  // namespace pointproto::checks
