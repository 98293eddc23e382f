#include "command.h"

#include <CLI/CLI.hpp>

#include <stdexcept>

#include "format.h"
#include "pointproto.h"
#include "progress_bar.h"

namespace pointproto::cli {

void InputOptions::add(CLI::App& app) {
  app.add_option("--input", input, "format of the input: trains (text, one train per line) or csv (patterns)")
      ->check(CLI::IsMember({"trains", "csv"}))
      ->group("Input");
  app.add_option("--blank-lines", blankLines,
                 "trains: a blank line is skipped, or is an empty train (empty: PySpike's convention) [skip]")
      ->check(CLI::IsMember({"skip", "empty"}))
      ->group("Input");
  app.add_option("--label-column", labelColumn, "csv: the column that names each row's pattern [label]")
      ->group("Input");
  app.add_option("--columns", columns, "csv: the coordinate columns, in order [every other column]")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->type_name("NAMES")
      ->group("Input");
}

void OutputOptions::add(CLI::App& app, bool withProgress, std::vector<std::string> formats) {
  std::string names;
  for (std::size_t k = 0; k < formats.size(); ++k)
    names += (k == 0 ? "" : k + 1 == formats.size() ? " or " : ", ") + formats[k];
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

bool OutputOptions::showProgress() const { return !noProgress && (progress || ProgressBar::stderrIsTerminal()); }

Collection load(const std::string& path, const std::string& format, const InputOptions& options) {
  std::string bytes;
  try {
    bytes = readInput(path);
  } catch (const std::runtime_error& e) {
    throw InputError{"", {}, e.what()};  // reported without a line and column: the file itself is missing
  }
  const BlankLines blank = options.blankLines == "empty" ? BlankLines::kEmpty : BlankLines::kSkip;
  ReadResult r = format == "trains" ? readTrains(bytes, sourceName(path), blank)
                                    : readPatterns(bytes, sourceName(path), {options.labelColumn, options.columns});
  if (auto* e = std::get_if<InputError>(&r)) throw *e;
  return std::get<Collection>(std::move(r));
}

void requireTrains(const Collection& c, std::string_view what, bool ascending) {
  if (c.nDims != 1)
    throw InputError{c.source, {1, 1},
                     std::string(what) + " works on spike trains, one coordinate, and the input has " +
                         std::to_string(c.nDims) + " (choose one with --columns)"};
  if (ascending)
    if (const auto bad = firstDescendingTime(c)) {
      const auto [i, before] = *bad;
      const Location earlier = c.where[before];
      throw InputError{c.source, c.where[i],
                       std::string(what) + " needs ascending times: " + number(c.coords[i]) + " comes after " +
                           number(c.coords[before]) + " (line " + std::to_string(earlier.line) + ", column " +
                           std::to_string(earlier.column) + ")"};
    }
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
  return j;
}

std::string libraryVersion() { return POINTPROTO_VERSION; }

std::string usageLine(const std::string& subcommand) {
  if (subcommand == "distance") return "pointproto distance --metric vp|msu|stdist|optimal [OPTIONS] FILE";
  if (subcommand == "matrix")
    return "pointproto matrix --metric vp|msu|stdist|optimal [OPTIONS] FILE [--against FILE2]";
  if (subcommand == "prototype") return "pointproto prototype --method vp|msu|grid|marginal [OPTIONS] FILE";
  return "pointproto distance|matrix|prototype [OPTIONS] FILE";
}

}  // namespace pointproto::cli
