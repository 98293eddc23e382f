// Global allocation functions that count the live and peak bytes of a test
// program and can refuse one std::nothrow request. A binary that links
// counting_allocation.cpp replaces operator new and delete for all its
// code, so the memory tests that use it live in binaries of their own.
#pragma once

#include <cstddef>

namespace pointproto::testing::allocation {

// Bytes allocated and not yet released, and the most of them since the last
// reset of peakBytes (a test sets peakBytes = liveBytes before a call).
extern std::size_t liveBytes;
extern std::size_t peakBytes;
// The working arrays ask with std::nothrow: nothrowCalls counts those
// requests, and the one numbered failAt (counting from 0) is refused.
extern std::size_t nothrowCalls;
extern std::size_t failAt;
inline constexpr std::size_t kNever = static_cast<std::size_t>(-1);

}  // namespace pointproto::testing::allocation
