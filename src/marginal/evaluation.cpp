/*
 * Prices lattice points against a collection and matches a collection to a prototype. Pricing goes
 * to a LatticeEvaluator built for the one call, while matching runs the distance routine once per
 * non-empty pattern. That routine takes column-major points, so matching rearranges the prototype
 * once and gathers each pattern in turn.
 */
#include "marginal/evaluation.h"

#include <algorithm>

#include "common/boundary.h"
#include "common/patterns.h"
#include "common/work_vector.h"
#include "marginal/lattice_evaluator.h"

namespace pointproto::marginal {

namespace {

// Column-major copy (nRows rows) of the first nPoints points of a
// point-major prototype.
void toColumnMajor(std::span<const double> pointMajor, std::size_t nPoints, std::size_t nDims, std::size_t nRows,
                   std::span<double> out) {
  // With nRows 3 and nDims 2, coordinate 1 of point 1 moves from index 1 * 2 + 1 = 3 to 1 + 1 * 3
  // = 4.
  for (std::size_t i = 0; i < nPoints; ++i)
    for (std::size_t k = 0; k < nDims; ++k) out[i + k * nRows] = pointMajor[i * nDims + k];
}

}  // namespace

void checkLattice(const LabelledCollection& collection, std::span<const double> lattice, std::size_t nLattice,
                  std::span<const double> workProto, std::size_t nWorkProto, const distance::CostModel& model,
                  const distance::MatchSettings& settings, std::span<double> latticeObjectives) {
  // Skips the evaluator's constructor, which gathers every pattern whatever the lattice size.
  if (nLattice == 0) return;
  LatticeEvaluator(collection, workProto, nWorkProto, model, settings).evaluate(lattice, nLattice, latticeObjectives);
}

void adjustMatch(const LabelledCollection& collection, std::span<const double> proto, std::size_t nProto,
                 const distance::CostModel& model, const distance::MatchSettings& settings,
                 std::span<std::int32_t> protoMatch) {
  std::fill_n(protoMatch.begin(), collection.nPoints, kUnmatched);
  const std::size_t nDims = collection.nDims;
  WorkVector<double> columns(checkedProduct(nProto, nDims));
  toColumnMajor(proto, nProto, nDims, nProto, columns);

  const PatternGroups groups = groupByPattern(collection.labels.first(collection.nPoints), collection.nPatterns);
  WorkVector<double> pattern;
  WorkVector<std::int32_t> match1(nProto), match2;
  for (std::size_t p = 0; p < collection.nPatterns; ++p) {
    const std::span<const std::size_t> members = groups.members(p);
    const std::size_t count = members.size();
    if (count == 0) continue;  // nothing to write
    // One buffer serves all patterns; count is also the column stride, so the layout changes with
    // it.
    pattern.resize(checkedProduct(count, nDims));
    for (std::size_t l = 0; l < count; ++l)
      for (std::size_t d = 0; d < nDims; ++d) pattern[l + d * count] = collection.value(members[l], d);
    match2.resize(count);
    distance::stdist(columns, nProto, pattern, count, model, settings, match1, match2);
    // match2 is indexed by position within the pattern: with members 4 and 9, match2[1] goes to
    // protoMatch[9].
    for (std::size_t l = 0; l < count; ++l) protoMatch[members[l]] = match2[l];
  }
}

}  // namespace pointproto::marginal
