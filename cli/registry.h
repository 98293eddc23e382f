// The checked library's table of settings and its registries of metrics and
// prototype builders, as the command shows them: each setting an option in
// kebab case (insertCost: --insert-cost). Nothing here states a setting, a
// default, a rule or a metric: everything is read from the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pointproto_batch.h"

namespace pointproto::cli {

struct SettingRow {
  pointproto_setting_info info;
  std::string option;  // kebab case, without the dashes
};

// One metric or builder of a registry.
struct Choice {
  std::int32_t id = 0;
  std::string name;
  std::vector<std::int32_t> settings;  // setting ids, in the registry's order
  bool trains = false;                 // whether it takes spike trains
  bool matching = false;               // whether it gives a matching
  std::int32_t metric = 0;             // builders: the metric whose distances the objective sums
  std::string help;
  bool matrices = false;  // metrics: whether it has matrices
  bool marks = false;     // metrics: whether it reads the marks of points (see readsMarks)
};

// Whether a metric of these settings reads marks: labelCost (the price of a
// pair of different marks) or unitMixing (the cosine between the units' filtered
// trains) are the settings of the metrics that read them.
bool readsMarks(const std::vector<std::int32_t>& settings);

// The metrics that have matrices, in the registry's order.
const std::vector<Choice>& matrixMetrics();

// The scalar setting a list setting stands for ("shiftCosts" for
// "shiftCost": its name without the final s), or -1.
std::int32_t singularOf(std::int32_t listId);

const std::vector<SettingRow>& settingRows();
const SettingRow& settingRow(std::int32_t id);
// The row of an option name (kebab case, without dashes), or nullptr.
const SettingRow* settingByOption(std::string_view option);

const std::vector<Choice>& metrics();
const std::vector<Choice>& builders();
// The metric or builder of that name; nullptr for none.
const Choice* findChoice(const std::vector<Choice>& choices, std::string_view name);
const Choice& metricById(std::int32_t id);

std::vector<std::string> choiceNames(const std::vector<Choice>& choices);
// Every setting of any of the choices, each once, in order of first use:
// the options a subcommand offers before its choice is known.
std::vector<std::int32_t> settingsOfAny(const std::vector<Choice>& choices);

// camelCase to kebab-case: "maxPatternSize" to "max-pattern-size".
std::string kebab(std::string_view camel);
// An option name as a CSV column ("shift-cost": "shift_cost") and as words
// ("shift cost").
std::string csvColumn(std::string_view option);
std::string words(std::string_view option);

}  // namespace pointproto::cli
