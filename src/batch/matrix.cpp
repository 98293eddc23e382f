#include "batch/matrix.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/pool.h"
#include "common/boundary.h"
#include "common/work_vector.h"

namespace pointproto::batch {

MatrixLayout MatrixLayout::triangle(std::size_t count) noexcept {
  MatrixLayout l;
  l.triangle_ = true;
  l.rowEnd_ = count;
  l.columns_ = count;
  return l;
}

MatrixLayout MatrixLayout::square(std::size_t count) noexcept {
  MatrixLayout l = triangle(count);
  l.square_ = true;
  return l;
}

MatrixLayout MatrixLayout::block(std::size_t rowBegin, std::size_t rowEnd, std::size_t columns) noexcept {
  MatrixLayout l;
  l.rowBegin_ = rowBegin;
  l.rowEnd_ = rowEnd;
  l.columns_ = columns;
  return l;
}

std::int64_t MatrixLayout::rowStart(std::size_t r) const noexcept {
  const auto rr = static_cast<std::int64_t>(r);
  const auto n = static_cast<std::int64_t>(columns_);
  if (triangle_) return n * rr - rr * (rr + 1) / 2;
  return (rr - static_cast<std::int64_t>(rowBegin_)) * n;
}

std::size_t MatrixLayout::rowOf(std::int64_t entry) const noexcept {
  if (!triangle_) return rowBegin_ + static_cast<std::size_t>(entry / static_cast<std::int64_t>(columns_));
  // The last row whose first entry is at or before `entry`.
  std::size_t lo = rowBegin_, hi = rowEnd_;  // rowStart(lo) <= entry < rowStart(hi)
  while (hi - lo > 1) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (rowStart(mid) <= entry) lo = mid;
    else hi = mid;
  }
  return lo;
}

namespace {

// Tiles, in the order the workers take them: large in the middle of the
// run, finer towards its end, so that the workers finish together while
// the tiles before cost few hand-overs. A tile's work is a share of what
// remains, remaining / (kGuideShares * workers), between `middle` (a
// worker's share over kMiddleTilesPerWorker) and `finest` (middle /
// kFinestSplit). No tile is cut smaller than the kernel's full tile
// (fullTilePairs: a chunk that fills the vector lanes, one pair when pairs
// are long enough to fill them alone), unless a worker would be left
// without a tile.
constexpr double kGuideShares = 4.0;
constexpr double kMiddleTilesPerWorker = 16.0;
constexpr double kFinestSplit = 16.0;
// A chunk of pairs given to the kernel at once stays under this many cells
// (unless it is a single pair), so a worker sees a stop request within a
// few milliseconds (about 30 ms at 2 ns per cell), while pairs of up to
// 1000 times still come sixteen or more to a chunk to fill the vector lanes.
constexpr std::uint64_t kChunkCells = std::uint64_t{1} << 24;
constexpr std::size_t kMaxChunk = 64;
// A run of at most this much estimated work goes on the calling thread,
// where waking threads and making their scratch costs more than the run
// gains from them. Larger runs take one worker per so many cells of work at
// most (and never more than threads or pairs), so that a few long pairs
// still spread over every thread. Threads of the process's pool are woken
// in microseconds: a run of 2^18 cells (about 40 us at 0.15 ns per cell)
// stays here, and a worker gets 2^17 cells (about 20 us) at least. Threads
// started for the call cost tens of microseconds each to start and join
// (more on a busy machine): those runs stay here up to 2^22 cells (about
// 1 ms) and give each worker 2^20 cells. Which thread computes a tile
// changes no entry: the kernel's values do not depend on how the pairs are
// cut.
struct Sizing {
  double inlineCells, workerCells;
};
constexpr Sizing kOnPool{double(1 << 18), double(1 << 17)};
constexpr Sizing kPerCall{double(1 << 22), double(1 << 20)};

// POINTPROTO_THREADS_PER_CALL=1 in the environment: threads started for each
// call, as without a pool (a diagnostic, for benchmarks that compare both).
bool threadsPerCall() {
  const char* v = std::getenv("POINTPROTO_THREADS_PER_CALL");
  return v && v[0] == '1' && v[1] == '\0';
}

// The estimated work of a pair of items of n1 and n2 points: the cells of
// the edit-distance table, (n1 + 1) * (n2 + 1).
double weightOf(std::size_t n) { return static_cast<double>(n) + 1.0; }

// Prefix sums of the estimated work sum_(pairs) (n_r + 1) (n_c + 1) of a
// run, O(rows + columns) memory.
struct Work {
  WorkVector<double> columns;  // work of columns 0 .. c - 1 per unit row weight
  WorkVector<double> rows;     // work of the rows before row rowBegin + i
  double total() const { return rows[rows.size() - 1]; }
};

Work estimate(const Items& x, const Items& y, const MatrixLayout& layout) {
  const std::size_t n = layout.columns();
  const std::size_t rows = layout.rowEnd() - layout.rowBegin();
  Work w{WorkVector<double>(n + 1), WorkVector<double>(rows + 1)};
  w.columns[0] = 0.0;
  for (std::size_t c = 0; c < n; ++c) w.columns[c + 1] = w.columns[c] + weightOf(y.size(c));
  w.rows[0] = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t r = layout.rowBegin() + i;
    w.rows[i + 1] = w.rows[i] + weightOf(x.size(r)) * (w.columns[n] - w.columns[layout.firstColumn(r)]);
  }
  return w;
}

// The first entry at which the work of the entries before reaches about
// `target` (0 <= target <= total), at entry granularity.
std::int64_t entryAt(const Work& w, const Items& x, const MatrixLayout& layout, double target) {
  const std::size_t n = layout.columns();
  const std::size_t rows = layout.rowEnd() - layout.rowBegin();
  std::size_t i = static_cast<std::size_t>(std::upper_bound(w.rows.begin(), w.rows.end(), target) - w.rows.begin());
  i = std::clamp<std::size_t>(i, 1, rows) - 1;
  const std::size_t r = layout.rowBegin() + i;
  const std::size_t first = layout.firstColumn(r);
  const double within = w.columns[first] + (target - w.rows[i]) / weightOf(x.size(r));
  std::size_t c = static_cast<std::size_t>(
      std::lower_bound(w.columns.begin() + static_cast<std::ptrdiff_t>(first), w.columns.end(), within) -
      w.columns.begin());
  c = std::clamp(c, first, n);
  return layout.rowStart(r) + static_cast<std::int64_t>(c - first);
}

// Tile k holds entries bounds[k] .. bounds[k + 1] - 1, cut by the rules
// above for `workers` workers and a kernel taking up to `chunkPairs` pairs
// at once. Every tile holds at least one entry; there are at most
// O(workers * (kMiddleTilesPerWorker + kGuideShares * log(kFinestSplit)))
// tiles, plus one per pair when pairs are few.
WorkVector<std::int64_t> tileBounds(const Work& work, const Items& x, const MatrixLayout& layout, std::size_t workers,
                                    std::size_t chunkPairs) {
  const double total = work.total();
  const std::int64_t pairs = layout.pairs();
  const double share = total / static_cast<double>(workers);
  const double perPair = total / static_cast<double>(pairs);
  const double chunk = std::clamp(std::floor(static_cast<double>(kChunkCells) / perPair), 1.0,
                                  static_cast<double>(chunkPairs));
  const double least = std::min(share, chunk * perPair);
  const double middle = std::max(least, share / kMiddleTilesPerWorker);
  const double finest = std::max(least, middle / kFinestSplit);
  // Two passes over the same cuts: one counts them, one stores them, so
  // that the bounds are one allocation of their final size.
  auto cutAll = [&](auto&& emit) {
    std::int64_t last = 0;
    double done = 0.0;
    emit(last);
    while (last < pairs) {
      const double remaining = total - done;
      const double size = std::clamp(remaining / (kGuideShares * static_cast<double>(workers)), finest, middle);
      // The last piece joins the tile before when it would be a small one.
      const bool end = remaining - size < 0.5 * finest;
      const double target = end ? total : done + size;
      last = end ? pairs : std::clamp(entryAt(work, x, layout, target), last + 1, pairs);
      emit(last);
      done = target;
    }
  };
  std::size_t count = 0;
  cutAll([&](std::int64_t) { ++count; });
  WorkVector<std::int64_t> bounds(count);
  std::size_t k = 0;
  cutAll([&](std::int64_t entry) { bounds[k++] = entry; });
  return bounds;
}

// What the workers share.
struct Run {
  Run(const PairKernel& k, const Items& x_, const Items& y_, const MatrixLayout& l, std::span<double> o,
      std::span<const std::int64_t> b)
      : kernel(k), x(x_), y(y_), layout(l), out(o), bounds(b) {}

  const PairKernel& kernel;
  const Items& x;
  const Items& y;
  const MatrixLayout& layout;
  std::span<double> out;                 // kernel.outputs() matrices, one after the other
  std::span<const std::int64_t> bounds;  // tiles + 1 entries

  std::atomic<std::size_t> nextTile{0};
  std::atomic<std::int64_t> done{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};

  std::mutex mutex;
  std::condition_variable finished;
  // Workers not yet done, changed under `mutex` (and read without it by a
  // calling thread that waits for the last ones awake).
  std::atomic<std::size_t> running{0};
};

// Computes entries begin .. end - 1 in chunks, advancing `begin` past every
// chunk written; returns early (with begin short of end) on a stop request.
void computeRange(Run& run, std::int64_t& begin, std::int64_t end, Scratch* scratch) {
  const MatrixLayout& layout = run.layout;
  const std::size_t chunk = std::min(run.kernel.chunkPairs(), kMaxChunk);
  std::array<std::span<const double>, kMaxChunk> first, second;
  std::array<std::size_t, kMaxChunk> rows, columns;  // the items of each pair
  // A kernel of several distances per pair writes a chunk's values, value
  // after value, here; they go to their matrices after.
  const std::size_t outputs = run.kernel.outputs();
  const auto pairs = static_cast<std::size_t>(layout.pairs());
  const auto most = std::min<std::size_t>(chunk, static_cast<std::size_t>(end - begin));  // no more than the tile's
  const bool square = layout.isSquare();
  WorkVector<double> block(outputs > 1 || square ? checkedProduct(most, outputs) : 0);
  std::size_t r = layout.rowOf(begin);
  std::size_t c = layout.firstColumn(r) + static_cast<std::size_t>(begin - layout.rowStart(r));
  while (begin < end) {
    if (run.stop.load(std::memory_order_relaxed)) return;
    std::size_t k = 0;
    std::uint64_t cells = 0;
    while (k < chunk && begin + static_cast<std::int64_t>(k) < end) {
      const std::size_t n1 = run.x.size(r), n2 = run.y.size(c);
      const std::uint64_t pairCells = (std::uint64_t{n1} + 1) * (std::uint64_t{n2} + 1);
      if (k > 0 && cells + pairCells > kChunkCells) break;
      cells += pairCells;
      first[k] = run.x.values(r);
      second[k] = run.y.values(c);
      rows[k] = r;
      columns[k] = c;
      ++k;
      if (++c == layout.columns()) {
        ++r;
        c = layout.firstColumn(r);
      }
    }
    if (outputs == 1 && !square) {
      run.kernel.distancesOf(std::span(first.data(), k), std::span(second.data(), k), std::span(rows.data(), k),
                             std::span(columns.data(), k), run.out.subspan(static_cast<std::size_t>(begin), k),
                             scratch);
    } else {
      run.kernel.distancesOf(std::span(first.data(), k), std::span(second.data(), k), std::span(rows.data(), k),
                             std::span(columns.data(), k), std::span(block.data(), k * outputs), scratch);
      if (square) {
        // The upper half here; the tile's mirror when the tile is done.
        const std::size_t n = layout.columns();
        for (std::size_t v = 0; v < outputs; ++v) {
          double* const matrix = run.out.data() + v * n * n;
          for (std::size_t p = 0; p < k; ++p) matrix[rows[p] * n + columns[p]] = block[v * k + p];
        }
      } else {
        for (std::size_t v = 0; v < outputs; ++v)
          std::copy_n(block.data() + v * k, k, run.out.begin() + static_cast<std::ptrdiff_t>(v * pairs) + begin);
      }
    }
    begin += static_cast<std::int64_t>(k);
    run.done.fetch_add(static_cast<std::int64_t>(k), std::memory_order_relaxed);
  }
}

// The lower half of a square matrix for the pairs of entries begin .. end - 1,
// copied from their upper places (written before by the same thread). Column
// by column of the upper half, so that each row of the lower half is written
// in one contiguous run while the few rows of the tile that are read stay in
// the cache (pair by pair, every value would land on a line and a page of
// its own).
void mirrorTile(Run& run, std::int64_t begin, std::int64_t end) noexcept {
  if (begin >= end) return;
  const MatrixLayout& layout = run.layout;
  const std::size_t n = layout.columns();
  const std::size_t first = layout.rowOf(begin), last = layout.rowOf(end - 1);
  // Row first holds columns from firstBegin on, row last those before lastEnd.
  const std::size_t firstBegin = layout.firstColumn(first) + static_cast<std::size_t>(begin - layout.rowStart(first));
  const std::size_t lastEnd = layout.firstColumn(last) + static_cast<std::size_t>(end - layout.rowStart(last));
  for (std::size_t v = 0; v < run.kernel.outputs(); ++v) {
    double* const matrix = run.out.data() + v * n * n;
    for (std::size_t c = first + 1; c < n; ++c) {
      double* const into = matrix + c * n;
      const std::size_t top = std::min(last, c - 1);
      for (std::size_t r = first; r <= top; ++r) {
        if ((r == first && c < firstBegin) || (r == last && c >= lastEnd)) continue;
        into[r] = matrix[r * n + c];
      }
    }
  }
}

// Tile t: its entries computed, or, after a stop request (or a failure of
// its own), the ones not computed marked NaN.
void runTile(Run& run, std::size_t t, Scratch* scratch) noexcept {
  std::int64_t begin = run.bounds[t];
  const std::int64_t end = run.bounds[t + 1];
  if (!run.stop.load(std::memory_order_relaxed)) {
    try {
      computeRange(run, begin, end, scratch);
    } catch (...) {  // working memory of a pair that could not be had
      run.failed.store(true);
      run.stop.store(true);
    }
  }
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const MatrixLayout& layout = run.layout;
  if (layout.isSquare()) {
    if (begin < end) {
      const std::size_t n = layout.columns();
      std::size_t r = layout.rowOf(begin);
      std::size_t c = layout.firstColumn(r) + static_cast<std::size_t>(begin - layout.rowStart(r));
      for (std::int64_t e = begin; e < end; ++e) {
        for (std::size_t v = 0; v < run.kernel.outputs(); ++v) run.out[v * n * n + r * n + c] = kNaN;
        if (++c == n) {
          ++r;
          c = layout.firstColumn(r);
        }
      }
    }
    mirrorTile(run, run.bounds[t], end);
    return;
  }
  const auto pairs = static_cast<std::ptrdiff_t>(layout.pairs());
  for (std::size_t v = 0; v < run.kernel.outputs(); ++v)
    std::fill(run.out.begin() + static_cast<std::ptrdiff_t>(v) * pairs + begin,
              run.out.begin() + static_cast<std::ptrdiff_t>(v) * pairs + end, kNaN);
}

// One worker's share: tiles taken until none is left. After a stop request (or a
// failure of its own) it keeps taking tiles, but only to mark them NaN, so
// that on return every entry is either computed or NaN.
void takeTiles(Run& run, Scratch* scratch) noexcept {
  const std::size_t tiles = run.bounds.size() - 1;
  for (;;) {
    const std::size_t t = run.nextTile.fetch_add(1, std::memory_order_relaxed);
    if (t >= tiles) break;
    runTile(run, t, scratch);
  }
}

// A worker thread: takeTiles, then tells the calling thread it is done.
void work(Run& run, Scratch* scratch) noexcept {
  takeTiles(run, scratch);
  std::lock_guard lock(run.mutex);
  --run.running;
  run.finished.notify_all();
}

// The slots of a run on the pool: slot w is a worker with scratch[w].
struct PoolJob {
  Run* run;
  std::unique_ptr<Scratch>* scratch;
};

void workSlot(void* context, std::size_t slot) noexcept {
  const PoolJob& job = *static_cast<const PoolJob*>(context);
  work(*job.run, job.scratch[slot].get());
}

// A small run on the calling thread: the tiles in order, the progress
// callback asked between tiles once kProgressMilliseconds have passed.
// Returns whether the callback asked to stop.
bool workHere(Run& run, Scratch* scratch, const RunControl& control) noexcept {
  const std::size_t tiles = run.bounds.size() - 1;
  bool cancelled = false;
  auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgressMilliseconds);
  for (std::size_t t = 0; t < tiles; ++t) {
    runTile(run, t, scratch);
    if (control.progress && !run.stop.load(std::memory_order_relaxed) && t + 1 < tiles &&
        std::chrono::steady_clock::now() >= next) {
      if (control.progress(run.done.load(), run.layout.pairs(), control.userData) != 0) {
        cancelled = true;
        run.stop.store(true);
      }
      next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgressMilliseconds);
    }
  }
  return cancelled;
}

// The outcome of a run whose workers have all returned.
Outcome finish(Run& run, bool cancelled, const RunControl& control, std::int64_t pairs) {
  if (run.failed.load()) return checks::refuse(POINTPROTO_REASON_OUT_OF_MEMORY).by("a pair");
  if (cancelled) return checks::refuse(POINTPROTO_REASON_CANCELLED);
  if (control.progress) control.progress(pairs, pairs, control.userData);
  return {};
}

}  // namespace

Outcome computeMatrix(const PairKernel& kernel, const Items& x, const Items& y, const MatrixLayout& layout,
                      const RunControl& control, std::span<double> out) {
  const std::int64_t pairs = layout.pairs();
  if (layout.isSquare()) {
    const std::size_t n = layout.columns();
    for (std::size_t v = 0; v < kernel.outputs(); ++v)
      for (std::size_t i = 0; i < n; ++i) out[v * n * n + i * (n + 1)] = 0.0;
  }
  if (pairs == 0) {
    if (control.progress) control.progress(0, 0, control.userData);
    return {};
  }
  const bool perCall = threadsPerCall();
  const Sizing sizing = perCall ? kPerCall : kOnPool;
  const Work estimated = estimate(x, y, layout);
  const double total = estimated.total();
  const bool here = total <= sizing.inlineCells;
  const double byWork = std::max(1.0, std::ceil(total / sizing.workerCells));
  const std::size_t workers = here ? 1
                                   : std::min({control.nThreads, static_cast<std::size_t>(pairs),
                                               byWork < static_cast<double>(control.nThreads)
                                                   ? static_cast<std::size_t>(byWork)
                                                   : control.nThreads});
  const double cellsPerPair = total / static_cast<double>(pairs);
  WorkVector<std::int64_t> bounds = tileBounds(estimated, x, layout, workers,
                                               std::min(
                                                   {kernel.chunkPairs(), kMaxChunk,
                                                    std::max<std::size_t>(1, kernel.fullTilePairs(cellsPerPair))}));
  std::vector<std::unique_ptr<Scratch>> scratch(workers);
  for (auto& s : scratch) s = kernel.makeScratch(x.largest(), y.largest());

  Run run(kernel, x, y, layout, out, bounds);
  if (here) {
    const bool stopped = workHere(run, scratch[0].get(), control);
    return finish(run, stopped, control, pairs);
  }
  // The workers: threads of the pool when it is free, else threads of the
  // call's own; without a progress callback to call, the calling thread is
  // one of them (one thread fewer to wake, and none to wake it at the end).
  // With one, it only calls it, so that it is called every
  // kProgressMilliseconds whatever a tile costs.
  const bool callerWorks = !perCall && !control.progress;
  const std::size_t helpers = callerWorks ? workers - 1 : workers;
  PoolJob job{&run, scratch.data() + (callerWorks ? 1 : 0)};
  run.running = helpers;
  Pool* pool = perCall || helpers == 0 ? nullptr : startOnPool(helpers, workSlot, &job);
  std::vector<std::thread> threads;
  if (!pool && helpers > 0) {
    run.running = 0;
    threads.reserve(helpers);
    for (std::size_t w = 0; w < helpers; ++w) {
      std::lock_guard lock(run.mutex);
      try {
        threads.emplace_back(work, std::ref(run), job.scratch[w].get());
        ++run.running;
      } catch (const std::system_error&) {
        break;  // the threads that did start do all the work
      }
    }
    if (threads.empty() && !callerWorks) return checks::refuse(POINTPROTO_REASON_OUT_OF_MEMORY).by("the threads");
  }
  // Once every tile is handed out, the pool's threads that have not
  // started yet are not waited for (a thread woken late, or left without a
  // core on a busy machine, would hold the call for nothing).
  const std::size_t tiles = bounds.size() - 1;
  bool revoked = false;
  auto revokeIdle = [&](std::unique_lock<std::mutex>& lock) {
    if (!pool || revoked || run.nextTile.load(std::memory_order_relaxed) < tiles) return;
    revoked = true;
    lock.unlock();
    const std::size_t idle = revokeUnclaimed(pool);
    lock.lock();
    run.running -= idle;
  };
  if (callerWorks) {
    takeTiles(run, scratch[0].get());
    std::unique_lock lock(run.mutex);
    revokeIdle(lock);
    lock.unlock();
    // The last tiles are being computed: the calling thread waits awake a
    // little (yielding its core to anyone who needs it), so that no one has
    // to wake it when they end, then asleep.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kAwakeMicroseconds);
    while (run.running.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }

  bool cancelled = false;
  {
    std::unique_lock lock(run.mutex);
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgressMilliseconds);
    while (revokeIdle(lock), run.running > 0) {
      if (!control.progress || cancelled) {
        run.finished.wait(lock);
        continue;
      }
      // Woken when a worker ends: the last, or the first to find no tile
      // left (then the threads not started are taken back, above).
      if (run.finished.wait_until(lock, next, [&] {
            return run.running == 0 || (pool && !revoked && run.nextTile.load(std::memory_order_relaxed) >= tiles);
          }))
        continue;
      lock.unlock();
      const std::int32_t answer = control.progress(run.done.load(), pairs, control.userData);
      lock.lock();
      next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProgressMilliseconds);
      if (answer != 0) {
        cancelled = true;
        run.stop.store(true);
      }
    }
  }
  for (std::thread& t : threads) t.join();
  releasePool(pool);
  return finish(run, cancelled, control, pairs);
}

}  // namespace pointproto::batch
