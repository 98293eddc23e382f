// The distance of one pair of items under one metric, for every metric of
// the registry behind one interface. makePairKernel is the one place that
// maps a metric id to its kernel; the settings come checked (src/checks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "batch/collection.h"
#include "batch/outcome.h"
#include "checks/settings.h"

namespace pointproto::batch {

// Working memory of one thread, made before the run so that no entry is
// written when it cannot be had.
class Scratch {
 public:
  virtual ~Scratch() = default;
};

class PairKernel {
 public:
  virtual ~PairKernel() = default;

  // The most pairs one call to distances() takes: a kernel that fills vector
  // lanes with pairs of their own asks for several, the others for one, so
  // that the run can stop between any two pairs.
  virtual std::size_t chunkPairs() const noexcept { return 1; }

  // The fewest pairs of about `cellsPerPair` cells each a tile should hold
  // for the kernel's lanes to be as busy as with a full chunk (a tile of
  // fewer costs more per cell; of more, balances worse at the end of a run).
  virtual std::size_t fullTilePairs(double /*cellsPerPair*/) const noexcept { return chunkPairs(); }

  // Distances per pair (a list setting's length): distances() then writes
  // out[v * k + p] for value v of pair p of a chunk of k pairs.
  virtual std::size_t outputs() const noexcept { return 1; }

  // Per-thread memory for items of at most largest1 (first item) and
  // largest2 (second item) points. Throws std::bad_alloc.
  virtual std::unique_ptr<Scratch> makeScratch(std::size_t /*largest1*/, std::size_t /*largest2*/) const {
    return nullptr;
  }

  // out[k] = the distance from first[k] to second[k], each span holding an
  // item's values (size * nDims doubles). Throws std::bad_alloc.
  virtual void distances(std::span<const std::span<const double>> first,
                         std::span<const std::span<const double>> second, std::span<double> out,
                         Scratch* scratch) const = 0;

  // The same, told the items of each pair: rows[k] is first[k]'s item in x,
  // columns[k] second[k]'s in y (for settings given per item). The kernels
  // without such settings ignore them.
  virtual void distancesOf(std::span<const std::span<const double>> first,
                           std::span<const std::span<const double>> second, std::span<const std::size_t> /*rows*/,
                           std::span<const std::size_t> /*columns*/, std::span<double> out, Scratch* scratch) const {
    distances(first, second, out, scratch);
  }
};

// What the entries of a matrix are.
enum class Entries {
  kRoutine,    // the single routine's own value (vpAlg, msuDist with its cap, stdist, optimalDistance)
  kDirectSum,  // the checked layer's distance (pointproto_distance), bit for bit
};

// The kernel of a metric of the registry for items of nDims coordinates.
// A per-item setting (vanrossum's timeStop) holds row r's value at entry r
// and column c's at entry columnEntries + c (a pairwise matrix: 0; a cross
// matrix: x's count). Throws std::bad_alloc.
std::unique_ptr<PairKernel> makePairKernel(std::int32_t metric, const checks::Settings& settings, std::size_t nDims,
                                           Entries entries, std::size_t columnEntries = 0);

// The marks of a collection beside its values: the item whose values start
// at values + k * nDims has its marks from marks + k. marks NULL: none.
struct MarkedValues {
  const double* values = nullptr;
  const std::int32_t* marks = nullptr;
  std::size_t points = 0;  // the collection's points: the extent of marks
};

// The kernel of a metric that reads marks (multiunit; optimal and
// vanrossum with marks), for first items of x and second items of y, each
// entry the checked single distance of the pair with its marks (items
// taken as they are, in the caller's order): the items' spans must lie in
// the collections' values, as the matrix reads them in place. Throws
// std::bad_alloc, and std::logic_error for a span outside its collection.
std::unique_ptr<PairKernel> makeMarkedKernel(std::int32_t metric, const checks::Settings& settings, std::size_t nDims,
                                             MarkedValues x, MarkedValues y, std::size_t columnEntries = 0);

}  // namespace pointproto::batch
