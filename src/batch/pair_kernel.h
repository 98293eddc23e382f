// The distance of one pair of items under one metric, for every metric of
// the batch layer behind one interface. makePairKernel is the one place that
// maps a metric kind to its kernel and checks the metric's settings.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "batch/collection.h"
#include "batch/outcome.h"
#include "pointproto_batch.h"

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

  // What the items of both collections must be.
  virtual ItemKind itemKind() const noexcept = 0;

  // The most pairs one call to distances() takes: a kernel that fills vector
  // lanes with pairs of their own asks for several, the others for one, so
  // that the run can stop between any two pairs.
  virtual std::size_t chunkPairs() const noexcept { return 1; }

  // Per-thread memory for items of at most largest1 (first item) and
  // largest2 (second item) points. Throws std::bad_alloc.
  virtual std::unique_ptr<Scratch> makeScratch(std::size_t /*largest1*/, std::size_t /*largest2*/) const {
    return nullptr;
  }

  // out[k] = the distance from first[k] to second[k], each span holding an
  // item's values (size * nDims doubles), bit-identical to the single
  // routine on that pair in that order. Throws std::bad_alloc.
  virtual void distances(std::span<const std::span<const double>> first,
                         std::span<const std::span<const double>> second, std::span<double> out,
                         Scratch* scratch) const = 0;
};

// The kernel of `metric` for items of nDims coordinates, or the refusal of
// a setting (naming the field) or of a kind that is not available. nDims is
// only used by the pattern metrics and must already be >= 1. Throws
// std::bad_alloc.
Outcome makePairKernel(const pointproto_metric& metric, std::size_t nDims, std::unique_ptr<PairKernel>& kernel);

// The item kind a metric needs before its settings are checked, so that
// collections can be checked in the order of the arguments: trains for vp
// and msu, patterns otherwise.
ItemKind itemKindOf(const pointproto_metric& metric) noexcept;

}  // namespace pointproto::batch
