// The process's worker threads for distance matrices: started on the first
// matrix that needs them and kept, asleep, for the next ones, so that a
// matrix of a millisecond does not pay for starting and joining its
// threads. One matrix uses them at a time; a second caller at the same
// moment (another host thread, or a progress callback that computes a
// matrix) gets no pool and starts threads of its own. A child of fork()
// starts a pool of its own (the parent's threads do not exist in it); at
// process exit or unload of the library an idle pool's threads are woken
// and joined.
#pragma once

#include <cstddef>

namespace pointproto::batch {

// How long a thread of a matrix that has done its part waits awake, for the
// other threads' last tiles (the calling thread) or for the next matrix (a
// thread of the pool), before it sleeps: about what waking it would cost
// on an idle core.
constexpr int kAwakeMicroseconds = 100;

// A body run once per slot 0 .. count - 1, each slot on one thread.
using SlotBody = void (*)(void* context, std::size_t slot) noexcept;

class Pool;

// Hands the slots to the pool's threads and returns at once (the caller
// waits for the bodies by its own means), the pool then held by the caller
// until releasePool(). Returns nullptr, with nothing run, when the pool is
// held by another caller or closed, when count is above the cores (the
// pool never grows past them) or when no thread of it can be started.
// When fewer than count threads could be started, the slots share them
// (a slot's body runs once its thread has finished another's).
Pool* startOnPool(std::size_t count, SlotBody body, void* context) noexcept;

// Takes back the slots whose threads have not started on them yet: their
// bodies will not run. Returns how many. A caller that has no more work to
// hand out calls it, then waits only for the other bodies.
std::size_t revokeUnclaimed(Pool* pool) noexcept;

// Gives the pool back once every body of the caller's slots has returned
// (but those taken back).
void releasePool(Pool* pool) noexcept;

}  // namespace pointproto::batch
