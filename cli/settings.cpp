#include "settings.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "format.h"
#include "readers.h"

namespace pointproto::cli {
namespace {

// The defaults are those of the library's Python wrapper.
const SettingInfo kSettings[] = {
    {"shift-cost", Shape::kOne, Rule::kCost, 1.0, "cost per unit of time difference of a matched pair of times"},
    {"insert-cost", Shape::kOne, Rule::kCost, 1.0,
     "cost of a point of the second item left unmatched (prototypes: of a collection point)"},
    {"delete-cost", Shape::kOne, Rule::kCost, 1.0,
     "cost of a point of the first item left unmatched (prototypes: of a prototype point)"},
    {"unmatched-cost", Shape::kOne, Rule::kCost, 1.0, "cost of every unmatched time of either train"},
    {"tolerance", Shape::kOne, Rule::kCost, 0.0,
     "margin a chain, an exchange or a new prototype point must win by"},
    {"search-depth", Shape::kOne, Rule::kCount, 0.0, "greatest number of re-assignments in a chain (0: none)"},
    {"greedy-only", Shape::kOne, Rule::kFlag, 1.0, "with search depth 0, 1 turns the exchange step off"},
    {"dim-weights", Shape::kPerDim, Rule::kCost, 1.0, "weight of each coordinate (one value, or one per coordinate)"},
    {"dim-kinds", Shape::kPerDim, Rule::kKind, 1.0,
     "kind of each coordinate: non-zero joins the Euclidean group, 0 is priced on its own"},
    {"power", Shape::kOne, Rule::kPositive, 1.0, "power of the point-pair cost"},
    {"pattern-weights", Shape::kPerPattern, Rule::kCost, 1.0,
     "weight of each pattern or train (one value, or one per pattern)"},
    {"cand-gap", Shape::kOne, Rule::kFinite, 0.0,
     "a time within this distance of an earlier candidate is not a candidate"},
    {"max-proto", Shape::kOne, Rule::kCount, std::nullopt,
     "most times the prototype may get (default: the longest train)"},
    {"max-pattern-size", Shape::kOne, Rule::kCount, std::nullopt,
     "most points the prototype may get (default: the largest pattern)"},
    {"dim-tolerance", Shape::kPerDim, Rule::kFinite, 0.0, "per coordinate: candidate values closer than this merge"},
    {"dim-max-values", Shape::kPerDim, Rule::kCount, 0.0, "per coordinate: most candidate values (0: no limit)"},
    {"lattice-sizes", Shape::kPerDim, Rule::kAtLeastOne, 3.0, "per coordinate: values in the search lattice"},
    {"spacing-frac", Shape::kPerDim, Rule::kFinite, 0.1,
     "per coordinate: least lattice spacing as a fraction of the box width"},
};

constexpr std::string_view kCommandLine = "<command line>";

bool whole(double v) { return std::isfinite(v) && std::floor(v) == v; }

// Why `v` breaks `rule`, or nothing.
std::optional<std::string> broken(Rule rule, double v) {
  constexpr double kIntMax = 2147483647.0;
  switch (rule) {
    case Rule::kCost:
      if (!std::isfinite(v)) return "must be a finite number";
      if (v < 0) return "must not be negative";
      return std::nullopt;
    case Rule::kPositive:
      if (!std::isfinite(v) || !(v > 0)) return "must be a finite number greater than 0";
      return std::nullopt;
    case Rule::kFinite:
      if (!std::isfinite(v)) return "must be a finite number";
      return std::nullopt;
    case Rule::kCount:
      if (!whole(v) || v < 0 || v > kIntMax) return "must be a whole number from 0 to 2147483647";
      return std::nullopt;
    case Rule::kAtLeastOne:
      if (!whole(v) || v < 1 || v > kIntMax) return "must be a whole number from 1 to 2147483647";
      return std::nullopt;
    case Rule::kFlag:
      if (v != 0 && v != 1) return "must be 0 or 1";
      return std::nullopt;
    case Rule::kKind:
      if (!whole(v) || v < -kIntMax - 1 || v > kIntMax) return "must be a whole number";
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

const CLI::Validator& decimalNumber() {
  static const CLI::Validator v(
      [](std::string& text) -> std::string {
        if (looksHexadecimal(text)) return "'" + text + "' is not a decimal number (hexadecimal is not read)";
        return "";
      },
      "", "decimal");
  return v;
}

const CLI::Validator& decimalWhole() {
  static const CLI::Validator v(
      [](std::string& text) -> std::string {
        const std::size_t sign = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
        if (sign == text.size() || text.find_first_not_of("0123456789", sign) != std::string::npos)
          return "'" + text + "' is not a whole decimal number";
        // Leading zeros would make the parser read the number as octal.
        std::size_t start = sign;
        while (start + 1 < text.size() && text[start] == '0') ++start;
        text = text.substr(0, sign) + text.substr(start);
        return "";
      },
      "", "decimal whole number");
  return v;
}

const SettingInfo& settingInfo(std::string_view name) {
  for (const SettingInfo& s : kSettings)
    if (s.name == name) return s;
  throw std::logic_error("unknown setting " + std::string(name));
}

bool isListSetting(std::string_view name) {
  for (const SettingInfo& s : kSettings)
    if (s.name == name) return s.shape != Shape::kOne;
  return false;
}

CommandLine::CommandLine(int argc, const char* const* argv) {
  std::size_t column = std::string_view("pointproto ").size() + 1;
  for (int i = 1; i < argc; ++i) {
    args_.emplace_back(argv[i]);
    columns_.push_back(column);
    column += args_.back().size() + 1;
  }
}

Location CommandLine::locate(std::string_view option) const {
  for (std::size_t i = args_.size(); i-- > 0;) {
    const std::string_view a = args_[i];
    if (a == option || (a.size() > option.size() && a.substr(0, option.size()) == option && a[option.size()] == '='))
      return {1, columns_[i]};
  }
  return {1, 1};
}

InputError CommandLine::error(std::string_view option, std::string message) const {
  return {std::string(kCommandLine), locate(option), std::string(option) + ": " + std::move(message)};
}

void Settings::addOptions(CLI::App& app, const std::vector<std::string_view>& names) {
  for (std::string_view name : names) {
    const SettingInfo& info = settingInfo(name);
    std::vector<double>& slot = values_[std::string(name)];
    std::string help(info.help);
    if (info.value) help += " [" + number(*info.value) + "]";
    CLI::Option* option = app.add_option("--" + std::string(name), slot, help);
    if (info.shape == Shape::kOne)
      option->expected(1)->allow_extra_args(false)->type_name("NUMBER");
    else
      option->delimiter(',')->allow_extra_args(false)->type_name("LIST");
    option->check(decimalNumber())->group("Settings");
    options_[std::string(name)] = option;
  }
}

bool Settings::given(std::string_view name) const {
  const auto at = options_.find(name);
  return at != options_.end() && at->second->count() > 0;
}

std::vector<std::string> Settings::givenNames() const {
  std::vector<std::string> out;
  for (const auto& [name, option] : options_)
    if (option->count() > 0) out.push_back(name);
  return out;
}

void Settings::check(const CommandLine& line) const {
  for (const auto& [name, values] : values_) {
    if (!given(name)) continue;
    const SettingInfo& info = settingInfo(name);
    const std::string option = "--" + name;
    if (info.shape == Shape::kOne && values.size() != 1)
      throw line.error(option, "takes one value, not " + std::to_string(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k)
      if (auto why = broken(info.rule, values[k])) {
        const std::string which = values.size() > 1 ? "value " + std::to_string(k + 1) + " (" : "";
        throw line.error(option, which + number(values[k]) + (values.size() > 1 ? ")" : "") + " " + *why);
      }
  }
}

double Settings::scalar(std::string_view name) const {
  const auto at = values_.find(name);
  if (at != values_.end() && given(name)) return at->second.front();
  return settingInfo(name).value.value();
}

double Settings::scalarOr(std::string_view name, double fromData) const {
  return given(name) ? values_.find(name)->second.front() : fromData;
}

std::vector<double> Settings::list(std::string_view name, std::size_t count, const CommandLine& line,
                                   std::string_view what) const {
  if (!given(name)) return std::vector<double>(count, settingInfo(name).value.value());
  const std::vector<double>& values = values_.find(name)->second;
  if (values.size() == 1) return std::vector<double>(count, values.front());
  if (values.size() != count)
    throw line.error("--" + std::string(name), "has " + std::to_string(values.size()) + " values, the input has " +
                                                   std::to_string(count) + " " + std::string(what) +
                                                   " (give one value, or one per " +
                                                   std::string(what.substr(0, what.size() - 1)) + ")");
  return values;
}

void refuseOthers(const Settings& settings, const std::vector<std::string_view>& names, std::string_view choice) {
  for (const std::string& name : settings.givenNames()) {
    bool listed = false;
    for (std::string_view n : names) listed = listed || n == name;
    if (listed) continue;
    std::string own;
    for (std::string_view n : names) own += (own.empty() ? "--" : ", --") + std::string(n);
    throw UsageError{"--" + name + " is not a setting of " + std::string(choice) + " (its settings: " + own + ")"};
  }
}

std::string settingsByChoice(const std::vector<std::string_view>& choices,
                             const std::vector<std::string_view>& (*settingsOf)(std::string_view)) {
  std::string out = "Settings of each choice:\n";
  for (std::string_view choice : choices) {
    std::string line = "  " + std::string(choice) + ":";
    for (std::string_view name : settingsOf(choice)) line += " --" + std::string(name);
    out += line + "\n";
  }
  return out;
}

std::vector<std::string_view> settingsOfAny(const std::vector<std::string_view>& choices,
                                            const std::vector<std::string_view>& (*settingsOf)(std::string_view)) {
  std::vector<std::string_view> all;
  for (std::string_view choice : choices)
    for (std::string_view name : settingsOf(choice))
      if (std::find(all.begin(), all.end(), name) == all.end()) all.push_back(name);
  return all;
}

std::vector<int> asInts(const std::vector<double>& values) {
  std::vector<int> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(static_cast<int>(v));
  return out;
}

}  // namespace pointproto::cli
