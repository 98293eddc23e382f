// The settings of the library's metrics and builders as command-line
// options, one kebab-case option per row of the library's table of
// settings, with the table's defaults and help; and the library's refusals
// turned into the command's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "input_error.h"
#include "registry.h"

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

namespace pointproto::cli {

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
  // Adds an option for each setting to `app`.
  void addOptions(CLI::App& app, const std::vector<std::int32_t>& ids);

  bool given(std::int32_t id) const;
  std::vector<std::int32_t> givenIds() const;

  // The given settings among `ids`, as the library takes them (pointing into
  // this object); the others take the table's defaults there.
  std::vector<pointproto_setting_value> forCall(const std::vector<std::int32_t>& ids) const;

  // The list-shaped setting among `ids` that is given (each of its values
  // gives a result of its own), or -1.
  std::int32_t givenList(const std::vector<std::int32_t>& ids) const;
  // The values given for a setting (empty when not given).
  const std::vector<double>& values(std::int32_t id) const;

  // The value used, `count` entries for a per-coordinate or per-pattern
  // setting (one given value repeated), one for a scalar; a default taken
  // from the input is `fromInput`.
  std::vector<double> used(std::int32_t id, std::size_t count, double fromInput = 0) const;

  // Keeps entries `kept` of a setting given one value per item (the items
  // left in a call); a single value stays as it is.
  void keepEntries(std::int32_t id, const std::vector<std::size_t>& kept);

  // The settings used, by option name, for the JSON outputs: `count(shape)`
  // gives the entries of a list setting, `fromInput(id)` a default the
  // library takes from the input.
  nlohmann::ordered_json json(const std::vector<std::int32_t>& ids, std::size_t nDims, std::size_t nPatterns,
                              const std::function<double(std::int32_t)>& fromInput = {}) const;

 private:
  std::map<std::int32_t, std::vector<double>> values_;
  std::map<std::int32_t, const CLI::Option*> options_;
};

// Refuses (as a usage error) every given setting that `choice` does not
// read: a setting of another metric or method.
void refuseOthers(const Settings& settings, const Choice& choice, std::string_view what);

// For the help: the settings each metric or method takes, one line each.
std::string settingsByChoice(const std::vector<Choice>& choices);

// Where a refused item or point lies in the input files, for messages;
// nothing when the refusal names no place in them.
using Locate = std::function<std::optional<InputError>(const pointproto_refusal&)>;

// What a refusal's message needs to know of the call.
struct RefusalContext {
  const CommandLine& line;
  std::size_t nDims = 1;
  std::size_t nPatterns = 0;
  std::string patternWord = "patterns";  // the entries of a per-pattern setting
  Locate locate;
  std::string source;                  // the input file, for refusals of the whole input
  const Settings* settings = nullptr;  // the values given, for the limits a message quotes
};

// Throws what the command reports for a status of the library: the refused
// setting at its place on the command line, a refused item at its place in
// its file (InputError), std::bad_alloc for memory, RunError otherwise.
[[noreturn]] void reportRefusal(std::int32_t status, const pointproto_refusal& refusal, const RefusalContext& context);

// Checks of a numeric option's text, before CLI11 converts it: numbers are
// decimal, as in the input files (hexadecimal is refused, and a whole
// number with leading zeros is not read as octal).
const CLI::Validator& decimalNumber();
const CLI::Validator& decimalWhole();

}  // namespace pointproto::cli
