// Replaces the global allocation functions of the test binary with plain
// malloc/free ones, so that the non-throwing form (the one the library's
// working arrays use) can be made to refuse requests.
#include "failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> budget{-1};  // -1: no limit

void* allocate(std::size_t n) noexcept { return std::malloc(n ? n : 1); }

}  // namespace

namespace pointproto::testing {

FailingAllocations::FailingAllocations(long allowed) { budget = allowed; }
FailingAllocations::~FailingAllocations() { budget = -1; }

}  // namespace pointproto::testing

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  long left = budget.load();
  while (left >= 0) {
    if (left == 0) return nullptr;
    if (budget.compare_exchange_weak(left, left - 1)) break;
  }
  return allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void* operator new(std::size_t n) {
  void* p = allocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
