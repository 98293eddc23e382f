// C entry points of the table of settings and the registry.
#include <cstring>

#include "checks/table.h"
#include "pointproto_batch.h"

using namespace pointproto;

namespace {

// Gives the id of the first row that matches, or -1. Each call names Row explicitly, because it
// cannot be deduced from a lambda; the lambdas capture nothing, so they convert to the plain
// function pointer.
template <class Row>
std::int32_t byName(std::span<const Row> rows, const char* name, bool (*matches)(const Row&, std::string_view)) {
  // A null name must be caught here: building a string_view from a null pointer is undefined.
  if (!name) return -1;
  for (const Row& r : rows)
    if (matches(r, name)) return r.id;
  return -1;
}

// Whether `name` is one of the space-separated words of `list`.
bool inList(const char* list, std::string_view name) {
  std::string_view rest(list);
  while (!rest.empty()) {
    // For the list "a bc" and the name bc, the first pass compares a and drops two characters; the
    // second finds no space and compares the rest, bc. Only whole words match.
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

extern "C" {

const char* pointproto_reasonName(int32_t reason) { return checks::reasonName(reason); }
const char* pointproto_argumentName(int32_t argument) { return checks::argumentName(argument); }

int32_t pointproto_settingCount(void) { return static_cast<int32_t>(checks::settingTable().size()); }

// The copy is shallow: the strings in it still point to the library's constant data, which the
// caller must not free.
int32_t pointproto_settingInfo(int32_t id, pointproto_setting_info* info) {
  const pointproto_setting_info* row = checks::setting(id);
  if (!row || !info) return POINTPROTO_INVALID_ARGUMENT;
  *info = *row;
  return POINTPROTO_OK;
}

int32_t pointproto_settingByName(const char* name) {
  return byName<pointproto_setting_info>(checks::settingTable(), name,
                                         [](const pointproto_setting_info& s, std::string_view n) {
                                           return n == s.name;
                                         });
}

int32_t pointproto_metricCount(void) { return static_cast<int32_t>(checks::metricRegistry().size()); }

// Takes a position from 0 to pointproto_metricCount() - 1, not the id that pointproto_metricByName
// returns; the id stands in the filled row.
int32_t pointproto_metricInfo(int32_t position, pointproto_metric_info* info) {
  const auto rows = checks::metricRegistry();
  if (position < 0 || static_cast<std::size_t>(position) >= rows.size() || !info) return POINTPROTO_INVALID_ARGUMENT;
  *info = rows[static_cast<std::size_t>(position)];
  return POINTPROTO_OK;
}

int32_t pointproto_metricByName(const char* name) {
  return byName<pointproto_metric_info>(checks::metricRegistry(), name,
                                        [](const pointproto_metric_info& m, std::string_view n) {
                                          return n == m.name || inList(m.aliases, n);
                                        });
}

int32_t pointproto_builderCount(void) { return static_cast<int32_t>(checks::builderRegistry().size()); }

// Goes by position, as for metrics; info is written only on success.
int32_t pointproto_builderInfo(int32_t position, pointproto_builder_info* info) {
  const auto rows = checks::builderRegistry();
  if (position < 0 || static_cast<std::size_t>(position) >= rows.size() || !info) return POINTPROTO_INVALID_ARGUMENT;
  *info = rows[static_cast<std::size_t>(position)];
  return POINTPROTO_OK;
}

int32_t pointproto_builderByName(const char* name) {
  return byName<pointproto_builder_info>(checks::builderRegistry(), name,
                                         [](const pointproto_builder_info& b, std::string_view n) {
                                           // The routine name is accepted beside the short name,
                                           // so vpProto and vp give the same id.
                                           return n == b.name || n == b.routine;
                                         });
}

int32_t pointproto_abiVersion(void) { return POINTPROTO_BATCH_ABI; }

}  // extern "C"
