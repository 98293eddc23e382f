// How much memory this process can have: the least of the machine's
// physical memory, the memory limit of its control group and its address
// space limit. A request the system would grant lazily and then kill the
// process for, when touched, is refused before it is made.
#pragma once

#include <cstdint>

namespace pointproto::checks {

// Bytes, or the largest uint64 when nothing can be told.
std::uint64_t availableMemory() noexcept;

}  // namespace pointproto::checks
