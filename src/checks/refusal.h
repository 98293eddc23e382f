// A refused input as the checked layer reports it: the status, the reason,
// what it concerns (argument, setting, item, point, coordinate, entry), the
// refused value, and the one English wording of each reason.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "pointproto_batch.h"

namespace pointproto::checks {

struct Problem {
  std::int32_t status = POINTPROTO_OK;
  std::int32_t reason = POINTPROTO_REASON_NONE;
  std::int32_t argument = POINTPROTO_ARG_NONE;
  std::int32_t setting = -1;
  std::int64_t item = -1;
  std::int64_t point = -1;
  std::int32_t coordinate = -1;
  std::int64_t entry = -1;
  double value = std::numeric_limits<double>::quiet_NaN();
  // What the wording compares the value with (a bound, an expected count),
  // and a second number where a reason needs one; not part of the C struct.
  double limit = std::numeric_limits<double>::quiet_NaN();
  double other = std::numeric_limits<double>::quiet_NaN();
  // The metric or builder a reason names (NOT_A_SETTING_OF, NO_MATRIX...).
  const char* owner = nullptr;

  bool ok() const noexcept { return status == POINTPROTO_OK; }

  Problem& at(std::int64_t itemIndex, std::int64_t pointIndex = -1, std::int32_t coord = -1) noexcept {
    item = itemIndex, point = pointIndex, coordinate = coord;
    return *this;
  }
  Problem& of(std::int32_t settingId, std::int64_t entryIndex = -1) noexcept {
    argument = POINTPROTO_ARG_SETTINGS, setting = settingId, entry = entryIndex;
    return *this;
  }
  Problem& with(double v) noexcept {
    value = v;
    return *this;
  }
  Problem& against(double l, double o = std::numeric_limits<double>::quiet_NaN()) noexcept {
    limit = l, other = o;
    return *this;
  }
  Problem& by(const char* name) noexcept {
    owner = name;
    return *this;
  }
};

// A refusal of `reason` about `argument`: INVALID_ARGUMENT, except SIZE
// (TOO_LARGE), OUT_OF_MEMORY and CANCELLED, which carry their own status.
Problem refuse(std::int32_t reason, std::int32_t argument = POINTPROTO_ARG_NONE) noexcept;

// The English text of a problem: where, then the reason's one wording.
std::string describe(const Problem& p);

// Fills the caller's refusal (when not NULL) with the problem and its text;
// success gives status OK, reason NONE, every index -1 and text "".
void fill(const Problem& p, pointproto_refusal* out) noexcept;

// The text of the problem into a caller's buffer of messageSize bytes
// (truncated and NUL-terminated; nothing when there is no buffer).
void writeText(const Problem& p, char* message, std::int64_t messageSize) noexcept;

}  // namespace pointproto::checks
