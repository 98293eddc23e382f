// How much memory this process can have: the least of the machine's
// physical memory, the memory limit of its control group and its address
// space limit. A request the system would grant lazily and then kill the
// process for, when touched, is refused before it is made.
#pragma once

#include <cstdint>

namespace pointproto::checks {

// Bytes, or the largest uint64 when nothing can be told. Reads a few files
// of /proc and /sys: tens of microseconds.
std::uint64_t availableMemory() noexcept;

// Whether `bytes` of working memory are more than the process can have
// (then `available` holds what it can). Below 64 MiB the answer is no
// without a look, so that small calls cost nothing here.
bool beyondMemory(double bytes, double& available) noexcept;

}  // namespace pointproto::checks
