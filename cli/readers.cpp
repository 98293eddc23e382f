/*
 * Both parsers cut the bytes into lines, turn each time or cell into a double through parseNumber,
 * and append to vectors of a Collection that run in step: one label, one position and, with marks,
 * one mark per point, beside nDims coordinates. Labels count patterns from 1 and index names after
 * subtracting 1, while marks count from 0 and index markNames directly. A parser returns an
 * InputError at the first error and drops what it had gathered, whereas readInput throws. In the
 * CSV reader the header must be resolved to column indices before a row can be read.
 */
#include "readers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>

namespace pointproto::cli {
namespace {

// One line of the input: its text without the line break and its number.
struct Line {
  // A view into the bytes given to splitLines, not a copy, so those bytes must outlive the line.
  std::string_view text;
  std::size_t number = 0;
};

// Splits on '\n', dropping a '\r' before it; a last line without a break
// counts as a line.
std::vector<Line> splitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t start = 0, number = 1;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // Without a break the line runs to the end of the input, and start then becomes size + 1,
    // which ends the loop. "a\n" gives one line, "a\n\nb" gives three, and empty input gives none.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    lines.push_back({text, number++});
    start = end + 1;
  }
  return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool blankLine(std::string_view s) {
  for (char c : s)
    if (!isBlank(c)) return false;
  return true;
}

// Messages show at most the first 40 bytes of a field, followed by "...", so that a huge token
// does not flood the error.
std::string quoted(std::string_view s) {
  constexpr std::size_t kShown = 40;
  std::string out = "'";
  out += s.size() > kShown ? std::string(s.substr(0, kShown)) + "..." : std::string(s);
  return out + "'";
}

// Parses a whole field as a finite double, or says why it is not one. A
// leading '+' is allowed; so are values that underflow to zero or to a
// subnormal number.
std::variant<double, std::string> parseNumber(std::string_view s, bool nonFinite = false) {
  if (s.empty()) return std::string("empty field where a number belongs");
  std::string_view digits = s;
  // from_chars reads a leading '-' but no '+', so the plus is taken off here. Messages still quote
  // s, the field as written.
  if (digits.front() == '+') digits.remove_prefix(1);
  const std::string notNumber = quoted(s) + (looksHexadecimal(s) ? " is not a decimal number (hexadecimal is not read)"
                                                                 : " is not a number");
  // With the plus removed, "+-1" would otherwise be read as -1; a lone "+" leaves nothing to read.
  if (digits.empty() || (s.front() == '+' && (digits.front() == '-' || digits.front() == '+'))) return notNumber;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole field must be used up: from_chars stops at the 'a' of "1.5abc" and at the 'x' of
  // "0x10", so both are refused. looksHexadecimal only chooses the wording of the message.
  if (end != digits.data() + digits.size() || ec == std::errc::invalid_argument) return notNumber;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone then; strtod tells overflow from underflow.
    value = std::strtod(std::string(digits).c_str(), nullptr);
    if (std::isinf(value)) return quoted(s) + " is too large (infinite values are not allowed)";
    return value;
  }
  if (nonFinite && !std::isfinite(value)) return value;
  if (std::isnan(value)) return quoted(s) + ": NaN is not allowed";
  if (std::isinf(value)) return quoted(s) + ": infinite values are not allowed";
  return value;
}

InputError errorAt(std::string_view file, std::size_t line, std::size_t column, std::string message) {
  return {std::string(file), {line, column}, std::move(message)};
}

// One CSV field: its text (unquoted) and its 1-based column.
struct Field {
  std::string text;
  std::size_t column = 0;
};

// Splits one line into fields, or reports an unterminated quote or text
// after a closing quote.
std::variant<std::vector<Field>, InputError> splitCsv(const Line& line, std::string_view file) {
  // A line gives one field more than it has separating commas, so "a," yields "a" and an empty
  // field at column 3, and an empty line yields one empty field.
  std::vector<Field> fields;
  const std::string_view s = line.text;
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && isBlank(s[i])) ++i;
    Field field;
    field.column = i + 1;
    // A quote opens a quoted field only as its first non-blank character; in a"b it is ordinary
    // text.
    if (i < s.size() && s[i] == '"') {
      const std::size_t open = i++;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == '"') {
          // A doubled quote stands for one quote and does not close the field: "a""b" becomes a"b.
          // The pair must be tested before the closing quote, or the field would end in its
          // middle.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field.text += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field.text += s[i++];
      }
      // The line was cut at its break beforehand, so a quoted field cannot continue on the next
      // line. The error points at the opening quote.
      if (!closed) return errorAt(file, line.number, open + 1, "quoted field without its closing quote");
      while (i < s.size() && isBlank(s[i])) ++i;
      if (i < s.size() && s[i] != ',')
        return errorAt(file, line.number, i + 1, "text after the closing quote of a field");
    } else {
      const std::size_t begin = i;
      while (i < s.size() && s[i] != ',') ++i;
      std::size_t end = i;
      while (end > begin && isBlank(s[end - 1])) --end;
      field.text = std::string(s.substr(begin, end - begin));
    }
    fields.push_back(std::move(field));
    // The end is tested before stepping over the comma, so a comma that ends the line goes round
    // once more and adds the empty field after it.
    if (i >= s.size()) break;
    ++i;  // the comma
  }
  return fields;
}

std::string joinNames(const std::vector<Field>& header) {
  std::string out;
  // The separator depends on whether out is still empty, which works because readPatterns refuses
  // nameless columns before it calls this.
  for (const Field& f : header) out += (out.empty() ? "" : ", ") + f.text;
  return out;
}

}  // namespace

ReadResult readTrains(std::string_view bytes, std::string_view fileName, BlankLines blank, bool nonFinite) {
  Collection c;
  c.source = std::string(fileName);
  c.format = "trains";
  c.nDims = 1;
  c.coordinateNames = {"time"};
  const std::vector<Line> lines = splitLines(bytes);
  c.lines = lines.size();
  // Kept across lines, since the rule on units holds for the whole file and not for each train.
  bool unitsKnown = false;  // whether a time has been read, which says if times carry units
  std::map<std::string, std::int32_t> unitOf;
  for (const Line& line : lines) {
    const std::string_view s = line.text;
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '#') continue;
    // With kEmpty a blank line goes on and becomes an empty train at the test for one below.
    // Comment lines were skipped before this point and take no number.
    if (i == s.size() && blank == BlankLines::kSkip) continue;
    const auto label = static_cast<std::int32_t>(c.names.size() + 1);
    if (c.names.size() >= static_cast<std::size_t>(INT32_MAX))
      return errorAt(fileName, line.number, i + 1, "more trains than the library can number");
    // The name and position are stored before any time is read, so an empty train keeps its number
    // although no point carries its label. With trains "0.1", "-" and "0.3", the labels are 1 and
    // 3 and there are three names.
    c.names.push_back(std::to_string(label));
    c.patternWhere.push_back({line.number, i + 1});

    // Cutting blanks off the end means that a separator run which reaches end must contain a
    // comma; the error for a comma with no time after it relies on this.
    std::size_t end = s.size();
    while (end > i && isBlank(s[end - 1])) --end;
    if (i == end || s.substr(i, end - i) == "-") continue;  // an empty train

    // Times separated by blanks with at most one comma among them.
    bool first = true;
    while (i < end) {
      if (!first) {
        bool comma = false;
        // Takes a whole run of blanks with at most one comma, so "1 , 2" and "1,2" read alike,
        // while "1, ,2" fails at its second comma.
        while (i < end && (isBlank(s[i]) || s[i] == ',')) {
          if (s[i] == ',') {
            if (comma) return errorAt(fileName, line.number, i + 1, "two commas with no time between them");
            comma = true;
          }
          ++i;
        }
        // Since end follows the last non-blank character, i is already the 1-based column of the
        // comma: for "0.5," i is 4.
        if (i == end) return errorAt(fileName, line.number, i, "a comma with no time after it");
      } else if (s[i] == ',') {
        return errorAt(fileName, line.number, i + 1, "a comma with no time before it");
      }
      first = false;
      const std::size_t begin = i;
      while (i < end && !isBlank(s[i]) && s[i] != ',') ++i;
      // The token has at least one character, because separators were skipped and a comma in first
      // place was refused.
      std::string_view token = s.substr(begin, i - begin);
      // TIME:UNIT, or a time alone: the first time of the file says which.
      const std::size_t colon = token.find(':');
      const bool marked = colon != std::string_view::npos;
      if (!unitsKnown) {
        unitsKnown = true;
        // Set before the comparison below, which checks the first time of the file as well as the
        // later ones.
        if (marked) c.markSource = "time:unit";
      }
      if (marked != c.hasMarks())
        return errorAt(fileName, line.number, begin + 1,
                       marked ? quoted(token) +
                                    " carries a unit, and the first time of the file has none (either "
                                    "every time is TIME:UNIT or none is)"
                              : quoted(token) +
                                    " has no unit, and the first time of the file has one (write every "
                                    "time as TIME:UNIT)");
      if (marked) {
        const std::string_view unit = token.substr(colon + 1);
        // The unit begins one character after the colon and columns count from 1, hence the 2. For
        // "0.25:" at the start of a line colon is 4, so the error is at column 6.
        if (unit.empty()) return errorAt(fileName, line.number, begin + colon + 2, "a ':' with no unit after it");
        if (unit.find(':') != std::string_view::npos)
          return errorAt(fileName, line.number, begin + colon + 2 + unit.find(':'),
                         "two ':' in one time (write TIME:UNIT)");
        // Each new unit gets the next number from 0, matching its place in markNames: "1:a 2:b
        // 3:a" gives marks 0, 1, 0.
        auto [at, added] = unitOf.emplace(std::string(unit), static_cast<std::int32_t>(c.markNames.size()));
        if (added) c.markNames.emplace_back(unit);
        c.marks.push_back(at->second);
        // Only the part before the colon goes to parseNumber, so ":3" is reported as an empty
        // field.
        token = token.substr(0, colon);
      }
      auto parsed = parseNumber(token, nonFinite);
      if (auto* why = std::get_if<std::string>(&parsed)) {
        // A lone "-" was taken as an empty train earlier, so one found here stands beside other
        // text and gets a clearer message than "not a number".
        if (token == "-") *why = "'-' (an empty train) must stand alone on its line";
        return errorAt(fileName, line.number, begin + 1, *why);
      }
      c.coords.push_back(std::get<double>(parsed));
      c.labels.push_back(label);
      c.where.push_back({line.number, begin + 1});
    }
  }
  return c;
}

ReadResult readPatterns(std::string_view bytes, std::string_view fileName, const CsvOptions& options) {
  Collection c;
  c.source = std::string(fileName);
  c.format = "csv";
  const std::vector<Line> lines = splitLines(bytes);
  c.lines = lines.size();
  std::size_t next = 0;
  while (next < lines.size() && blankLine(lines[next].text)) ++next;
  if (next == lines.size()) return errorAt(fileName, 1, 1, "no header line: the file is empty");
  // Moves next past the header, so that the row loop below starts at the line after it.
  const Line& headerLine = lines[next++];
  auto split = splitCsv(headerLine, fileName);
  if (auto* e = std::get_if<InputError>(&split)) return *e;
  const std::vector<Field> header = std::get<std::vector<Field>>(std::move(split));

  // Maps each header name to its column. Empty and repeated names are refused while it is filled,
  // so every later lookup has one possible answer.
  std::map<std::string, std::size_t> position;
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k].text.empty())
      return errorAt(fileName, headerLine.number, header[k].column,
                     "column " + std::to_string(k + 1) + " of the header has no name");
    if (!position.emplace(header[k].text, k).second)
      return errorAt(fileName, headerLine.number, header[k].column,
                     "column name " + quoted(header[k].text) + " appears twice in the header");
  }
  const auto labelAt = position.find(options.labelColumn);
  if (labelAt == position.end())
    return errorAt(fileName, headerLine.number, 1,
                   "no label column " + quoted(options.labelColumn) + " in the header (columns: " + joinNames(header) +
                       "); name it with --label-column");
  const std::size_t labelIndex = labelAt->second;
  // One past the last column stands for no mark column: it equals no real index, so the
  // comparisons below need no special case, and the row loop reads marks only when markIndex is
  // smaller.
  std::size_t markIndex = header.size();  // none
  if (!options.markColumn.empty()) {
    const auto at = position.find(options.markColumn);
    if (at == position.end())
      return errorAt(fileName, headerLine.number, 1,
                     "no mark column " + quoted(options.markColumn) + " in the header (columns: " + joinNames(header) +
                         "), named by --mark-column");
    if (at->second == labelIndex)
      return errorAt(fileName, headerLine.number, header[at->second].column,
                     "column " + quoted(options.markColumn) + " is the label column and cannot be the mark column");
    markIndex = at->second;
    c.markSource = options.markColumn;
  }

  std::vector<std::size_t> coordinateIndex;
  if (options.columns.empty()) {
    for (std::size_t k = 0; k < header.size(); ++k)
      if (k != labelIndex && k != markIndex) coordinateIndex.push_back(k);
  } else {
    // Coordinates follow the order of options.columns, not of the header: with header "y,x,label"
    // and columns x, y the indices are 1, 0.
    for (const std::string& name : options.columns) {
      const auto at = position.find(name);
      if (at == position.end())
        return errorAt(fileName, headerLine.number, 1,
                       "no column " + quoted(name) + " in the header (columns: " + joinNames(header) +
                           "), named by --columns");
      if (at->second == labelIndex)
        return errorAt(fileName, headerLine.number, header[at->second].column,
                       "column " + quoted(name) + " is the label column and cannot be a coordinate");
      if (at->second == markIndex)
        return errorAt(fileName, headerLine.number, header[at->second].column,
                       "column " + quoted(name) + " is the mark column and cannot be a coordinate");
      coordinateIndex.push_back(at->second);
    }
  }
  // Besides refusing a collection without dimensions, this makes coordinateIndex.front() valid in
  // the row loop.
  if (coordinateIndex.empty())
    return errorAt(fileName, headerLine.number, 1, "the header names no coordinate column besides the label");
  c.nDims = coordinateIndex.size();
  for (std::size_t k : coordinateIndex) c.coordinateNames.push_back(header[k].text);

  std::map<std::string, std::int32_t> patternOf, markOf;
  for (; next < lines.size(); ++next) {
    const Line& line = lines[next];
    if (blankLine(line.text)) continue;
    auto row = splitCsv(line, fileName);
    if (auto* e = std::get_if<InputError>(&row)) return *e;
    const std::vector<Field> fields = std::get<std::vector<Field>>(std::move(row));
    // Once the counts agree, every column index taken from the header is valid in this row, and
    // fields are read below without further checks.
    if (fields.size() != header.size()) {
      // Points at the first surplus field, or just past the end of a short row: "1,2" under three
      // columns is reported at column 4.
      const std::size_t column = fields.size() > header.size() ? fields[header.size()].column : line.text.size() + 1;
      return errorAt(fileName, line.number, column,
                     "this row has " + std::to_string(fields.size()) + " fields, the header " +
                         std::to_string(header.size()));
    }
    const Field& labelField = fields[labelIndex];
    // Rows of one pattern need not be adjacent: labels b, a, b give numbers 1, 2, 1. An empty
    // label is a name like others.
    auto [at, added] = patternOf.emplace(labelField.text, static_cast<std::int32_t>(c.names.size() + 1));
    if (added) {
      if (c.names.size() >= static_cast<std::size_t>(INT32_MAX))
        return errorAt(fileName, line.number, labelField.column, "more patterns than the library can number");
      c.names.push_back(labelField.text);
      c.patternWhere.push_back({line.number, labelField.column});
    }
    for (std::size_t k : coordinateIndex) {
      auto parsed = parseNumber(fields[k].text, options.nonFinite);
      if (auto* why = std::get_if<std::string>(&parsed))
        return errorAt(fileName, line.number, fields[k].column, *why + " (column " + quoted(header[k].text) + ")");
      // The coordinates of a point lie side by side, so point p, counted from 0, starts at
      // coords[p * nDims].
      c.coords.push_back(std::get<double>(parsed));
    }
    if (markIndex < header.size()) {
      auto [mark, markAdded] = markOf.emplace(fields[markIndex].text, static_cast<std::int32_t>(c.markNames.size()));
      if (markAdded) c.markNames.push_back(fields[markIndex].text);
      c.marks.push_back(mark->second);
    }
    c.labels.push_back(at->second);
    // The position kept for a point is that of its first coordinate, in coordinateIndex order.
    c.where.push_back({line.number, fields[coordinateIndex.front()].column});
  }
  return c;
}

bool looksHexadecimal(std::string_view s) {
  // One sign is skipped, so "-0X1F" counts as hexadecimal; "0x" alone does too.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

std::string sourceName(const std::string& path) { return path == "-" ? std::string(kStdinName) : path; }

std::string readInput(const std::string& path) {
  // Binary mode keeps the bytes as they are in the file; splitLines deals with the '\r'.
  std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
  std::string bytes;
  char buffer[1 << 16];
  std::size_t n;
  // The length of the line being read and its number, to stop at the cap
  // before an endless line (/dev/zero) takes all the memory there is.
  std::size_t lineLength = 0, lineNumber = 1;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    for (const char* p = buffer; p < buffer + n;) {
      const void* found = std::memchr(p, '\n', static_cast<std::size_t>(buffer + n - p));
      const char* end = found ? static_cast<const char*>(found) : buffer + n;
      // Adds up across buffers: a line without a break in this buffer leaves the loop with its
      // length kept, and the next buffer adds to it. The break is not counted, but a '\r' before
      // it is.
      lineLength += static_cast<std::size_t>(end - p);
      if (lineLength > kMaxLineBytes) {
        // Standard input was not opened here and is left open, on this path as on the normal one.
        if (f != stdin) std::fclose(f);
        throw InputError{sourceName(path),
                         {lineNumber, 1},
                         "line " + std::to_string(lineNumber) + " is longer than " + std::to_string(kMaxLineBytes) +
                             " bytes, the longest line the command reads"};
      }
      if (!found) break;
      lineLength = 0;
      ++lineNumber;
      p = end + 1;
    }
    // Appended only after every line piece in the buffer has passed the cap.
    bytes.append(buffer, n);
  }
  // fread gives 0 both at the end and on an error, and ferror tells them apart. errno is saved
  // before fclose, which may change it.
  const bool failed = std::ferror(f) != 0;
  const int error = errno;
  if (f != stdin) std::fclose(f);
  if (failed) throw std::runtime_error(sourceName(path) + ": cannot read: " + std::strerror(error));
  return bytes;
}

}  // namespace pointproto::cli
