#include "batch/pool.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pointproto::batch {

// The threads and the slots they take. Thread i runs
// slot i of a call, and slots i + r, i + 2r, ... when the call has more
// slots than its r runners. Each thread sleeps on a bell of its own; a call
// rings the bells of runners 0 and 1, and runner i, once awake, those of
// runners 2i + 2 and 2i + 3: the wakes, a few microseconds each, are made
// by log2(r) threads in turn rather than r by the caller, which is free to
// compute after two, and threads the call does not need are not woken.
//
// A runner claims its part of the call (pending -> running) before it
// touches the call; the caller may take back the parts not yet claimed
// (pending -> revoked) and then waits only for the claimed ones, so that a
// thread woken late, or left without a core on a busy machine, does not
// hold a call whose work is done. A late thread then reads only its own
// claim, in the pool's memory. The body, context, slot and runner counts
// of a call are written before its first bell and read only by a runner
// that has claimed, which the call waits for, so they cannot change under
// it (a ring a thread takes for an older call finds nothing to claim, or
// finds its part of the current call).
//
// A Pool is freed only at exit or unload, idle and its threads joined: a
// caller may have read the pointer to it just before fork() replaced it,
// and the threads of a pool whose process forked do not exist in the
// child, so that nothing of such a pool is touched there again.
class Pool {
 public:
  // At most `capacity` threads.
  Pool(pid_t owner, std::size_t capacity)
      : owner_(owner), capacity_(capacity), bells_(std::make_unique<Bell[]>(capacity)) {}

  pid_t owner() const noexcept { return owner_; }

  // Pools of this process given up (a parent's, in a child of fork), kept
  // reachable from the current one.
  Pool* givenUp = nullptr;

  // Held by one caller at a time (see startOnPool).
  bool hold() noexcept { return !held_.exchange(true, std::memory_order_acquire); }
  void release() noexcept { held_.store(false, std::memory_order_release); }

  // With the pool held: count (<= capacity) slots of body, on up to count
  // threads.
  bool start(std::size_t count, SlotBody body, void* context) noexcept {
    if (count > capacity_) return false;
    while (threads_.size() < count) {
      const std::size_t index = threads_.size();
      const std::uint32_t rung = bells_[index].rung.load(std::memory_order_relaxed);
      try {
        threads_.emplace_back([this, index, rung] { serve(index, rung); });
      } catch (...) {  // std::system_error, std::bad_alloc: the threads there are share the slots
        break;
      }
    }
    if (threads_.empty()) return false;
    const std::size_t runners = std::min(count, threads_.size());
    ++generation_;
    body_.store(body, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    slots_.store(count, std::memory_order_relaxed);
    runners_.store(runners, std::memory_order_relaxed);
    // Released: a thread woken by a ring of an older call that finds this
    // claim sees this call's body and context.
    for (std::size_t i = 0; i < runners; ++i) bells_[i].claim.store(claim(kPending), std::memory_order_release);
    ringChildren(runners, 0);
    return true;
  }

  // With the pool held, after start: takes back the parts of the call no
  // runner has claimed yet; returns how many slots they held (bodies that
  // will not run).
  std::size_t revokeUnclaimed() noexcept {
    const std::size_t runners = runners_.load(std::memory_order_relaxed);
    const std::size_t slots = slots_.load(std::memory_order_relaxed);
    std::size_t revoked = 0;
    for (std::size_t i = 0; i < runners; ++i) {
      std::uint32_t pending = claim(kPending);
      if (bells_[i].claim.compare_exchange_strong(pending, claim(kRevoked), std::memory_order_acq_rel))
        revoked += (slots - i + runners - 1) / runners;  // slots i, i + runners, ... below slots
    }
    return revoked;
  }

  // With the pool held and idle (every claimed body returned): wakes its
  // threads to end and joins them; the pool starts nothing after.
  void close() noexcept {
    closed_.store(true, std::memory_order_relaxed);
    for (std::size_t i = 0; i < threads_.size(); ++i) ring(i);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  // A claim: the call's generation and one of these.
  enum : std::uint32_t { kPending = 1, kRunning = 2, kRevoked = 3 };
  std::uint32_t claim(std::uint32_t state) const noexcept { return generation_ << 2 | state; }

  // Its own cache line: a ring touches no other thread's.
  struct alignas(64) Bell {
    std::atomic<std::uint32_t> rung{0};   // how often it was rung (waited on: a futex on Linux)
    std::atomic<std::uint32_t> claim{0};  // the thread's part of the latest call
  };

  void ring(std::size_t i) noexcept {
    std::atomic<std::uint32_t>& rung = bells_[i].rung;
    rung.fetch_add(1, std::memory_order_release);
    rung.notify_one();
  }

  // The bells of runners first and first + 1 (those below `runners`).
  void ringChildren(std::size_t runners, std::size_t first) noexcept {
    for (std::size_t i = first; i < first + 2 && i < runners; ++i) ring(i);
  }

  void serve(std::size_t index, std::uint32_t seen) noexcept {
    // A worker woken by a call does not take the core of the thread that
    // woke it (which goes on waking and computing): batch scheduling, the
    // normal policy without preemption at wake-up. On a busy machine a
    // woken thread that preempted its waker held it, and every thread it
    // had yet to wake, for a time slice. Left normal if the system refuses.
#ifdef SCHED_BATCH
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
#endif
    Bell& bell = bells_[index];
    bool worked = false;
    for (;;) {
      // Returns once the count differs from `seen` (a ring before the wait
      // is not missed).
      if (!worked || !rungWhileAwake(bell, seen)) bell.rung.wait(seen, std::memory_order_acquire);
      worked = false;
      seen = bell.rung.load(std::memory_order_acquire);
      if (closed_.load(std::memory_order_relaxed)) return;
      std::uint32_t state = bell.claim.load(std::memory_order_acquire);
      if ((state & 3) != kPending ||
          !bell.claim.compare_exchange_strong(state, (state & ~3u) | kRunning, std::memory_order_acq_rel))
        continue;  // revoked, or a ring of an older call
      const std::size_t runners = runners_.load(std::memory_order_relaxed);
      ringChildren(runners, 2 * index + 2);
      const SlotBody body = body_.load(std::memory_order_relaxed);
      void* const context = context_.load(std::memory_order_relaxed);
      const std::size_t slots = slots_.load(std::memory_order_relaxed);
      for (std::size_t slot = index; slot < slots; slot += runners) body(context, slot);
      worked = true;
    }
  }

  // A thread that has just run its part of a call stays awake a little
  // before it sleeps, watching its bell: a matrix that follows within that
  // time (a sweep, matrices per trial, a loop of small ones) finds it
  // running instead of paying a wake-up of tens of microseconds per core,
  // which is more than the whole work of a small matrix on every core
  // (20 trains of 100 times: about 15 us a thread). Between checks the core
  // is handed to its other hardware thread.
  static bool rungWhileAwake(const Bell& bell, std::uint32_t seen) noexcept {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kAwakeMicroseconds);
    do {
      for (int k = 0; k < 64; ++k) {
        if (bell.rung.load(std::memory_order_acquire) != seen) return true;
        relax();
      }
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  static void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  const pid_t owner_;
  const std::size_t capacity_;
  const std::unique_ptr<Bell[]> bells_;  // one per thread there may be
  std::atomic<bool> held_{false}, closed_{false};
  std::uint32_t generation_ = 0;  // of the latest call, changed only by the holder
  std::atomic<SlotBody> body_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<std::size_t> slots_{0}, runners_{0};
  std::vector<std::thread> threads_;  // changed only by the holder
};

namespace {

std::atomic<Pool*> current{nullptr};
std::atomic<bool> closing{false};
Pool* forgotten = nullptr;  // the pools of the parent processes, newest first

// In the child of a fork the parent's threads are gone: the next matrix
// makes a pool of its own. (The pid check in processPool covers a child
// made without the fork handlers.)
void forgetPoolInChild() noexcept {
  Pool* pool = current.exchange(nullptr, std::memory_order_relaxed);
  if (!pool) return;
  pool->givenUp = forgotten;
  forgotten = pool;
}

// At process exit or unload of the library: an idle pool's threads are
// joined, so that none runs in unmapped code or touches state being torn
// down; a pool held by a running matrix is left to it (its threads end
// with the process). Later matrices start threads of their own.
struct CloseAtExit {
  ~CloseAtExit() {
    closing.store(true);
    Pool* pool = current.load();
    if (!pool || pool->owner() != getpid() || !pool->hold()) return;
    pool->close();
    // Freed once idle and closed: after an unload nothing would reach it.
    current.store(nullptr);
    delete pool;
  }
} closeAtExit;

std::once_flag forkHandlers;

Pool* processPool(std::size_t capacity) noexcept {
  const pid_t self = getpid();
  Pool* pool = current.load(std::memory_order_acquire);
  if (pool && pool->owner() == self) return pool;
  try {
    std::call_once(forkHandlers, [] {
      if (pthread_atfork(nullptr, nullptr, forgetPoolInChild) != 0) throw std::bad_alloc();
    });
    auto* made = new Pool(self, capacity);
    made->givenUp = pool ? pool : forgotten;  // a pool of a parent made without the fork handlers
    // Another caller may have made one meanwhile: that one wins (this one,
    // with no thread yet, is freed).
    if (current.compare_exchange_strong(pool, made, std::memory_order_acq_rel)) return made;
    delete made;
    return pool && pool->owner() == self ? pool : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

Pool* startOnPool(std::size_t count, SlotBody body, void* context) noexcept {
  static const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  if (count == 0 || count > cores || closing.load()) return nullptr;
  Pool* pool = processPool(cores);
  if (!pool || !pool->hold()) return nullptr;
  if (pool->start(count, body, context)) return pool;
  pool->release();
  return nullptr;
}

std::size_t revokeUnclaimed(Pool* pool) noexcept { return pool ? pool->revokeUnclaimed() : 0; }

void releasePool(Pool* pool) noexcept {
  if (pool) pool->release();
}

}  // namespace pointproto::batch
