/*
 * Builds the record of a refused call and turns it into text. A caller makes a Problem from a
 * reason, which also fixes its status, and can then attach numbers, a setting or an owner. When
 * the refusal is reported, one shared wording is produced from those fields and copied either into
 * the caller's refusal struct beside the raw codes or into a plain character buffer. Both copies
 * cut the text to the room available, end it with a zero byte and let no exception out.
 */
#include "checks/refusal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checks/table.h"

namespace pointproto::checks {
namespace {

// A number as a user wrote it: whole numbers without a fraction, the others
// with the 17 significant digits that give the value back exactly.
std::string number(double v) {
  // Forty bytes hold the longest result: %.17g needs at most 24 characters, as in
  // -2.2250738585072014e-308, and the whole-number form at most a sign and 17 digits.
  char buffer[40];
  // The 1e17 limit keeps %.0f within 17 digits: 2147483648 prints in full, while 1e17 itself goes
  // to the last branch and prints as 1e+17. A fraction such as 0.1 prints as 0.10000000000000001.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e17) std::snprintf(buffer, sizeof buffer, "%.0f", v);
  else if (std::isnan(v)) std::snprintf(buffer, sizeof buffer, "NaN");
  else if (std::isinf(v)) std::snprintf(buffer, sizeof buffer, "%sinfinity", v < 0 ? "-" : "");
  else std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

std::string settingName(std::int32_t id) {
  const pointproto_setting_info* s = setting(id);
  // An id that is not in the table still gets a readable name, such as "setting 99".
  if (s) return s->name;
  std::string out = "setting ";
  out += std::to_string(id);
  return out;
}

// What the problem concerns: "x, item 3, point 2, coordinate 1",
// "dimWeights[1]", "labels, point 7".
std::string where(const Problem& p) {
  std::string out;
  auto index = [&out](const char* before, std::int64_t i, const char* after) {
    out += before;
    out += std::to_string(i);
    out += after;
  };
  // A setting takes precedence over the argument: once one is named, item, point and coordinate
  // are left out. Negative means absent for all of these fields, so index 0 is printed.
  if (p.setting >= 0) {
    out = settingName(p.setting);
    if (p.entry >= 0) index("[", p.entry, "]");
    return out;
  }
  const char* name = argumentName(p.argument);
  out = name ? name : "the input";
  if (p.item >= 0) index(", item ", p.item, "");
  if (p.point >= 0) index(", point ", p.point, "");
  if (p.coordinate >= 0) index(", coordinate ", p.coordinate, "");
  return out;
}

// The fallback keeps the sentence whole, and a std::string must not be built from a null pointer.
std::string owner(const Problem& p) { return p.owner ? p.owner : "this call"; }

// The one wording of every reason.
std::string wording(const Problem& p) {
  const std::string at = where(p);
  // This can be null, so the cases below test it before reading the setting's range or type.
  const pointproto_setting_info* s = setting(p.setting);
  switch (p.reason) {
    case POINTPROTO_REASON_NONE: return "";
    case POINTPROTO_REASON_NULL: return at + " is NULL where data is needed";
    case POINTPROTO_REASON_NEGATIVE_COUNT: return at + ": the count " + number(p.value) + " is negative";
    case POINTPROTO_REASON_COUNT_TOO_LARGE:
      return at + ": the count " + number(p.value) + " is more than 2147483647, the most the routines index";
    case POINTPROTO_REASON_BAD_OFFSETS:
      // The entry is read here directly because where() prints it only for a setting.
      return at + ": offsets[" + std::to_string(p.entry) + "] is " + number(p.value) +
             "; offsets start at 0 and never decrease";
    case POINTPROTO_REASON_NOT_FINITE: return at + " is " + number(p.value) + "; it must be finite";
    case POINTPROTO_REASON_NOT_ASCENDING:
      return at + " is " + number(p.value) + ", below the time before it; the times of a train must be ascending";
    case POINTPROTO_REASON_BAD_DIMS:
      return at + " has nDims = " + number(p.value) + "; spike trains have 1 coordinate, patterns at least 1";
    case POINTPROTO_REASON_DIMS_DIFFER:
      return at + " has nDims = " + number(p.value) + " but x has " + number(p.limit) + "; they must be equal";
    // The bound comes from the setting's own table row, with its strictness: a low of 0 that is
    // not inclusive gives "> 0" for a value of 0. Without a setting the bound is p.limit and
    // counts as inclusive.
    case POINTPROTO_REASON_BELOW_RANGE:
      return at + " is " + number(p.value) + "; it must be " + (s && !s->lowInclusive ? "> " : ">= ") +
             number(s ? s->low : p.limit);
    case POINTPROTO_REASON_ABOVE_RANGE:
      return at + " is " + number(p.value) + "; it must be " + (s && !s->highInclusive ? "< " : "<= ") +
             number(s ? s->high : p.limit);
    case POINTPROTO_REASON_NOT_WHOLE:
      return at + " is " + number(p.value) + "; it must be " +
             (s && s->type == POINTPROTO_TYPE_BOOL ? "0 or 1" : "a whole number");
    case POINTPROTO_REASON_LENGTH: return at + " has " + number(p.value) + " values; it takes 1 or " + number(p.limit);
    case POINTPROTO_REASON_UNKNOWN_SETTING:
      return "settings: id " + number(p.value) + " is not in the table of settings";
    case POINTPROTO_REASON_NOT_A_SETTING_OF: return at + " is not a setting of " + owner(p);
    case POINTPROTO_REASON_SETTING_TWICE: return at + " is given twice";
    case POINTPROTO_REASON_UNKNOWN_METRIC: return "id " + number(p.value) + " is not in the registry of " + owner(p);
    case POINTPROTO_REASON_NO_MATRIX: return "the metric " + owner(p) + " has no matrices";
    case POINTPROTO_REASON_LABEL:
      return at + " is " + number(p.value) + "; labels lie in 1 ... nPatterns = " + number(p.limit);
    case POINTPROTO_REASON_OVERFLOW:
      return at + ": these costs, weights and coordinates make the sums of " + owner(p) +
             " overflow a double (or take the form 0 * infinity); scale them down";
    case POINTPROTO_REASON_GRID_TOO_LARGE:
      return "the candidate grid would hold " + number(p.value) +
             " points, more than maxCandidates = " + number(p.limit) +
             "; a larger dimTolerance or a dimMaxValues limit shrinks it";
    case POINTPROTO_REASON_LATTICE_TOO_LARGE:
      return "the search lattice would hold " + number(p.value) + " points, more than maxLattice = " + number(p.limit) +
             "; smaller latticeSizes shrink it";
    case POINTPROTO_REASON_THREADS:
      return at + ": nThreads is " + number(p.value) + "; it must be >= 0 (0: every core)";
    case POINTPROTO_REASON_OUTPUT_SIZE:
      return at + " has a count of " + number(p.value) + "; it must be " + number(p.limit);
    case POINTPROTO_REASON_ROWS:
      return "rowBegin = " + number(p.value) + " and rowEnd = " + number(p.other) +
             " must satisfy 0 <= rowBegin <= rowEnd <= x's count = " + number(p.limit);
    case POINTPROTO_REASON_SIZE:
      return at + ": " + number(p.value) + " x " + number(p.other) + " entries cannot be held in memory";
    case POINTPROTO_REASON_OUT_OF_MEMORY:
      // A value of NaN selects the wording without byte counts, since there is no estimate to
      // quote. The check made while planning supplies both numbers; a failed thread start supplies
      // neither.
      if (!std::isnan(p.value))
        return "the working memory of " + owner(p) + " (" + number(p.value) +
               " bytes) is more than this process can have (" + number(p.limit) + " bytes)";
      return "the working memory of " + owner(p) + " could not be had";
    case POINTPROTO_REASON_CANCELLED: return "cancelled by the progress callback";
    case POINTPROTO_REASON_NO_MATCHING:
      return "the metric " + owner(p) + " returns no matching; pass NULL for match1 and match2";
    // A reason with no wording of its own still gives a text that carries its number.
    default: return "refused (reason " + std::to_string(p.reason) + ")";
  }
}

}  // namespace

// The status follows from the reason alone, so callers never set it separately. Three reasons have
// a status of their own; all others count as an invalid argument, including a grid or lattice
// above its configured maximum.
Problem refuse(std::int32_t reason, std::int32_t argument) noexcept {
  Problem p;
  p.reason = reason;
  p.argument = argument;
  switch (reason) {
    case POINTPROTO_REASON_SIZE: p.status = POINTPROTO_TOO_LARGE; break;
    case POINTPROTO_REASON_OUT_OF_MEMORY: p.status = POINTPROTO_OUT_OF_MEMORY; break;
    case POINTPROTO_REASON_CANCELLED: p.status = POINTPROTO_CANCELLED; break;
    default: p.status = POINTPROTO_INVALID_ARGUMENT;
  }
  return p;
}

std::string describe(const Problem& p) { return wording(p); }

// The codes are stored before the text is built. If building the string throws, for example when
// memory is short, the caller still gets status, reason and position with an empty text. The
// exception must be caught here, as leaving a noexcept function would end the process.
void fill(const Problem& p, pointproto_refusal* out) noexcept {
  if (!out) return;
  *out = pointproto_refusal{};
  out->status = p.status;
  out->reason = p.reason;
  out->setting = p.setting;
  out->argument = p.argument;
  out->item = p.item;
  out->point = p.point;
  out->coordinate = p.coordinate;
  out->entry = p.entry;
  out->value = p.value;
  out->text[0] = '\0';
  try {
    const std::string text = describe(p);
    // One byte is kept for the terminator, so a longer text is cut rather than written past the
    // array.
    const std::size_t n = std::min(text.size(), sizeof out->text - 1);
    std::memcpy(out->text, text.data(), n);
    out->text[n] = '\0';
  } catch (...) {
  }
}

// messageSize counts the terminator: with 8, "cancelled by the progress callback" becomes
// "cancell", and with 1 the result is empty. Zero or negative sizes return first, because even the
// initial terminator would not fit and the cast to an unsigned size would turn a negative room
// into a huge one.
void writeText(const Problem& p, char* message, std::int64_t messageSize) noexcept {
  if (!message || messageSize <= 0) return;
  message[0] = '\0';
  try {
    const std::string text = describe(p);
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(messageSize - 1));
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
  } catch (...) {
  }
}

}  // namespace pointproto::checks
