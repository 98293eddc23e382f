#include "marginal/evaluation.h"

#include <algorithm>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "marginal/lattice_evaluator.h"

namespace pointproto::marginal {

namespace {

// Column-major copy (nRows rows) of the first nPoints points of a
// point-major prototype.
void toColumnMajor(std::span<const double> pointMajor, std::size_t nPoints, std::size_t nDims,
                   std::size_t nRows, std::span<double> out) {
  for (std::size_t i = 0; i < nPoints; ++i)
    for (std::size_t k = 0; k < nDims; ++k) out[i + k * nRows] = pointMajor[i * nDims + k];
}

}  // namespace

std::size_t gatherPattern(const Collection& collection, std::size_t p, WorkVector<double>& pattern,
                          WorkVector<std::size_t>* index) {
  std::size_t count = 0;
  for (std::size_t j = 0; j < collection.nPoints; ++j)
    if (collection.patternOf(j) == p) ++count;
  pattern.resize(checkedProduct(count, collection.nDims));
  if (index) index->resize(count);
  std::size_t row = 0;
  for (std::size_t j = 0; j < collection.nPoints; ++j) {
    if (collection.patternOf(j) != p) continue;
    for (std::size_t d = 0; d < collection.nDims; ++d) pattern[row + d * count] = collection.value(j, d);
    if (index) (*index)[row] = j;
    ++row;
  }
  return count;
}

void checkLattice(const Collection& collection, std::span<const double> lattice, std::size_t nLattice,
                  std::span<const double> workProto, std::size_t nWorkProto,
                  const distance::CostModel& model, const distance::MatchSettings& settings,
                  std::span<double> latticeObjectives) {
  if (nLattice == 0) return;
  LatticeEvaluator(collection, workProto, nWorkProto, model, settings).evaluate(lattice, nLattice, latticeObjectives);
}

void adjustMatch(const Collection& collection, std::span<const double> proto, std::size_t nProto,
                 const distance::CostModel& model, const distance::MatchSettings& settings,
                 std::span<std::int32_t> protoMatch) {
  std::fill_n(protoMatch.begin(), collection.nPoints, kUnmatched);
  const std::size_t nDims = collection.nDims;
  WorkVector<double> columns(checkedProduct(nProto, nDims));
  toColumnMajor(proto, nProto, nDims, nProto, columns);

  WorkVector<double> pattern;
  WorkVector<std::size_t> index;
  WorkVector<std::int32_t> match1(nProto), match2;
  for (std::size_t p = 0; p < collection.nPatterns; ++p) {
    const std::size_t count = gatherPattern(collection, p, pattern, &index);
    if (count == 0) continue;  // nothing to write
    match2.resize(count);
    distance::stdist(columns, nProto, pattern, count, model, settings, match1, match2);
    for (std::size_t l = 0; l < count; ++l) protoMatch[index[l]] = match2[l];
  }
}

}  // namespace pointproto::marginal
