// Trains in any order: sorted (stably) for the routines, which need them
// ascending, with the permutation that gives matchings back in the
// caller's order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

namespace pointproto::checks {

class SortedTrain {
 public:
  // A view of `times` when they are ascending, a sorted copy otherwise.
  // Throws std::bad_alloc.
  explicit SortedTrain(std::span<const double> times) : view_(times) {
    if (std::is_sorted(times.begin(), times.end())) return;
    order_.resize(times.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](std::int32_t a, std::int32_t b) {
      return times[static_cast<std::size_t>(a)] < times[static_cast<std::size_t>(b)];
    });
    sorted_.resize(times.size());
    for (std::size_t i = 0; i < order_.size(); ++i) sorted_[i] = times[static_cast<std::size_t>(order_[i])];
    view_ = sorted_;
  }

  std::span<const double> times() const noexcept { return view_; }
  bool permuted() const noexcept { return !order_.empty(); }
  // The caller's position of sorted time i.
  std::int32_t original(std::int32_t i) const noexcept {
    return order_.empty() ? i : order_[static_cast<std::size_t>(i)];
  }

 private:
  std::span<const double> view_;
  std::vector<double> sorted_;
  std::vector<std::int32_t> order_;
};

// Writes the matching of sorted train `own` against sorted train `other`
// (match: per sorted time of own, the sorted partner or -1) in the caller's
// order of both: out[own.original(i)] = other.original(match[i]).
inline void matchBack(std::span<const std::int32_t> match, const SortedTrain& own, const SortedTrain& other,
                      std::int32_t* out) noexcept {
  for (std::size_t i = 0; i < match.size(); ++i) {
    const std::int32_t j = match[i];
    out[own.original(static_cast<std::int32_t>(i))] = j < 0 ? -1 : other.original(j);
  }
}

}  // namespace pointproto::checks
