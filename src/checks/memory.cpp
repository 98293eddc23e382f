#include "checks/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace pointproto::checks {
namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// The number in a control-group file ("max", a missing file: unknown).
std::uint64_t limitIn(const std::string& path) {
  std::ifstream file(path);
  std::string word;
  if (!(file >> word) || word.empty() || word.find_first_not_of("0123456789") != std::string::npos) return kUnknown;
  try {
    return std::stoull(word);
  } catch (...) {
    return kUnknown;
  }
}

// The memory limit of the process's control group, v2 or v1, at its own
// path and at the root of the mounted hierarchy (inside a container the
// two are the same group).
std::uint64_t groupLimit() {
  std::uint64_t least = kUnknown;
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      least = std::min({least, limitIn("/sys/fs/cgroup" + path + "/memory.max"), limitIn("/sys/fs/cgroup/memory.max")});
    } else if (controllers == "memory") {
      least = std::min({least, limitIn("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"),
                        limitIn("/sys/fs/cgroup/memory/memory.limit_in_bytes")});
    }
  }
  return least;
}

}  // namespace

std::uint64_t availableMemory() noexcept {
  std::uint64_t least = kUnknown;
  try {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && size > 0) least = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
    rlimit address{};
    if (getrlimit(RLIMIT_AS, &address) == 0 && address.rlim_cur != RLIM_INFINITY)
      least = std::min<std::uint64_t>(least, address.rlim_cur);
    least = std::min(least, groupLimit());
  } catch (...) {
  }
  return least;
}

bool beyondMemory(double bytes, double& available) noexcept {
  constexpr double kAlwaysThere = 64.0 * 1024 * 1024;
  if (!(bytes >= kAlwaysThere)) return false;
  available = static_cast<double>(availableMemory());
  return bytes > available;
}

}  // namespace pointproto::checks
