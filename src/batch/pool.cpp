#include "batch/pool.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pointproto::batch {

// The threads and the slots they take (Linux: a futex). Thread i runs
// slot i of a call, and slots i + r, i + 2r, ... when the call has more
// slots than its r runners. A call is published in one word, its
// generation and its runner count together, on whose generation half every
// thread waits: one wake reaches them all at once, and no lock is taken to
// find a slot. The body, context and slot count of a call are written
// before its word and read only by a runner of it, which the next call
// waits for (its caller waits for every body), so they cannot change under
// it.
//
// A Pool is never freed: a caller may have read the pointer to it just
// before fork() or exit replaced or closed it, and the threads of a pool
// whose process forked do not exist in the child, so that nothing of it is
// touched there again.
class Pool {
 public:
  explicit Pool(pid_t owner) : owner_(owner) {}

  pid_t owner() const noexcept { return owner_; }

  // Pools of this process given up (a parent's, in a child of fork), kept
  // reachable from the current one.
  Pool* givenUp = nullptr;

  // Held by one caller at a time (see startOnPool).
  bool hold() noexcept { return !held_.exchange(true, std::memory_order_acquire); }
  void release() noexcept { held_.store(false, std::memory_order_release); }

  // With the pool held: count slots of body, on up to count threads.
  bool start(std::size_t count, SlotBody body, void* context) noexcept {
    const std::uint64_t word = call_.load(std::memory_order_relaxed);
    while (threads_.size() < count) {
      try {
        threads_.emplace_back([this, index = threads_.size(), word] { serve(index, word); });
      } catch (...) {  // std::system_error, std::bad_alloc: the threads there are share the slots
        break;
      }
    }
    if (threads_.empty()) return false;
    const std::size_t threads = threads_.size();
    body_.store(body, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    // With fewer threads than slots, thread i runs slots i, i + threads, ...
    slots_.store(count, std::memory_order_relaxed);
    publish(std::min(count, threads));
    return true;
  }

  // With the pool held and idle (every body returned): wakes its threads to
  // end and joins them; the pool starts nothing after.
  void close() noexcept {
    publish(kClosed);
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  static constexpr std::uint64_t kClosed = 0xffffffffu;
  static_assert(std::endian::native == std::endian::little, "the generation is the word's first 32 bits");
  static_assert(sizeof(std::atomic<std::uint64_t>) == 8 && std::atomic<std::uint64_t>::is_always_lock_free);

  // The generation: the low half of the word, the 32 bits the futex reads.
  static std::uint32_t generationOf(std::uint64_t word) noexcept { return static_cast<std::uint32_t>(word); }
  std::uint32_t* futexWord() noexcept { return reinterpret_cast<std::uint32_t*>(&call_); }

  void publish(std::uint64_t runners) noexcept {
    const std::uint32_t generation = generationOf(call_.load(std::memory_order_relaxed)) + 1;
    call_.store(runners << 32 | generation, std::memory_order_release);
    syscall(SYS_futex, futexWord(), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
  }

  // Returns once the generation is no longer that of `seen` (the kernel
  // compares before it sleeps, so a publish in between is not missed).
  void waitPast(std::uint64_t seen) noexcept {
    while (generationOf(call_.load(std::memory_order_acquire)) == generationOf(seen))
      syscall(SYS_futex, futexWord(), FUTEX_WAIT_PRIVATE, generationOf(seen), nullptr, nullptr, 0);
  }

  void serve(std::size_t index, std::uint64_t seen) noexcept {
    // A worker woken by a call does not take the core of the thread that
    // woke it (which goes on computing): batch scheduling, the normal
    // policy without preemption at wake-up. On a busy machine a woken
    // thread that preempted its caller held it, and every thread woken
    // after it, for a time slice. Left normal if the system refuses.
    const sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
    for (;;) {
      waitPast(seen);
      seen = call_.load(std::memory_order_acquire);
      const std::uint64_t runners = seen >> 32;
      if (runners == kClosed) return;
      if (index >= runners) continue;
      const SlotBody body = body_.load(std::memory_order_relaxed);
      void* const context = context_.load(std::memory_order_relaxed);
      const std::size_t slots = slots_.load(std::memory_order_relaxed);
      for (std::size_t slot = index; slot < slots; slot += runners) body(context, slot);
    }
  }

  const pid_t owner_;
  std::atomic<bool> held_{false};
  std::atomic<std::uint64_t> call_{0};  // threads that run the call (kClosed: end) << 32 | generation
  std::atomic<SlotBody> body_{nullptr};
  std::atomic<void*> context_{nullptr};
  std::atomic<std::size_t> slots_{0};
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
// with the process). Later matrices start threads of their own: the pool
// stays held.
struct CloseAtExit {
  ~CloseAtExit() {
    closing.store(true);
    Pool* pool = current.load();
    if (pool && pool->owner() == getpid() && pool->hold()) pool->close();
  }
} closeAtExit;

std::once_flag forkHandlers;

Pool* processPool() noexcept {
  const pid_t self = getpid();
  Pool* pool = current.load(std::memory_order_acquire);
  if (pool && pool->owner() == self) return pool;
  try {
    std::call_once(forkHandlers, [] {
      if (pthread_atfork(nullptr, nullptr, forgetPoolInChild) != 0) throw std::bad_alloc();
    });
    auto* made = new Pool(self);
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
  Pool* pool = processPool();
  if (!pool || !pool->hold()) return nullptr;
  if (pool->start(count, body, context)) return pool;
  pool->release();
  return nullptr;
}

void releasePool(Pool* pool) noexcept {
  if (pool) pool->release();
}

}  // namespace pointproto::batch
