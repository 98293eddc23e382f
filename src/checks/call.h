// What every checked entry point does around its work: look up the metric
// or builder, bound the sums, and turn the outcome (or an exception, which
// never crosses the C boundary) into the caller's refusal and status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "checks/inputs.h"
#include "checks/refusal.h"
#include "checks/settings.h"
#include "checks/table.h"

namespace pointproto::checks {

// Runs `body` (returning a Problem); a failed allocation is OUT_OF_MEMORY.
// Fills `refusal` and returns the status.
template <class Body>
std::int32_t report(Body&& body, pointproto_refusal* refusal, const char* owner) noexcept {
  Problem p;
  try {
    p = body();
  } catch (...) {
    p = refuse(POINTPROTO_REASON_OUT_OF_MEMORY).by(owner);
  }
  fill(p, refusal);
  return p.status;
}

// The metric of the registry with that id, or the refusal.
Problem lookUpMetric(std::int32_t id, const pointproto_metric_info*& info) noexcept;
Problem lookUpBuilder(std::int32_t id, const pointproto_builder_info*& info) noexcept;

// Per coordinate, the largest minus the smallest value of the column-major
// blocks (each n_b points of nDims coordinates); 0 without points.
class SpanScan {
 public:
  explicit SpanScan(std::size_t nDims) : lo_(nDims, 0.0), hi_(nDims, 0.0), seen_(false) {}
  void add(const double* values, std::size_t n) noexcept;
  std::vector<double> spans() const;

 private:
  std::vector<double> lo_, hi_;
  bool seen_;
};

// vp's list of shift costs when `shiftCosts` is given (refused when
// shiftCost is given as well: one setting given two ways), else empty.
Problem shiftCostList(const pointproto_metric_info& metric, const Settings& s, std::span<const double>& list) noexcept;

// vp's banded distance (banded = 1) gives distances only, at one shift
// cost: refused with a matching (withMatching) or with shiftCosts.
Problem bandedRule(const pointproto_metric_info& metric, const Settings& s, bool withMatching) noexcept;

// How many distances one pair gets from a call with `given` (the length of
// vp's list of shift costs, else 1), read before the settings are checked
// so that the output's size can be checked first.
std::int64_t distancesPerPair(std::int32_t metric, const pointproto_settings* given) noexcept;

// The overflow rule for the pairs of a metric: items of at most n1 (first)
// and n2 (second) points whose coordinates lie within `spans`.
Problem checkPairSums(const pointproto_metric_info& metric, const Settings& s, double n1, double n2,
                      std::span<const double> spans);

}  // namespace pointproto::checks
