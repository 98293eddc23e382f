// The three kinds of failure the command reports: bad input (where it lies,
// and the one-line message that reports it), usage errors and failures that
// are not the input's fault.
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

// A usage error: exit status 64, with the usage line.
struct UsageError {
  std::string message;
};

// A failure that is not the input's fault: exit status 1.
struct RunError {
  std::string message;
};

// The name under which standard input appears in messages.
inline constexpr std::string_view kStdinName = "<stdin>";

}  // namespace pointproto::cli
