// Working arrays of one call. Their allocator asks for memory without
// throwing and reports a refusal as std::bad_alloc itself, so a request that
// cannot be met always reaches the entry point's failure path (some runtimes,
// sanitizers among them, end the process inside a throwing operator new).
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <vector>

namespace pointproto {

template <class T>
struct WorkAllocator {
  using value_type = T;

  WorkAllocator() noexcept = default;
  template <class U>
  WorkAllocator(const WorkAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    void* p = ::operator new(n * sizeof(T), std::nothrow);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p); }

  template <class U>
  bool operator==(const WorkAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using WorkVector = std::vector<T, WorkAllocator<T>>;

}  // namespace pointproto
