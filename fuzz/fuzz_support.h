// What every fuzz target shares: a decoder that turns the fuzzer's bytes into
// counts and values within the header's limits, heap arrays of exactly the
// documented size, and checks that stop the run with a message.
//
// The values lean towards what breaks numeric code: small integers (ties),
// tenths (sums that round), signed zeros, NaN of either sign, infinities,
// huge and denormal magnitudes, neighbours of 1 and raw bit patterns. Counts
// are small, now and then negative (the library reads them as zero).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace pointproto::fuzz {

// Stops the run: libFuzzer and the replay driver both report the input.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(cond)                                              \
  do {                                                                \
    if (!(cond)) ::pointproto::fuzz::fail(#cond, __FILE__, __LINE__); \
  } while (0)

// A count as the library reads it: negative counts are empty.
inline std::size_t sizeOf(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t left() const { return size_ - at_; }

  // The next byte; 0 once the input is used up, so every input decodes.
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  bool flag() { return byte() & 1; }

  // A value in [0, n).
  std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : byte() % n; }

  // A count in [0, most], or now and then a negative one.
  std::int32_t count(std::int32_t most) {
    const std::uint8_t b = byte();
    if (b >= 248) {
      constexpr std::int32_t negatives[] = {-1, -2, -7, std::numeric_limits<std::int32_t>::min()};
      return negatives[b % 4];
    }
    return static_cast<std::int32_t>(b % static_cast<std::uint32_t>(most + 1));
  }

  // Any 32-bit integer, small ones most often.
  std::int32_t integer() {
    const std::uint8_t b = byte();
    if (b < 200) return static_cast<std::int32_t>(b % 9) - 2;
    if (b < 230) {
      constexpr std::int32_t edges[] = {std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max(), 1000, -1000, 64};
      return edges[b % 5];
    }
    std::uint32_t raw = 0;
    for (int k = 0; k < 4; ++k) raw = (raw << 8) | byte();
    return static_cast<std::int32_t>(raw);
  }

  double value() {
    const std::uint8_t kind = byte();
    const std::uint8_t b = byte();
    if (kind < 150) return static_cast<double>(b % 10) - 3.0;  // ties
    if (kind < 180) return 0.1 * static_cast<double>(b % 40);  // sums that round
    if (kind < 190) return -0.0;
    if (kind < 195) return std::numeric_limits<double>::quiet_NaN();
    if (kind < 200) return -std::numeric_limits<double>::quiet_NaN();
    if (kind < 205) return std::numeric_limits<double>::infinity();
    if (kind < 210) return -std::numeric_limits<double>::infinity();
    if (kind < 218) {
      constexpr double huge[] =
          {1e300,    -1e300, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 1e154, 0x1p1000,
           -0x1p600, 1e19};
      return huge[b % 8];
    }
    if (kind < 226) {
      constexpr double tiny[] = {std::numeric_limits<double>::denorm_min(),
                                 -std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::min(),
                                 1e-310,
                                 -1e-320,
                                 0x1p-1060,
                                 1e-300,
                                 0x1p-52};
      return tiny[b % 8];
    }
    if (kind < 240) return 1.0 + static_cast<double>(b % 8) * 0x1p-52;  // neighbours of 1
    std::uint64_t raw = b;
    for (int k = 0; k < 7; ++k) raw = (raw << 8) | byte();
    return std::bit_cast<double>(raw);
  }

  // A cost or weight: mostly plain, sometimes anything value() gives.
  double setting(std::initializer_list<double> usual) {
    const std::uint8_t b = byte();
    if (b < 200) return usual.begin()[b % usual.size()];
    return value();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A heap array of exactly n elements (a zero-length allocation for n = 0, so
// any access shows under AddressSanitizer), or, when `null` is asked for and
// n is 0, no array at all: hosts may pass a null pointer for an empty array.
template <class T>
class Heap {
 public:
  explicit Heap(std::size_t n, bool null = false) : n_(n), p_(null && n == 0 ? nullptr : new T[n]) {}
  Heap(const Heap& other) : Heap(other.n_, other.p_ == nullptr) {
    if (n_) std::memcpy(p_.get(), other.p_.get(), n_ * sizeof(T));
  }
  Heap(Heap&&) noexcept = default;
  Heap& operator=(Heap&&) noexcept = default;
  Heap& operator=(const Heap&) = delete;

  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }
  std::size_t size() const { return n_; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }
  T* begin() { return p_.get(); }
  T* end() { return p_.get() + n_; }
  const T* begin() const { return p_.get(); }
  const T* end() const { return p_.get() + n_; }

  bool sameBits(const Heap& other) const {
    return n_ == other.n_ && (n_ == 0 || std::memcmp(p_.get(), other.p_.get(), n_ * sizeof(T)) == 0);
  }

 private:
  std::size_t n_;
  std::unique_ptr<T[]> p_;
};

inline bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Equal to the last bit, any NaN matching any NaN: the fast and the plain
// path may produce a NaN through different operations.
inline bool sameValue(double a, double b) { return sameBits(a, b) || (std::isnan(a) && std::isnan(b)); }

template <class T>
Heap<T> filled(Input& in, std::size_t n, bool mayBeNull, T (*draw)(Input&)) {
  Heap<T> h(n, mayBeNull);
  for (T& x : h) x = draw(in);
  return h;
}

inline double drawValue(Input& in) { return in.value(); }
inline std::int32_t drawInteger(Input& in) { return in.integer(); }

// Matching vectors: every entry -1 or an index below `other`, and where the
// header pairs two vectors, each the inverse of the other.
inline bool validMatch(const Heap<std::int32_t>& m, std::size_t other) {
  return std::all_of(m.begin(), m.end(),
                     [&](std::int32_t j) { return j == -1 || (j >= 0 && static_cast<std::size_t>(j) < other); });
}

inline bool inverseMatches(const Heap<std::int32_t>& m1, const Heap<std::int32_t>& m2) {
  if (!validMatch(m1, m2.size()) || !validMatch(m2, m1.size())) return false;
  for (std::size_t i = 0; i < m1.size(); ++i)
    if (m1[i] != -1 && m2[static_cast<std::size_t>(m1[i])] != static_cast<std::int32_t>(i)) return false;
  for (std::size_t j = 0; j < m2.size(); ++j)
    if (m2[j] != -1 && m1[static_cast<std::size_t>(m2[j])] != static_cast<std::int32_t>(j)) return false;
  return true;
}

// A collection's matching against a prototype of nProto points: each entry -1
// or a prototype index, a point outside every pattern unmatched, and each
// prototype point the partner of at most one point per pattern.
inline bool validProtoMatch(const Heap<std::int32_t>& match, const Heap<std::int32_t>& labels, std::size_t nPatterns,
                            std::size_t nProto) {
  std::vector<std::uint8_t> taken(nPatterns * nProto, 0);
  for (std::size_t i = 0; i < match.size(); ++i) {
    const std::int32_t m = match[i];
    if (m == -1) continue;
    if (m < 0 || static_cast<std::size_t>(m) >= nProto) return false;
    const std::int32_t label = labels[i];
    if (label < 1 || static_cast<std::size_t>(label) > nPatterns) return false;
    std::uint8_t& t = taken[(static_cast<std::size_t>(label) - 1) * nProto + static_cast<std::size_t>(m)];
    if (t) return false;
    t = 1;
  }
  return true;
}

// Whether value v is, bit for bit, one of column d of a column-major pattern.
inline bool inColumn(double v, const double* points, std::size_t nPoints, std::size_t d) {
  for (std::size_t i = 0; i < nPoints; ++i)
    if (sameBits(points[i + d * nPoints], v)) return true;
  return false;
}

// Labels of a collection: mostly 1 ... nPatterns, sometimes outside.
inline std::int32_t drawLabel(Input& in, std::int32_t nPatterns) {
  const std::uint8_t b = in.byte();
  if (b < 220) return 1 + static_cast<std::int32_t>(b % static_cast<std::uint32_t>(std::max(nPatterns, 1)));
  constexpr std::int32_t stray[] = {0, -1, std::numeric_limits<std::int32_t>::max(),
                                    std::numeric_limits<std::int32_t>::min()};
  if (b < 250) return stray[b % 4];
  return nPatterns + 1;
}

inline Heap<std::int32_t> drawLabels(Input& in, std::size_t n, std::int32_t nPatterns, bool mayBeNull) {
  Heap<std::int32_t> labels(n, mayBeNull);
  for (std::int32_t& l : labels) l = drawLabel(in, nPatterns);
  return labels;
}

}  // namespace pointproto::fuzz
