// Where a bad input lies, and the one-line message that reports it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pointproto::cli {

// A position in an input: a file (or "<stdin>", or "<command line>" for the
// arguments), a 1-based line and a 1-based column counted in bytes.
struct Location {
  std::size_t line = 1;
  std::size_t column = 1;
};

struct InputError {
  std::string source;
  Location where;
  std::string message;

  // "FILE:LINE:COLUMN: message"; only the message (which names the file)
  // when the file could not be read at all.
  std::string text() const {
    if (source.empty()) return message;
    return source + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " + message;
  }
};

// The name under which standard input appears in messages.
inline constexpr std::string_view kStdinName = "<stdin>";

}  // namespace pointproto::cli
