// Fuzz target of the command's file readers: any byte string, read as spike
// trains or as CSV point patterns, gives either a collection or an error at
// FILE:LINE:COLUMN inside the input. A collection holds only finite values
// and labels of its own patterns, and written out again (times with 17
// significant digits, every CSV field quoted) it reads back to the same bits.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_support.h"
#include "readers.h"

using namespace pointproto::fuzz;
namespace cli = pointproto::cli;

namespace {

constexpr std::string_view kFile = "input.csv";

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// The error lies inside the input: a line that exists, a column at most one
// past its end.
void checkError(const cli::InputError& e, std::string_view bytes) {
  FUZZ_CHECK(e.source == kFile && !e.message.empty());
  FUZZ_CHECK(e.message.find('\n') == std::string::npos);
  FUZZ_CHECK(e.where.line >= 1 && e.where.column >= 1);
  std::size_t start = 0;
  for (std::size_t line = 1; line < e.where.line; ++line) {
    const std::size_t end = bytes.find('\n', start);
    FUZZ_CHECK(end != std::string_view::npos);
    start = end + 1;
  }
  const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
  FUZZ_CHECK(e.where.column <= end - start + 1);
  const std::string prefix = std::string(kFile) + ":" + std::to_string(e.where.line) + ":" +
                             std::to_string(e.where.column) + ": ";
  FUZZ_CHECK(e.text().rfind(prefix, 0) == 0);
}

void checkCollection(const cli::Collection& c, bool trains) {
  FUZZ_CHECK(c.source == kFile && c.format == (trains ? "trains" : "csv"));
  FUZZ_CHECK(c.coordinateNames.size() == c.nDims && (!trains || c.nDims == 1));
  FUZZ_CHECK(c.coords.size() == c.nPoints() * c.nDims && c.where.size() == c.nPoints());
  FUZZ_CHECK(c.patternWhere.size() == c.nPatterns());
  for (double v : c.coords) FUZZ_CHECK(std::isfinite(v));
  for (std::int32_t l : c.labels) FUZZ_CHECK(l >= 1 && static_cast<std::size_t>(l) <= c.nPatterns());
}

bool sameCollection(const cli::Collection& a, const cli::Collection& b) {
  return a.nDims == b.nDims && a.coordinateNames == b.coordinateNames && a.names == b.names && a.labels == b.labels &&
         a.coords.size() == b.coords.size() && std::equal(a.coords.begin(), a.coords.end(), b.coords.begin(), sameBits);
}

// Empty trains as "-", or as blank lines (read back with BlankLines::kEmpty).
std::string writeTrains(const cli::Collection& c, bool blankEmpty = false) {
  std::vector<std::string> lines(c.nPatterns());
  for (std::size_t i = 0; i < c.nPoints(); ++i) {
    std::string& line = lines[static_cast<std::size_t>(c.labels[i] - 1)];
    if (!line.empty()) line += ' ';
    line += number(c.coords[i]);
  }
  std::string out;
  for (const std::string& line : lines) {
    out += line.empty() ? std::string(blankEmpty ? "" : "-") : line;
    out += '\n';
  }
  return out;
}

std::string writeCsv(const cli::Collection& c, const cli::CsvOptions& options) {
  std::string out = quote(options.labelColumn);
  for (const std::string& name : c.coordinateNames) {
    out += ',';
    out += quote(name);
  }
  out += '\n';
  for (std::size_t i = 0; i < c.nPoints(); ++i) {
    out += quote(c.names[static_cast<std::size_t>(c.labels[i] - 1)]);
    for (std::size_t d = 0; d < c.nDims; ++d) {
      out += ',';
      out += number(c.coords[i * c.nDims + d]);
    }
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool trains = mode & 1;
  cli::CsvOptions options;
  constexpr const char* labelNames[] = {"label", "label", "pattern", "", "x"};
  options.labelColumn = labelNames[(mode >> 1) % 5];
  constexpr const char* columnNames[] = {"x", "y", "label", "t"};
  for (int k = 0; k < (mode >> 4) % 3; ++k) options.columns.push_back(columnNames[(mode >> (5 + k)) % 4]);

  // Trains: bit 1 says what a blank line is.
  const cli::BlankLines blank = (mode >> 1) & 1 ? cli::BlankLines::kEmpty : cli::BlankLines::kSkip;
  const cli::ReadResult result = trains ? cli::readTrains(bytes, kFile, blank)
                                        : cli::readPatterns(bytes, kFile, options);
  if (const auto* e = std::get_if<cli::InputError>(&result)) {
    checkError(*e, bytes);
    return 0;
  }
  const auto& c = std::get<cli::Collection>(result);
  checkCollection(c, trains);
  if (!trains && c.nPatterns() == 0) return 0;  // a header alone: nothing to write back but the header
  const std::string again = trains ? writeTrains(c) : writeCsv(c, options);
  const cli::ReadResult back = trains ? cli::readTrains(again, kFile, blank) : cli::readPatterns(again, kFile, options);
  const auto* c2 = std::get_if<cli::Collection>(&back);
  if (!c2)
    std::fprintf(stderr, "written back:\n%s\n%s\n", again.c_str(), std::get<cli::InputError>(back).text().c_str());
  FUZZ_CHECK(c2 != nullptr && sameCollection(c, *c2));
  if (trains && blank == cli::BlankLines::kEmpty) {
    const cli::ReadResult blanks = cli::readTrains(writeTrains(c, true), kFile, blank);
    const auto* c3 = std::get_if<cli::Collection>(&blanks);
    FUZZ_CHECK(c3 != nullptr && sameCollection(c, *c3));
  }
  return 0;
}
