// The threaded body of distMatrix: the rows of the pair matrix are handed out
// one at a time to the worker threads; every pair is one call of the
// library's routine, so each entry is exactly that routine's result. No R
// function is called here: the workers touch only the task's plain arrays,
// and the calling thread only waits and asks whether the user interrupted.
#include "pair_loop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "pointproto.h"

namespace {

// Position of pair (i, i + 1) in the "dist" order.
std::int64_t rowStart(std::int64_t i, std::int64_t n) { return i * n - i * (i + 1) / 2; }

struct Shared {
  std::atomic<std::int64_t> nextRow{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> noMemory{false};
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;
};

void work(const PairTask& t, Shared& s) noexcept {
  try {
    std::vector<std::int32_t> match1(static_cast<std::size_t>(t.largest) + 1);
    std::vector<std::int32_t> match2(static_cast<std::size_t>(t.largest) + 1);
    const std::int32_t reserved = 0;
    for (;;) {
      const std::int64_t i = s.nextRow.fetch_add(1);
      if (i >= t.count - 1 || s.stop.load(std::memory_order_relaxed)) break;
      double* out = t.out + rowStart(i, t.count);
      const double* x = t.items[i];
      for (std::int64_t j = i + 1; j < t.count && !s.stop.load(std::memory_order_relaxed); ++j) {
        const double* y = t.items[j];
        double* d = out + (j - i - 1);
        switch (t.metric) {
          case PP_METRIC_VP:
            vpAlg(x, y, &t.sizes[i], &t.sizes[j], &t.costs[0], &t.costs[1], &t.costs[2], match1.data(),
                  match2.data(), d);
            break;
          case PP_METRIC_MSU:
            msuDist(&t.sizes[i], &t.sizes[j], x, y, &t.costs[0], &t.costs[1], d);
            break;
          default:
            stdist(x, y, &t.sizes[i], &t.sizes[j], &t.nDims, t.dimWeights, &t.costs[0], &t.costs[1],
                   &t.costs[2], match1.data(), match2.data(), &t.settings[0], d, &reserved, t.dimKinds,
                   &t.costs[3], &t.settings[1]);
        }
      }
    }
  } catch (...) {
    s.noMemory = true;
    s.stop = true;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  --s.running;
  s.finished.notify_all();
}

}  // namespace

extern "C" int pp_pairLoop(const PairTask* task, int32_t nThreads, int (*interrupted)(void)) {
  Shared s;
  std::vector<std::thread> threads;
  try {
    const std::int64_t rows = task->count > 1 ? task->count - 1 : 0;
    const std::int64_t wanted = nThreads < 1 ? 1 : (nThreads < rows ? nThreads : rows);
    threads.reserve(static_cast<std::size_t>(wanted));
    for (std::int64_t k = 0; k < wanted; ++k) {
      {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.running;
      }
      try {
        threads.emplace_back(work, std::cref(*task), std::ref(s));
      } catch (...) {
        std::lock_guard<std::mutex> lock(s.mutex);
        --s.running;
        break;
      }
    }
  } catch (...) {
  }
  bool wasInterrupted = false;
  if (threads.empty()) {
    // No thread could be started: the calling thread does the work itself.
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.running;
  }
  if (threads.empty()) {
    work(*task, s);
  } else {
    std::unique_lock<std::mutex> lock(s.mutex);
    while (s.running > 0) {
      if (s.finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return s.running == 0; })) break;
      lock.unlock();
      if (!wasInterrupted && interrupted()) {
        wasInterrupted = true;
        s.stop = true;
      }
      lock.lock();
    }
  }
  for (std::thread& t : threads) t.join();
  if (s.noMemory) return PP_PAIRS_NO_MEMORY;
  if (wasInterrupted) return PP_PAIRS_INTERRUPTED;
  return PP_PAIRS_DONE;
}

extern "C" int32_t pp_hardwareThreads(void) {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : (n > 1024 ? 1024 : static_cast<std::int32_t>(n));
}
