// The one table of settings, the one registry of metrics and of prototype
// builders, and the one wording of every refusal: what every host of the
// library builds its argument names, defaults, help and errors from.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pointproto_batch.h"

namespace pointproto::checks {

// The rows of the table, in id order (row k has id k).
std::span<const pointproto_setting_info> settingTable() noexcept;

// The metrics and builders of the registry, in the order hosts list them.
std::span<const pointproto_metric_info> metricRegistry() noexcept;
std::span<const pointproto_builder_info> builderRegistry() noexcept;

// The row of a setting id, a metric id or a builder id; nullptr when unknown.
const pointproto_setting_info* setting(std::int32_t id) noexcept;
const pointproto_metric_info* metric(std::int32_t id) noexcept;
const pointproto_builder_info* builder(std::int32_t id) noexcept;

// Whether `id` is one of the settings listed.
bool reads(std::span<const std::int32_t> settings, std::int32_t id) noexcept;

// The identifier of a reason or an argument ("not_finite", "x"), nullptr
// for a code outside the lists.
const char* reasonName(std::int32_t reason) noexcept;
const char* argumentName(std::int32_t argument) noexcept;

}  // namespace pointproto::checks
