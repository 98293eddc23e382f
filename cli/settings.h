// The settings of the library's routines as command-line options: one
// kebab-case option per cost and setting, with the library's defaults (those
// of its Python wrapper), checked before any work starts.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input_error.h"

namespace CLI {
class App;
class Option;
class Validator;
}

namespace pointproto::cli {

// What values a setting accepts.
enum class Rule {
  kCost,        // finite and not negative
  kPositive,    // finite and greater than 0
  kFinite,      // finite
  kCount,       // whole number, 0 or more
  kAtLeastOne,  // whole number, 1 or more
  kFlag,        // 0 or 1
  kKind,        // whole number (0: a coordinate of its own; otherwise the Euclidean group)
};

// How many values a setting takes.
enum class Shape {
  kOne,         // a single value
  kPerDim,      // one value for every coordinate, or one per coordinate
  kPerPattern,  // one value for every pattern, or one per pattern
};

struct SettingInfo {
  std::string_view name;       // kebab case, without the dashes
  Shape shape;
  Rule rule;
  std::optional<double> value;  // the default; none: taken from the data
  std::string_view help;
};

// Every setting of every routine the command calls.
const SettingInfo& settingInfo(std::string_view name);
// Whether `name` is a setting with one value per coordinate or per pattern.
bool isListSetting(std::string_view name);

// The arguments of the command line, to point at the one that holds a bad
// value: messages read "<command line>:1:COLUMN: ...", the column counted in
// "pointproto ARG1 ARG2 ...".
class CommandLine {
 public:
  CommandLine(int argc, const char* const* argv);
  // Where --name (or --name=VALUE, or a short -x) stands; column 1 when absent.
  Location locate(std::string_view option) const;
  InputError error(std::string_view option, std::string message) const;

 private:
  std::vector<std::string> args_;
  std::vector<std::size_t> columns_;
};

// The values given for the settings of one subcommand, as CLI11 parsed them.
class Settings {
 public:
  // Adds an option for each named setting to `app`.
  void addOptions(CLI::App& app, const std::vector<std::string_view>& names);

  // Whether the option was given on the command line.
  bool given(std::string_view name) const;
  // The names of the given settings.
  std::vector<std::string> givenNames() const;

  // Checks every given value against its rule and its count of one value
  // (for kOne); throws InputError (the command line's) on the first bad one.
  void check(const CommandLine& line) const;

  double scalar(std::string_view name) const;
  // The value of a kOne setting taken from the data when not given.
  double scalarOr(std::string_view name, double fromData) const;
  // A kPerDim or kPerPattern setting with `count` entries: a single value is
  // repeated. Throws InputError when the number of values is neither 1 nor
  // `count`; `what` names the count ("coordinates", "patterns").
  std::vector<double> list(std::string_view name, std::size_t count, const CommandLine& line,
                           std::string_view what) const;

 private:
  std::map<std::string, std::vector<double>, std::less<>> values_;
  std::map<std::string, const CLI::Option*, std::less<>> options_;
};

// Refuses (as a usage error) every given setting that `names` does not
// list: a setting of another metric or method.
void refuseOthers(const Settings& settings, const std::vector<std::string_view>& names,
                  std::string_view choice);

// For the help: the settings each metric or method takes, one line each.
std::string settingsByChoice(const std::vector<std::string_view>& choices,
                             const std::vector<std::string_view>& (*settingsOf)(std::string_view));

// Every setting of any of the choices, each once, in order of first use:
// the options a subcommand offers before its choice is known.
std::vector<std::string_view> settingsOfAny(const std::vector<std::string_view>& choices,
                                            const std::vector<std::string_view>& (*settingsOf)(std::string_view));

std::vector<int> asInts(const std::vector<double>& values);

// Checks of a numeric option's text, before CLI11 converts it: numbers are
// decimal, as in the input files (hexadecimal is refused, and a whole
// number with leading zeros is not read as octal).
const CLI::Validator& decimalNumber();
const CLI::Validator& decimalWhole();

}  // namespace pointproto::cli
