// The marginal prototype search: one point by a shrinking lattice, and the
// driver that grows the prototype point by point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/progress.h"
#include "distance/stdist.h"
#include "marginal/collection.h"
#include "marginal/lattice.h"

namespace pointproto::marginal {

// The most lattices a point search evaluates is kPassLimit + 1.
inline constexpr int kPassLimit = 20;

// Shrinks the box around point `best` (nDims values) of a point-major lattice:
// per coordinate each bound moves to the halfway point between the best value
// and the nearest lattice value on its side, when that is strictly inside the
// current bound; a side without a lattice value beyond the best stays.
void shrinkBox(std::span<const double> lattice, std::size_t nLattice, std::span<const double> best,
               std::span<double> boxLower, std::span<double> boxUpper);

// Searches for the point to add to the nWorkProto points of workProto
// (point-major, room for one more point): scores the candidate values once
// against protoMatch, then evaluates the lattice of the box, shrinks the box
// around its best point and rebuilds the lattice, until the lattice is a single
// point or kPassLimit + 1 lattices have been evaluated. Writes the first point
// of the last lattice after the last point of workProto and returns the best
// objective of the last pass. The box holds the last box on return. When a
// lattice comes out empty nothing is written and nothing is returned.
// Throws std::bad_alloc when working memory cannot be had.
std::optional<double> addPTPt(const LabelledCollection& collection, std::span<const std::int32_t> protoMatch,
                              const CandidateTable& cand, const distance::CostModel& model,
                              const distance::MatchSettings& settings, const LatticeSettings& lattice,
                              std::span<double> workProto, std::size_t nWorkProto, std::span<double> boxLower,
                              std::span<double> boxUpper);

// What the point search and the driver ask of their pricing, so that one
// driver serves the library's fast pricing and the plain one of the tests.
// The pricing holds the collection, the cost model, the settings and the
// fixed points (the prototype so far).
class Pricing {
 public:
  // margKernWMatch's scores of the candidate values against protoMatch.
  virtual void scoreCandidates(std::span<const std::int32_t> protoMatch, const CandidateTable& cand,
                               std::span<double> scores) = 0;
  // checkLattice's objectives of the nLattice points of `lattice` (point-
  // major), each as the next point after the fixed points.
  virtual void evaluate(std::span<const double> lattice, std::size_t nLattice, std::span<double> objectives) = 0;
  // `point` (nDims values) joins the fixed points, and protoMatch becomes
  // adjustMatch's matching of the collection against them.
  virtual void keep(const double* point, std::span<std::int32_t> protoMatch) = 0;

 protected:
  ~Pricing() = default;
};

// addPTPt with the caller's pricing, whose fixed points are the nWorkProto
// points of workProto (nDims coordinates each).
std::optional<double> searchPoint(Pricing& pricing, std::size_t nDims, std::span<const std::int32_t> protoMatch,
                                  const CandidateTable& cand, const LatticeSettings& lattice,
                                  std::span<double> workProto, std::size_t nWorkProto, std::span<double> boxLower,
                                  std::span<double> boxUpper);

struct PrototypeResult {
  std::size_t nProto = 0;
  double objective = 0.0;
};

// margPTWithProgress with the caller's pricing, which starts with no fixed
// points.
PrototypeResult growPrototype(Pricing& pricing, const LabelledCollection& collection, double insertCost,
                              const LatticeSettings& lattice, std::span<const double> dimTolerance,
                              std::size_t maxPatternSize, std::span<double> proto, std::span<std::int32_t> protoMatch,
                              ProgressObserver* observer);

// Builds the marginal prototype of the collection: at most maxPatternSize
// points, point-major into proto (room for maxPatternSize points), each
// coordinate value taken from the candidate values of dimTolerance. A point
// is kept unless it raises the objective; the collection is re-matched after
// every attempt, so protoMatch (nPoints entries) ends as the matching against
// the returned prototype. With no points, no patterns or no coordinates the
// prototype is empty with objective 0. Throws std::bad_alloc when working
// memory cannot be had.
PrototypeResult margPT(const LabelledCollection& collection, const distance::CostModel& model,
                       const distance::MatchSettings& settings, const LatticeSettings& lattice,
                       std::span<const double> dimTolerance, std::size_t maxPatternSize, std::span<double> proto,
                       std::span<std::int32_t> protoMatch);

// margPT telling `observer` (when not null) after every kept point, out of
// maxPatternSize. A separate name rather than a defaulted parameter, so that
// margPT keeps its type for the callers that take its address.
PrototypeResult margPTWithProgress(const LabelledCollection& collection, const distance::CostModel& model,
                                   const distance::MatchSettings& settings, const LatticeSettings& lattice,
                                   std::span<const double> dimTolerance, std::size_t maxPatternSize,
                                   std::span<double> proto, std::span<std::int32_t> protoMatch,
                                   ProgressObserver* observer);

}  // namespace pointproto::marginal
