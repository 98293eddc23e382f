// Numbers as text. CSV and JSON outputs use the shortest decimal form that
// reads back as the same double, so they carry every bit; text output rounds.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace pointproto::cli {

inline std::string number(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, r.ptr);
}

// For reading rather than for machines: at most six significant digits.
inline std::string rounded(double x) {
  if (!std::isfinite(x)) return number(x);
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
  return std::string(buffer, r.ptr);
}

}  // namespace pointproto::cli
