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
std::optional<double> addPTPt(const Collection& collection, std::span<const std::int32_t> protoMatch,
                              const CandidateTable& cand, const distance::CostModel& model,
                              const distance::MatchSettings& settings, const LatticeSettings& lattice,
                              std::span<double> workProto, std::size_t nWorkProto,
                              std::span<double> boxLower, std::span<double> boxUpper);

class LatticeEvaluator;

// addPTPt with the lattice evaluation of the caller: `evaluator` holds the
// nWorkProto points of workProto as its fixed points.
std::optional<double> searchPoint(LatticeEvaluator& evaluator, const Collection& collection,
                                  std::span<const std::int32_t> protoMatch, const CandidateTable& cand,
                                  const distance::CostModel& model, const distance::MatchSettings& settings,
                                  const LatticeSettings& lattice, std::span<double> workProto,
                                  std::size_t nWorkProto, std::span<double> boxLower, std::span<double> boxUpper);

struct PrototypeResult {
  std::size_t nProto = 0;
  double objective = 0.0;
};

// Builds the marginal prototype of the collection: at most maxPatternSize
// points, point-major into proto (room for maxPatternSize points), each
// coordinate value taken from the candidate values of dimTolerance. A point
// is kept unless it raises the objective; the collection is re-matched after
// every attempt, so protoMatch (nPoints entries) ends as the matching against
// the returned prototype. With no points, no patterns or no coordinates the
// prototype is empty with objective 0. Throws std::bad_alloc when working
// memory cannot be had.
PrototypeResult margPT(const Collection& collection, const distance::CostModel& model,
                       const distance::MatchSettings& settings, const LatticeSettings& lattice,
                       std::span<const double> dimTolerance, std::size_t maxPatternSize,
                       std::span<double> proto, std::span<std::int32_t> protoMatch);

// margPT telling `observer` (when not null) after every kept point, out of
// maxPatternSize. A separate name rather than a defaulted parameter, so that
// margPT keeps its type for the callers that take its address.
PrototypeResult margPTWithProgress(const Collection& collection, const distance::CostModel& model,
                                   const distance::MatchSettings& settings, const LatticeSettings& lattice,
                                   std::span<const double> dimTolerance, std::size_t maxPatternSize,
                                   std::span<double> proto, std::span<std::int32_t> protoMatch,
                                   ProgressObserver* observer);

}  // namespace pointproto::marginal
