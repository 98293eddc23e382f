// The fast step of the greedy spike-train prototype builders: every
// candidate priced in time linear in each train's length from forward and
// backward edit-distance tables, with the plain distance called only where
// the rounding of the two could decide differently. Used by proto.cpp; the
// plain step lives there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "common/work_vector.h"
#include "trains/proto.h"
#include "trains/vp_alg.h"

namespace pointproto::trains {

// How a builder's distance relates to the edit distance on sorted trains:
// `shape` the edit-distance costs whose optimum the distance equals in exact
// arithmetic; `slack` a relative error the distance may carry beyond the
// rounding of that optimum; `trusted` the largest value the edit-distance
// form may stand in for (msuDist caps its results).
struct FastPricing {
  VpCosts shape;
  double slack = 0.0;
  double trusted = std::numeric_limits<double>::infinity();
};

// One step's outcome: whether a candidate lowers the objective by more than
// the tolerance, which one, and the weighted sum it gives.
struct ProtoChoice {
  bool found = false;
  double candidate = 0.0;
  double sum = 0.0;
};

// The plain weighted sum of distances of a sorted candidate prototype, in
// pattern order: what the plain step compares.
class ExactSum {
 public:
  virtual double operator()(std::span<const double> sortedProto) const = 0;

 protected:
  ~ExactSum() = default;
};

// Inputs for which every distance and weighted sum is a sum of finite
// non-negative terms that cannot overflow: there the rounding of any
// summation order is bounded, and the fast step applies.
bool boundedInputs(const LabelledCollection& collection, const ProtoSettings& settings);

// The fast step over the current prototype, kept sorted. The trains, the
// candidates and the collection must outlive it.
class FastStep {
 public:
  FastStep(const LabelledCollection& collection, const ProtoSettings& settings, const SortedTrains& trains,
           std::span<const double> candidates, const FastPricing& pricing);

  // The choice the plain step makes from `start` over the current
  // prototype; `exact` prices a candidate prototype where the rounding bound
  // cannot settle a comparison.
  ProtoChoice choose(double start, const ExactSum& exact);

  // `time` joins the current prototype.
  void add(double time);

 private:
  double exactSum(std::size_t q, const ExactSum& exact);
  void slotSums(std::span<const double> train);

  const LabelledCollection& c_;
  const ProtoSettings& s_;
  const SortedTrains& trains_;
  std::span<const double> candidates_;
  FastPricing pricing_;
  std::size_t longest_ = 0;

  WorkVector<double> sorted_;          // the current prototype, ascending
  WorkVector<double> candidateProto_;  // sorted prototype plus one candidate
  WorkVector<double> forward_, backward_, slotSums_;
  double unmatchedCandidate_ = 0.0;
  WorkVector<double> approx_, exact_;
  WorkVector<std::uint8_t> known_, unsure_;
  WorkVector<std::size_t> slot_;
};

}  // namespace pointproto::trains
