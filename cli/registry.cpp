/*
 * Copies the library's C tables of settings, metrics and builders into vectors, each built on
 * first use and constant afterwards, so references and pointers into them stay valid while the
 * program runs. The lookups search these vectors from the front, by id or by name. matrixMetrics
 * is filtered from metrics, and option names are derived once, when the settings are loaded.
 * Asking for an unknown id throws, while an unknown name gives nullptr.
 */
#include "registry.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace pointproto::cli {

std::string kebab(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    // The casts to unsigned char are needed because isupper and tolower are undefined for negative
    // values. Each capital gets its own dash, so "maxID" would become "max-i-d".
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '-';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

std::string csvColumn(std::string_view option) {
  std::string out(option);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

std::string words(std::string_view option) {
  std::string out(option);
  std::replace(out.begin(), out.end(), '-', ' ');
  return out;
}

const std::vector<SettingRow>& settingRows() {
  static const std::vector<SettingRow> rows = [] {
    std::vector<SettingRow> out;
    const std::int32_t n = pointproto_settingCount();
    for (std::int32_t id = 0; id < n; ++id) {
      SettingRow row{};
      // An id the library does not answer for is left out, so a row's index may differ from its
      // id; settingRow therefore searches by id instead of indexing.
      if (pointproto_settingInfo(id, &row.info) != POINTPROTO_OK) continue;
      row.option = kebab(row.info.name);
      out.push_back(row);
    }
    return out;
  }();
  return rows;
}

const SettingRow& settingRow(std::int32_t id) {
  for (const SettingRow& row : settingRows())
    if (row.info.id == id) return row;
  throw std::logic_error("a setting id outside the table");
}

const SettingRow* settingByOption(std::string_view option) {
  for (const SettingRow& row : settingRows())
    if (row.option == option) return &row;
  return nullptr;
}

namespace {

Choice fromMetric(const pointproto_metric_info& m) {
  // The values follow the field order of Choice. A metric's own id also fills its metric field, so
  // that field can be read alike for metrics and builders.
  Choice c{m.id,
           m.name,
           std::vector<std::int32_t>(m.settings, m.settings + m.nSettings),
           m.items == POINTPROTO_ITEMS_TRAINS,
           m.hasMatching != 0,
           m.id,
           m.help};
  c.matrices = m.hasMatrices != 0;
  // Must follow the filling of c.settings, from which it is worked out.
  c.marks = readsMarks(c.settings);
  return c;
}

Choice fromBuilder(const pointproto_builder_info& b) {
  // The last two fields, matrices and marks, keep their default of false for builders.
  return {b.id,
          b.name,
          std::vector<std::int32_t>(b.settings, b.settings + b.nSettings),
          b.items == POINTPROTO_ITEMS_TRAINS,
          b.hasMatch != 0,
          b.metric,
          b.help};
}

}  // namespace

const std::vector<Choice>& metrics() {
  static const std::vector<Choice> all = [] {
    std::vector<Choice> out;
    for (std::int32_t k = 0; k < pointproto_metricCount(); ++k) {
      pointproto_metric_info info{};
      if (pointproto_metricInfo(k, &info) == POINTPROTO_OK) out.push_back(fromMetric(info));
    }
    return out;
  }();
  return all;
}

bool readsMarks(const std::vector<std::int32_t>& settings) {
  // Either setting is enough, and its place in the list does not matter.
  auto has = [&](std::int32_t id) { return std::find(settings.begin(), settings.end(), id) != settings.end(); };
  return has(POINTPROTO_SETTING_LABEL_COST) || has(POINTPROTO_SETTING_UNIT_MIXING);
}

const std::vector<Choice>& matrixMetrics() {
  static const std::vector<Choice> some = [] {
    std::vector<Choice> out;
    for (const Choice& c : metrics())
      if (c.matrices) out.push_back(c);
    return out;
  }();
  return some;
}

std::int32_t singularOf(std::int32_t listId) {
  const std::string_view name = settingRow(listId).info.name;
  if (name.empty() || name.back() != 's') return -1;
  // The shortened name is copied into a string because the C function needs a terminated one, and
  // the view would still be followed by the 's'.
  return pointproto_settingByName(std::string(name.substr(0, name.size() - 1)).c_str());
}

const std::vector<Choice>& builders() {
  static const std::vector<Choice> all = [] {
    std::vector<Choice> out;
    for (std::int32_t k = 0; k < pointproto_builderCount(); ++k) {
      pointproto_builder_info info{};
      if (pointproto_builderInfo(k, &info) == POINTPROTO_OK) out.push_back(fromBuilder(info));
    }
    return out;
  }();
  return all;
}

// The match is exact and case-sensitive. The pointer leads into the vector passed in and lasts no
// longer than that vector.
const Choice* findChoice(const std::vector<Choice>& choices, std::string_view name) {
  for (const Choice& c : choices)
    if (c.name == name) return &c;
  return nullptr;
}

const Choice& metricById(std::int32_t id) {
  for (const Choice& c : metrics())
    if (c.id == id) return c;
  throw std::logic_error("a metric id outside the registry");
}

std::vector<std::string> choiceNames(const std::vector<Choice>& choices) {
  std::vector<std::string> out;
  for (const Choice& c : choices) out.push_back(c.name);
  return out;
}

std::vector<std::int32_t> settingsOfAny(const std::vector<Choice>& choices) {
  std::vector<std::int32_t> all;
  // Searching what is already gathered, rather than using a set, keeps the order of first use:
  // settings {4, 2} and {2, 7} give 4, 2, 7.
  for (const Choice& c : choices)
    for (std::int32_t id : c.settings)
      if (std::find(all.begin(), all.end(), id) == all.end()) all.push_back(id);
  return all;
}

}  // namespace pointproto::cli
