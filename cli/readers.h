// The two input formats, parsed from the bytes of a file. Plain functions on
// a byte string and the file's name, with no other input, so that a fuzz
// target can call them: each returns the collection or the first error with
// its line and column.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "collection.h"
#include "input_error.h"

namespace pointproto::cli {

using ReadResult = std::variant<Collection, InputError>;

// What a blank line (nothing but spaces and tabs) of a trains file means.
enum class BlankLines {
  kSkip,   // nothing: it is skipped
  kEmpty,  // an empty train (the convention of PySpike's text files)
};

// Spike trains as text: one train per line, times separated by spaces, tabs
// or commas (one comma at most between two times). Lines whose first
// non-blank character is '#' are skipped, and blank lines as `blank` says;
// a line holding a lone "-" is an empty train. Train k (1-based, in line
// order) is named "k". Every time must be a finite number. A time may carry
// a mark, the unit that fired it, as TIME:UNIT ("0.25:3", "1.5:tetrode2"; a
// unit is any text without blanks, commas or colons): then every time of the
// file carries one, and the collection's marks hold them.
// With `nonFinite`, the tokens nan and inf (any case, inf with a sign) are
// read as such values instead of refused: a caller that leaves their items
// out asks for them.
ReadResult readTrains(std::string_view bytes, std::string_view fileName, BlankLines blank = BlankLines::kSkip,
                      bool nonFinite = false);

struct CsvOptions {
  std::string labelColumn = "label";
  std::vector<std::string> columns;  // the coordinate columns; empty: every other column
  std::string markColumn;            // the column of each point's mark (any text), or empty for none
  bool nonFinite = false;            // nan and inf cells read as such values, not refused
};

// Point patterns as CSV with a header line. The label column names each
// row's pattern (any text; patterns in order of first appearance); the
// coordinate columns hold finite numbers. Fields may be quoted ("a,b", with
// "" for a quote); spaces and tabs around unquoted fields are dropped; blank
// lines are skipped; every row has as many fields as the header. A mark
// column, when named, gives each point's mark (any text) and is not a
// coordinate.
ReadResult readPatterns(std::string_view bytes, std::string_view fileName, const CsvOptions& options);

// The longest line readInput takes, in bytes (64 MiB: a train of some three
// million times written with every digit).
inline constexpr std::size_t kMaxLineBytes = std::size_t{1} << 26;

// The whole content of a file, or of standard input for "-". Throws
// std::runtime_error with "NAME: reason" when it cannot be read, and
// InputError at the line that is longer than kMaxLineBytes. A FIFO is read
// until its writer closes it (it blocks while no writer has opened it).
std::string readInput(const std::string& path);

// Whether a number is written in hexadecimal (0x...). Numbers are decimal
// everywhere, in options as in files: hexadecimal is refused in both.
bool looksHexadecimal(std::string_view s);

// The name messages use for a path ("<stdin>" for "-").
std::string sourceName(const std::string& path);

}  // namespace pointproto::cli
