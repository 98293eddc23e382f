// Helpers shared by the C entry points of every subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>

namespace pointproto {

inline constexpr double kFailure = std::numeric_limits<double>::quiet_NaN();

// Runs `body`; if it throws (in practice: working memory that cannot be had),
// runs `onFailure` instead, so no exception ever reaches the host.
template <class Body, class OnFailure>
void guarded(Body&& body, OnFailure&& onFailure) noexcept {
  try {
    body();
  } catch (...) {
    try {
      onFailure();
    } catch (...) {
    }
  }
}

// A count read from the host as a size: negative counts are empty.
inline std::size_t countOf(std::int32_t n) noexcept { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// A count written back to the host as a 32-bit integer; one that does not fit
// is a failure (the entry point then writes its failure values).
inline std::int32_t hostCount(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::overflow_error("count exceeds the host's integer range");
  return static_cast<std::int32_t>(n);
}

// Product of two sizes, refusing (as a failed allocation) one that does not fit.
inline std::size_t checkedProduct(std::size_t a, std::size_t b) {
  if (a != 0 && b > std::numeric_limits<std::size_t>::max() / a) throw std::bad_alloc();
  return a * b;
}

namespace detail {

// Where an empty view points when the host passed a null pointer: the core
// offsets the data pointer of a view even when it reads nothing through it
// (a coordinate stride of 0 elements), and an offset from a null pointer is
// undefined. Zero-initialised, never written through (the view is empty).
template <class T>
inline T noElements[1] = {};

}  // namespace detail

// A view of `count` host values; a null pointer (a host's empty array) gives
// an empty view with a non-null data pointer.
template <class T>
std::span<const T> hostArray(const T* p, std::size_t count) noexcept {
  return p ? std::span<const T>(p, count) : std::span<const T>(detail::noElements<T>, 0);
}

template <class T>
std::span<T> hostArray(T* p, std::size_t count) noexcept {
  return p ? std::span<T>(p, count) : std::span<T>(detail::noElements<T>, 0);
}

}  // namespace pointproto
