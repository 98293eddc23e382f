/*
 * Registers the settings of the library's table as CLI11 options, holds what the user gave for
 * them, and turns a refusal into a message that points at the command line. addOptions ties each
 * option to a slot in values_ and keeps the option itself in options_; parsing fills the slots, so
 * the queries carry meaning only after the parse. forCall hands the given values to the library,
 * while used and json add the defaults to show what a run works with. If the library refuses,
 * reportRefusal combines the setting's table row, the argument columns kept by CommandLine and the
 * facts of the call, and ends in a throw on every path.
 */
#include "settings.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "format.h"
#include "readers.h"

namespace pointproto::cli {
namespace {

constexpr std::string_view kCommandLine = "<command line>";
constexpr const char* kOverflow =
    "with these coordinates, costs and weights the sums overflow a double (or take the form 0 x infinity); "
    "scale them down";

// A whole number in full ("1000000", not "1e+06"); `clamp` keeps it in the
// range of a 32-bit int.
std::string whole(double v, bool clamp = false) {
  // The limits are compared before the test for finite values, so an infinite bound is clamped
  // too: an open upper end reads as 2147483647. NaN fails both comparisons and goes on to
  // number().
  if (clamp && v >= 2147483647.0) return "2147483647";
  if (clamp && v <= -2147483648.0) return "-2147483648";
  // Below 1e18 the text needs at most 18 digits, a sign and the terminator, which fits the 32
  // bytes of the buffer. Larger values would need more room, up to hundreds of digits, so they go
  // to number().
  if (!std::isfinite(v) || std::fabs(v) >= 1e18) return number(v);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", v);
  return buffer;
}

// What a value of the setting must be, from its row of the table.
std::string rule(const pointproto_setting_info& s) {
  if (s.type == POINTPROTO_TYPE_BOOL) return "must be 0 or 1";
  if (s.type == POINTPROTO_TYPE_INT) {
    // An excluded bound moves to the next whole number inside the range: above 0, excluded, and up
    // to 10, included, becomes "from 1 to 10".
    const double low = s.lowInclusive ? s.low : s.low + 1, high = s.highInclusive ? s.high : s.high - 1;
    // Bounds as wide as a 32-bit int tell the user nothing, so only wholeness is asked for.
    if (low <= -2147483648.0 && high >= 2147483647.0) return "must be a whole number";
    return "must be a whole number from " + whole(low, true) + " to " + whole(high, true);
  }
  const bool noHigh = std::isinf(s.high);
  // A zero bound with an open top has its own plain wording. Other ranges are put together below
  // from the lower bound and, when it is finite, the upper one.
  if (s.low == 0 && noHigh) return s.lowInclusive ? "must not be negative" : "must be greater than 0";
  std::string out = "must be ";
  out += s.lowInclusive ? "at least " : "greater than ";
  out += number(s.low);
  if (!noHigh) out += std::string(s.highInclusive ? " and at most " : " and less than ") + number(s.high);
  return out;
}

// The text starts with a space because it is appended straight to the help. A default that depends
// on the input has no fixed number to show and gives an empty text.
std::string defaultText(const pointproto_setting_info& s) {
  if (s.defaultFromInput) return "";
  const double v = s.defaultValue;
  // A whole default such as 1000000 is written in full digits, while 0.5 goes through number().
  return " [" + (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e15 ? whole(v, true) : number(v)) + "]";
}

// Gives the plural. The length message in reportRefusal cuts off the last letter to form the
// singular, so a patternWord has to form its plural with a single final "s".
std::string countWord(std::int32_t shape, const RefusalContext& c) {
  return shape == POINTPROTO_SHAPE_PER_PATTERN ? c.patternWord : "coordinates";
}

}  // namespace

// One validator is built on first use and shared by the options that ask for it. An empty result
// means the text is accepted; other malformed text is left for CLI11's conversion to reject.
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
        // The number of leading sign characters, 0 or 1, which is also where the digits begin.
        const std::size_t sign = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
        // The first test catches an empty text and a lone "+" or "-". The search for a non-digit
        // would start at the end of these, find nothing and accept them.
        if (sign == text.size() || text.find_first_not_of("0123456789", sign) != std::string::npos)
          return "'" + text + "' is not a whole decimal number";
        // Leading zeros would make the parser read the number as octal.
        std::size_t start = sign;
        while (start + 1 < text.size() && text[start] == '0') ++start;
        // The text is changed in place, and CLI11 converts the changed text. "-007" becomes "-7";
        // "000" becomes "0", because the loop stops before the last digit.
        text = text.substr(0, sign) + text.substr(start);
        return "";
      },
      "", "decimal whole number");
  return v;
}

CommandLine::CommandLine(int argc, const char* const* argv) {
  // Columns count from 1 and the program name with its space takes 11 characters, so the first
  // argument stands in column 12.
  std::size_t column = std::string_view("pointproto ").size() + 1;
  for (int i = 1; i < argc; ++i) {
    args_.emplace_back(argv[i]);
    columns_.push_back(column);
    // One is added for the space between arguments: after an argument of 8 characters in column
    // 12, the next starts in column 21. Quotes removed by the shell are not counted.
    column += args_.back().size() + 1;
  }
}

Location CommandLine::locate(std::string_view option) const {
  // Searching from the end finds the last occurrence when an option is repeated.
  for (std::size_t i = args_.size(); i-- > 0;) {
    const std::string_view a = args_[i];
    // The character after the name must be "=", otherwise a search for --cost would also stop at
    // --costs=2.
    if (a == option || (a.size() > option.size() && a.substr(0, option.size()) == option && a[option.size()] == '='))
      return {1, columns_[i]};
  }
  // No real argument can stand in column 1, so callers such as reportRefusal use it to tell that
  // an option was not typed.
  return {1, 1};
}

InputError CommandLine::error(std::string_view option, std::string message) const {
  return {std::string(kCommandLine), locate(option), std::string(option) + ": " + std::move(message)};
}

void Settings::addOptions(CLI::App& app, const std::vector<std::int32_t>& ids) {
  for (std::int32_t id : ids) {
    const SettingRow& row = settingRow(id);
    const pointproto_setting_info& info = row.info;
    // CLI11 keeps a reference to this slot. Elements of a std::map stay where they are as others
    // are added, so the reference holds, provided this object outlives the parse. The slot exists
    // even if the option is not typed, which is why the queries ask given() and don't rely on
    // finding the id.
    std::vector<double>& slot = values_[id];
    std::string help = info.help;
    if (info.shape == POINTPROTO_SHAPE_PER_COORDINATE) help += " (one value, or one per coordinate)";
    if (info.shape == POINTPROTO_SHAPE_PER_PATTERN) help += " (one value, or one per pattern)";
    if (info.shape == POINTPROTO_SHAPE_LIST) help += " (a list: one result per value)";
    help += defaultText(info);
    CLI::Option* option = app.add_option("--" + row.option, slot, help);
    // A scalar takes exactly one value, though it shares the vector type of the other shapes. The
    // others split one argument at commas, "1,2,3" giving three entries, and extra arguments are
    // turned off so that a following word is not swallowed as another value.
    if (info.shape == POINTPROTO_SHAPE_SCALAR) option->expected(1)->allow_extra_args(false)->type_name("NUMBER");
    else option->delimiter(',')->allow_extra_args(false)->type_name("LIST");
    option->check(decimalNumber())->group("Settings");
    options_[id] = option;
  }
}

bool Settings::given(std::int32_t id) const {
  // An id that was not added to this subcommand counts as not given and is no error.
  const auto at = options_.find(id);
  return at != options_.end() && at->second->count() > 0;
}

std::vector<std::int32_t> Settings::givenIds() const {
  std::vector<std::int32_t> out;
  // The map is walked in ascending id order, which decides the setting refuseOthers names first.
  for (const auto& [id, option] : options_)
    if (option->count() > 0) out.push_back(id);
  return out;
}

std::vector<pointproto_setting_value> Settings::forCall(const std::vector<std::int32_t>& ids) const {
  std::vector<pointproto_setting_value> out;
  for (std::int32_t id : ids)
    if (given(id)) {
      const std::vector<double>& v = values_.at(id);
      // The entry points at the stored vector without copying it. It goes stale when this object
      // is destroyed or keepEntries replaces that vector, so entries have to be dropped before
      // this call.
      out.push_back({id, static_cast<std::int64_t>(v.size()), v.data()});
    }
  return out;
}

std::int32_t Settings::givenList(const std::vector<std::int32_t>& ids) const {
  // If several list settings are given, the first in the order of `ids` is returned.
  for (std::int32_t id : ids)
    if (given(id) && settingRow(id).info.shape == POINTPROTO_SHAPE_LIST) return id;
  return -1;
}

const std::vector<double>& Settings::values(std::int32_t id) const {
  // A static empty vector lets the function return a reference even when there is nothing to refer
  // to.
  static const std::vector<double> none;
  const auto at = values_.find(id);
  return at == values_.end() || !given(id) ? none : at->second;
}

std::vector<double> Settings::used(std::int32_t id, std::size_t count, double fromInput) const {
  const pointproto_setting_info& info = settingRow(id).info;
  // A list has no count to be stretched to, so its values come back as given, and empty when it
  // was not given.
  if (info.shape == POINTPROTO_SHAPE_LIST) return values(id);
  const std::size_t n = info.shape == POINTPROTO_SHAPE_SCALAR ? 1 : count;
  if (!given(id)) return std::vector<double>(n, info.defaultFromInput ? fromInput : info.defaultValue);
  const std::vector<double>& v = values_.at(id);
  // One value applies to each entry: 0.5 with a count of 3 gives 0.5, 0.5, 0.5. Several values are
  // returned as they stand, whatever `count` says.
  if (v.size() == 1) return std::vector<double>(n, v.front());
  return v;
}

void Settings::keepEntries(std::int32_t id, const std::vector<std::size_t>& kept) {
  const auto at = values_.find(id);
  if (at == values_.end() || at->second.size() == 1) return;
  std::vector<double> v;
  v.reserve(kept.size());
  // The result follows the order of `kept`: entries 5, 6, 7 with kept 0 and 2 become 5, 7. An
  // index past the stored entries throws std::out_of_range.
  for (std::size_t k : kept) v.push_back(at->second.at(k));
  at->second = std::move(v);
}

nlohmann::ordered_json Settings::json(const std::vector<std::int32_t>& ids, std::size_t nDims, std::size_t nPatterns,
                                      const std::function<double(std::int32_t)>& fromInput) const {
  nlohmann::ordered_json j;
  const std::int32_t list = givenList(ids);
  // The scalar setting that the given list takes the place of. It is left out below, so the output
  // does not also show a single value that was not used.
  const std::int32_t replaced = list >= 0 ? singularOf(list) : -1;
  for (std::int32_t id : ids) {
    const SettingRow& row = settingRow(id);
    const pointproto_setting_info& info = row.info;
    // A list setting is used only when given, and then stands for its
    // scalar setting.
    if ((info.shape == POINTPROTO_SHAPE_LIST && id != list) || id == replaced) continue;
    const std::size_t count = info.shape == POINTPROTO_SHAPE_PER_PATTERN ? nPatterns : nDims;
    // Calling an empty std::function would throw, so `fromInput` is tested first, and it is asked
    // only for settings whose default comes from the input.
    const std::vector<double> v = used(id, count, info.defaultFromInput && fromInput ? fromInput(id) : 0.0);
    auto value = [&](double x) -> nlohmann::ordered_json {
      if (!std::isfinite(x)) return number(x);  // JSON has no infinity: "inf"
      if (info.type == POINTPROTO_TYPE_DOUBLE) return x;
      // Whole and boolean settings are stored as doubles but written as JSON integers, 3 and not
      // 3.0.
      return static_cast<long long>(x);
    };
    if (info.shape == POINTPROTO_SHAPE_SCALAR) {
      j[row.option] = value(v.front());
    } else {
      nlohmann::ordered_json list = nlohmann::ordered_json::array();
      for (double x : v) list.push_back(value(x));
      j[row.option] = list;
    }
  }
  return j;
}

void refuseOthers(const Settings& settings, const Choice& choice, std::string_view what) {
  // Throws at the first stray setting and lists those the choice does take; returns quietly when
  // all the given ones belong.
  for (std::int32_t id : settings.givenIds()) {
    if (std::find(choice.settings.begin(), choice.settings.end(), id) != choice.settings.end()) continue;
    std::string own;
    for (std::int32_t n : choice.settings) own += (own.empty() ? "--" : ", --") + settingRow(n).option;
    throw UsageError{"--" + settingRow(id).option + " is not a setting of " + std::string(what) +
                     " (its settings: " + own + ")"};
  }
}

std::string settingsByChoice(const std::vector<Choice>& choices) {
  std::string out = "Settings of each choice:\n";
  for (const Choice& choice : choices) {
    std::string line = "  " + choice.name + ":";
    for (std::int32_t id : choice.settings) line += " --" + settingRow(id).option;
    out += line + "\n";
  }
  return out;
}

void reportRefusal(std::int32_t status, const pointproto_refusal& r, const RefusalContext& c) {
  // The tests run from the specific to the general: memory, then a setting at its column, then an
  // item in its file, and last a plain run error.
  if (status == POINTPROTO_OUT_OF_MEMORY || status == POINTPROTO_TOO_LARGE) throw std::bad_alloc();
  if (status == POINTPROTO_INVALID_ARGUMENT && r.setting >= 0) {
    const SettingRow& row = settingRow(r.setting);
    const std::string option = "--" + row.option;
    const std::int32_t shape = row.info.shape;
    // Entries count from 0 in the refusal and from 1 in the message, so entry 2 is reported as
    // "value 3".
    const bool many = shape != POINTPROTO_SHAPE_SCALAR && r.entry >= 0 && r.setting >= 0;
    const std::string value = many ? "value " + std::to_string(r.entry + 1) + " (" + number(r.value) + ")"
                                   : number(r.value);
    switch (r.reason) {
      case POINTPROTO_REASON_NOT_FINITE: throw c.line.error(option, value + " must be a finite number");
      case POINTPROTO_REASON_BELOW_RANGE:
      case POINTPROTO_REASON_ABOVE_RANGE:
      case POINTPROTO_REASON_NOT_WHOLE: throw c.line.error(option, value + " " + rule(row.info));
      // Here the refusal's value is the number of values given, for example "has 3 values, the
      // input has 2 coordinates (give one value, or one per coordinate)".
      case POINTPROTO_REASON_LENGTH: {
        if (shape == POINTPROTO_SHAPE_SCALAR) throw c.line.error(option, "takes one value, not " + number(r.value));
        const std::string word = countWord(shape, c);
        const std::size_t count = shape == POINTPROTO_SHAPE_PER_PATTERN ? c.nPatterns : c.nDims;
        throw c.line.error(option, "has " + number(r.value) + " values, the input has " + std::to_string(count) + " " +
                                       word + " (give one value, or one per " + word.substr(0, word.size() - 1) + ")");
      }
      case POINTPROTO_REASON_SETTING_TWICE: {
        // A list setting and its scalar counterpart exclude each other. A negative result means
        // there is no such counterpart, so the option itself was repeated.
        const std::int32_t single = singularOf(r.setting);
        if (single >= 0)
          throw UsageError{option + " gives several values of --" + settingRow(single).option +
                           ": give one of the two options"};
        throw UsageError{option + " is given twice"};
      }
      case POINTPROTO_REASON_OVERFLOW:
        // A default setting is not to blame: the coordinates of the file are.
        if (c.line.locate(option).column == 1 && !c.source.empty())
          throw InputError{c.source, {1, 1}, std::string(kOverflow)};
        throw c.line.error(option,
                           "with these costs, weights and coordinates the sums overflow a double (or "
                           "take the form 0 x infinity); scale them down");
      case POINTPROTO_REASON_GRID_TOO_LARGE:
      case POINTPROTO_REASON_LATTICE_TOO_LARGE: {
        const bool grid = r.reason == POINTPROTO_REASON_GRID_TOO_LARGE;
        const SettingRow& limit = settingRow(grid ? POINTPROTO_SETTING_MAX_CANDIDATES : POINTPROTO_SETTING_MAX_LATTICE);
        // The limit is quoted only when the context carries the settings; used() supplies its
        // default if the user gave none.
        const std::string most = c.settings ? " (" + whole(c.settings->used(limit.info.id, 1).front()) + ")" : "";
        Location at = c.line.locate(option);
        // If the refused option was not typed, the message points at the limit option instead.
        // When that is absent too, the place stays at column 1.
        if (at.column == 1) at = c.line.locate("--" + limit.option);
        throw InputError{std::string(kCommandLine), at,
                         std::string(grid ? "the candidate grid" : "the search lattice") + " would hold " +
                             whole(r.value) + " points, more than --" + limit.option + most + " allows; " +
                             (grid ? "a larger --dim-tolerance or a --dim-max-values limit shrinks it"
                                   : "smaller --lattice-sizes shrink it")};
      }
      // Reasons without wording of their own leave the switch and are tried as a place in the
      // input files.
      default: break;
    }
  }
  // `locate` may be empty, and calling an empty std::function would throw, so it is tested before
  // use.
  if (status == POINTPROTO_INVALID_ARGUMENT && c.locate)
    if (auto at = c.locate(r)) {
      if (r.reason == POINTPROTO_REASON_OVERFLOW) at->message = kOverflow;
      else at->message = r.text;
      throw *at;
    }
  throw RunError{std::string("the library refused the run: ") + r.text};
}

}  // namespace pointproto::cli
