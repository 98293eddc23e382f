#include "counting_allocation.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace pointproto::testing::allocation {

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;
std::size_t nothrowCalls = 0;
std::size_t failAt = kNever;

}  // namespace pointproto::testing::allocation

namespace {

using namespace pointproto::testing::allocation;

// Every block carries its size in front, so that releases can be counted too.
// The helpers stay out of line: inlined into a new-expression, the compiler
// would see free() on a pointer from operator new and warn.
constexpr std::size_t kHeader = alignof(std::max_align_t);

[[gnu::noinline]] void* allocate(std::size_t n) noexcept {
  void* block = std::malloc(n + kHeader);
  if (!block) return nullptr;
  *static_cast<std::size_t*>(block) = n;
  liveBytes += n;
  peakBytes = std::max(peakBytes, liveBytes);
  return static_cast<char*>(block) + kHeader;
}

[[gnu::noinline]] void* allocateOrRefuse(std::size_t n) noexcept {
  if (nothrowCalls++ == failAt) return nullptr;
  return allocate(n);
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
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateOrRefuse(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateOrRefuse(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
