/*
 * Takes a command from its shared options to checked data and the common pieces of its output.
 * load() comes first, since requireTrains(), refuseMarks() and chosenPair() all examine the
 * Collection it returns. A request that does not fit is thrown as a UsageError or built by
 * CommandLine::error(), while a fault in the data is thrown as an InputError with its place in the
 * file. Lists of metrics in messages and usage lines are built from the registry, so they follow
 * its contents.
 */
#include "command.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "format.h"
#include "registry.h"
#include "pointproto.h"
#include "progress_bar.h"

namespace pointproto::cli {

// CLI11 keeps references to the members bound here and writes to them during parsing, so this
// object must stay at the same address until parsing is over.
void InputOptions::add(CLI::App& app, bool marks) {
  if (marks)
    app.add_option("--mark-column,--unit-column", markColumn,
                   "csv: the column of each point's mark (the unit of a spike, the type of a point), for the "
                   "metrics that read marks; implies --input csv")
        ->type_name("NAME")
        ->group("Input");
  app.add_option("--input", input, "format of the input: trains (text, one train per line) or csv (patterns)")
      ->check(CLI::IsMember({"trains", "csv"}))
      ->group("Input");
  app.add_option("--blank-lines", blankLines,
                 "trains: a blank line is skipped, or is an empty train (empty: PySpike's convention) [skip]")
      ->check(CLI::IsMember({"skip", "empty"}))
      ->group("Input");
  app.add_option("--label-column", labelColumn, "csv: the column that names each row's pattern [label]")
      ->group("Input");
  // Each --columns takes one comma-separated argument. Without allow_extra_args(false) a list
  // option would go on consuming arguments, and in "--columns x,y cells.csv" the file name would
  // become a third column.
  app.add_option("--columns", columns, "csv: the coordinate columns, in order [every other column]")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("NAMES")
      ->group("Input");
}

void OutputOptions::add(CLI::App& app, bool withProgress, std::vector<std::string> formats) {
  std::string names;
  // Joins the choices for the help text: text, csv, json becomes "text, csv or json", and a single
  // format stands alone.
  for (std::size_t k = 0; k < formats.size(); ++k)
    names += (k == 0 ? "" : k + 1 == formats.size() ? " or " : ", ") + formats[k];
  // The list must not be empty: its first entry becomes the default that stays in place when
  // --format is not given.
  format = formats.front();
  app.add_option("--format", format, names + " [" + formats.front() + "]")
      ->check(CLI::IsMember(formats))
      ->group("Output");
  app.add_option("-o,--output", path, "write to FILE (replaced only when the run succeeds) instead of standard output")
      ->type_name("FILE")
      ->group("Output");
  if (withProgress) {
    app.add_flag("--progress", progress, "show progress on standard error even when it is not a terminal")
        ->group("Output");
    app.add_flag("--no-progress", noProgress, "never show progress")->group("Output")->excludes("--progress");
  }
}

void ErrorsOption::add(CLI::App& app) {
  app.add_option("--errors", value,
                 "raise: refuse a nan or inf value; nan: an item holding one gets nan distances (its row and "
                 "column of a matrix), the others are computed [raise]")
      ->check(CLI::IsMember({"raise", "nan"}));
}

// One flag per pattern, zero unless a coordinate proves otherwise, so an empty train is not
// flagged. Labels start at 1 and the flags at 0, hence the shift.
std::vector<char> nonFiniteItems(const Collection& c) {
  std::vector<char> out(c.nPatterns(), 0);
  for (std::size_t i = 0; i < c.nPoints(); ++i)
    for (std::size_t k = 0; k < c.nDims; ++k)
      if (!std::isfinite(c.coords[i * c.nDims + k])) out[static_cast<std::size_t>(c.labels[i] - 1)] = 1;
  return out;
}

std::string nanItemsNote(const std::vector<std::pair<const Collection*, std::vector<char>>>& flagged) {
  std::string list, word = "item";
  std::size_t count = 0;
  for (const auto& [c, items] : flagged)
    for (std::size_t p = 0; p < items.size(); ++p) {
      if (!items[p]) continue;
      ++count;
      word = c->itemWord();
      const std::string number = std::to_string(p + 1);
      const Location at = p < c->patternWhere.size() ? c->patternWhere[p] : Location{};
      // The label is left out when it merely repeats the number: "train 2 (f.txt:2:1)", but
      // "pattern 2 'B' (f.csv:5:1)".
      list += (list.empty() ? "" : ", ") + word + " " + number +
              (c->names[p] == number ? "" : " '" + c->names[p] + "'") + " (" + c->source + ":" +
              std::to_string(at.line) + ":" + std::to_string(at.column) + ")";
    }
  if (!count) return {};
  return "nan distances for the " + word + (count == 1 ? "" : "s") + " holding a nan or inf value: " + list;
}

// --no-progress wins outright; --progress replaces the terminal test, so a bar can be shown even
// when standard error goes to a file.
bool OutputOptions::showProgress() const { return !noProgress && (progress || ProgressBar::stderrIsTerminal()); }

Collection load(const std::string& path, const std::string& format, const InputOptions& options) {
  // formatFor() picks csv by itself once a mark column is set, so a format obtained from it is
  // "trains" here only when --input trains was given explicitly.
  if (format == "trains" && !options.markColumn.empty())
    throw UsageError{
        "--mark-column names a CSV column, and --input trains reads text: there, write every time "
        "as TIME:UNIT"};
  std::string bytes;
  try {
    bytes = readInput(path);
  } catch (const std::runtime_error& e) {
    throw InputError{"", {}, e.what()};  // reported without a line and column: the file itself is missing
  }
  const BlankLines blank = options.blankLines == "empty" ? BlankLines::kEmpty : BlankLines::kSkip;
  ReadResult r = format == "trains"
                     ? readTrains(bytes, sourceName(path), blank, options.nonFinite)
                     : readPatterns(bytes, sourceName(path),
                                    {options.labelColumn, options.columns, options.markColumn, options.nonFinite});
  // The readers return either a collection or an error as a value. The error is turned into an
  // exception here, so callers receive a usable collection or nothing.
  if (auto* e = std::get_if<InputError>(&r)) throw *e;
  return std::get<Collection>(std::move(r));
}

// A CSV with several coordinate columns is what gets refused here. The fault belongs to no single
// point, so the error is placed at the start of the file.
void requireTrains(const Collection& c, std::string_view what) {
  if (c.nDims != 1)
    throw InputError{c.source,
                     {1, 1},
                     std::string(what) + " works on spike trains, one coordinate, and the input has " +
                         std::to_string(c.nDims) + " (choose one with --columns)"};
}

// Marks pass only when the metric reads them and takeNone is empty; a non-empty takeNone refuses
// them whatever the metric. A null metric is allowed only together with a non-empty takeNone,
// because the last message uses the metric's name.
void refuseMarks(const Collection& c, const Choice* metric, std::string_view takeNone) {
  if (!c.hasMarks() || (metric && metric->marks && takeNone.empty())) return;
  const std::string given = c.markSource == "time:unit" ? "the times of " + c.source + " carry units (TIME:UNIT)"
                                                        : "--mark-column " + c.markSource + " gives marks";
  std::string readers;
  for (const Choice& m : metrics())
    if (m.marks) readers += (readers.empty() ? "" : ", ") + m.name;
  if (!takeNone.empty())
    throw UsageError{given + ", and " + std::string(takeNone) +
                     " take no marks (pointproto distance reads them: "
                     "--metric " +
                     readers + ")"};
  // The verb follows the number of readers: a list without a comma holds one name and gets
  // "reads", a longer one "read".
  throw UsageError{given + ", and --metric " + metric->name + " reads no marks (" + readers + " read" +
                   (readers.find(',') == std::string::npos ? "s" : "") + " them)"};
}

namespace {

// A whole number without sign: an item's 1-based number.
std::optional<long long> itemNumber(std::string_view s) {
  // std::from_chars accepts a leading minus, so that is refused separately; otherwise "-1" would
  // come back from findItem() as its own code for a missing label. The whole text must be
  // consumed, so "3a" is not a number, and neither is one too large for long long. Such texts are
  // then looked up as labels.
  long long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || s.front() == '-' || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The item --pair names on one side of its comma: a whole number is the
// item's number (from 1, in order of appearance), any other text its label.
// -1: no such label; 0 or above the count: no such number.
long long findItem(const Collection& c, std::string_view s) {
  // A number is returned without a range check, which is left to chosenPair(). It also wins over a
  // label: with a pattern labelled 7, the text 7 still means the seventh item.
  if (const auto number = itemNumber(s)) return *number;
  for (std::size_t k = 0; k < c.names.size(); ++k)
    if (c.names[k] == s) return static_cast<long long>(k + 1);
  return -1;
}

// Lists at most ten labels, so that an error about a large file stays readable.
std::string someNames(const Collection& c) {
  constexpr std::size_t kShown = 10;
  std::string out;
  for (std::size_t k = 0; k < c.names.size() && k < kShown; ++k) out += (k ? ", " : "") + c.names[k];
  return c.names.size() > kShown ? out + ", ..." : out;
}

}  // namespace

std::pair<std::size_t, std::size_t> chosenPair(const Collection& c, const std::string& pair, const CommandLine& line) {
  if (!pair.empty() && pair.find(',') == std::string::npos)
    throw UsageError{"--pair takes two numbers separated by a comma, as in --pair 1,3 (or two labels: --pair A,C)"};
  const auto count = static_cast<long long>(c.nPatterns());
  long long first = 1, second = 2;
  if (!pair.empty()) {
    // The first comma that splits the text into two items that exist (a
    // label may hold a comma); else the first one, for the message.
    std::size_t at = pair.find(',');
    // With labels "a,b" and "c", the text "a,b,c" is first tried as "a" and "b,c", which do not
    // exist, then as "a,b" and "c", which do.
    for (std::size_t k = at; k != std::string::npos; k = pair.find(',', k + 1)) {
      const long long i = findItem(c, std::string_view(pair).substr(0, k));
      const long long j = findItem(c, std::string_view(pair).substr(k + 1));
      if (i >= 1 && i <= count && j >= 1 && j <= count) {
        at = k;
        break;
      }
    }
    first = findItem(c, std::string_view(pair).substr(0, at));
    second = findItem(c, std::string_view(pair).substr(at + 1));
    for (std::string_view side : {std::string_view(pair).substr(0, at), std::string_view(pair).substr(at + 1)})
      if (findItem(c, side) < 0)
        throw line.error("--pair", "no " + std::string(c.itemWord()) + " is labelled '" + std::string(side) + "' in " +
                                       c.source + " (labels: " + someNames(c) + ")");
  }
  // Reached with unknown labels already refused, so what fails here is a number out of range.
  // Without --pair the cause is a file with fewer than two items, reported on the line after its
  // last one; with --pair it is the option's fault. Both sides may name the same item.
  for (long long k : {first, second})
    if (k < 1 || k > count) {
      const std::string word = c.itemWord();
      const std::string holds = c.source + " holds " + std::to_string(count) + " " + word + (count == 1 ? "" : "s");
      if (pair.empty())
        throw InputError{c.source, {c.lines + 1, 1}, "a distance needs two " + word + "s, and " + holds};
      throw line.error("--pair", "there is no " + word + " " + std::to_string(k) + ": " + holds);
    }
  return {static_cast<std::size_t>(first - 1), static_cast<std::size_t>(second - 1)};
}

nlohmann::ordered_json jsonHeader(std::string_view command, const std::string& version) {
  nlohmann::ordered_json j;
  j["command"] = command;
  j["library_version"] = version;
  return j;
}

nlohmann::ordered_json jsonInput(const Collection& c) {
  nlohmann::ordered_json j;
  j["file"] = c.source;
  j["format"] = c.format;
  j["coordinates"] = c.coordinateNames;
  j["items"] = c.nPatterns();
  j["points"] = c.nPoints();
  if (c.hasMarks()) j["marks"] = {{"from", c.markSource}, {"names", c.markNames}};
  return j;
}

// nlohmann::json would write a value that is not finite as null, so such a value goes out as the
// text number() gives.
nlohmann::ordered_json jsonNumber(double x) {
  if (!std::isfinite(x)) return number(x);
  return x;
}

std::string libraryVersion() { return POINTPROTO_VERSION; }

// An empty or unknown subcommand name falls through to the general line at the end.
std::string usageLine(const std::string& subcommand) {
  auto names = [](const std::vector<Choice>& choices) {
    std::string out;
    for (const Choice& c : choices) out += (out.empty() ? "" : "|") + c.name;
    return out;
  };
  if (subcommand == "distance") return "pointproto distance --metric " + names(metrics()) + " [OPTIONS] FILE";
  if (subcommand == "matrix")
    return "pointproto matrix --metric " + names(matrixMetrics()) + " [OPTIONS] FILE [--against FILE2]";
  if (subcommand == "prototype") return "pointproto prototype --method " + names(builders()) + " [OPTIONS] FILE";
  if (subcommand == "profile") return "pointproto profile [OPTIONS] FILE [--pair I,J]";
  return "pointproto distance|matrix|prototype|profile [OPTIONS] FILE";
}

}  // namespace pointproto::cli
