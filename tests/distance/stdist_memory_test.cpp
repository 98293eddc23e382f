// Working memory of one stdist call, counted through the global allocation
// functions of this test program (a binary of its own, so that no other test
// runs with them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <tuple>

#include "distance/stdist_support.h"
#include "distance_reference.h"

namespace {

// Every block carries its size in front, so that releases can be counted too.
// The two helpers stay out of line: inlined into a new-expression, the
// compiler would see free() on a pointer from operator new and warn.
constexpr std::size_t kHeader = alignof(std::max_align_t);
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

[[gnu::noinline]] void* allocate(std::size_t n) noexcept {
  void* block = std::malloc(n + kHeader);
  if (!block) return nullptr;
  *static_cast<std::size_t*>(block) = n;
  liveBytes += n;
  peakBytes = std::max(peakBytes, liveBytes);
  return static_cast<char*>(block) + kHeader;
}

[[gnu::noinline]] void release(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  liveBytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace pointproto::testing {
namespace {

using distance::MatchSettings;

// Peak working memory of one call, in n1 x n2 tables of doubles.
template <class Call>
double peakTables(std::size_t n1, std::size_t n2, Call&& call) {
  const std::size_t before = liveBytes;
  peakBytes = liveBytes;
  call();
  const double table = static_cast<double>(n1 * n2 * sizeof(double));
  return static_cast<double>(peakBytes - before) / table;
}

struct MemoryCase {
  std::int32_t searchDepth, greedyOnly;
  double atLeast, atMost;  // in tables
};

TEST(StdistMemory, OneTableWithoutPathSearchAtMostThreeWithIt) {
  const std::size_t n = 300;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(0.0, 17.0);
  Pattern a{n, std::vector<double>(2 * n)}, b{n, std::vector<double>(2 * n)};
  for (double& v : a.coords) v = coord(rng);
  for (double& v : b.coords) v = coord(rng);
  const Model model{{1, 1}, {1, 1}, 1.0};
  std::vector<std::int32_t> match1(n), match2(n);

  const MemoryCase cases[] = {
      {0, 1, 1.0, 1.1}, {0, 0, 1.0, 1.1}, {-1, 0, 1.0, 1.1},
      {1, 0, 1.0, 3.1}, {2, 0, 1.0, 3.1}, {3, 1, 1.0, 3.1},
  };
  for (const MemoryCase& c : cases) {
    const MatchSettings s{1.2, 1.2, 0.0, c.searchDepth, c.greedyOnly};
    SCOPED_TRACE(c.searchDepth);
    const double tables = peakTables(n, n, [&] {
      distance::stdist(a.coords, n, b.coords, n, model.view(), s, match1, match2);
    });
    EXPECT_GE(tables, c.atLeast) << "depth " << c.searchDepth << " greedy " << c.greedyOnly;
    EXPECT_LE(tables, c.atMost) << "depth " << c.searchDepth << " greedy " << c.greedyOnly;
  }

  // With finite costs and a tolerance of at least 0 a search of depth 2
  // needs no path table (arrays of n1 or n2 entries are the rest); a negative
  // tolerance does.
  for (const auto& [tolerance, atLeast, atMost] : {std::tuple{0.0, 1.0, 1.3}, {0.25, 1.0, 1.3}, {-0.25, 2.0, 2.3}}) {
    const MatchSettings s{1.2, 1.2, tolerance, 2, 0};
    const double tables = peakTables(n, n, [&] {
      distance::stdist(a.coords, n, b.coords, n, model.view(), s, match1, match2);
    });
    EXPECT_GE(tables, atLeast) << "depth 2, tolerance " << tolerance;
    EXPECT_LE(tables, atMost) << "depth 2, tolerance " << tolerance;
  }

  // The count sees the plain path's path table and level snapshot (on the
  // first hundred points of each pattern, to keep it quick).
  const std::size_t few = 100;
  const Pattern a100{few, std::vector<double>(a.coords.begin(), a.coords.begin() + 2 * few)};
  const Pattern b100{few, std::vector<double>(b.coords.begin(), b.coords.begin() + 2 * few)};
  const MatchSettings deep{1.2, 1.2, 0.0, 1, 0};
  const double plainTables = peakTables(few, few, [&] {
    reference::distance::stdist(a100.coords, few, b100.coords, few, model.view(), deep, match1, match2);
  });
  EXPECT_GE(plainTables, 3.0);
}

}  // namespace
}  // namespace pointproto::testing
