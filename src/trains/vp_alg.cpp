#include "trains/vp_alg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "trains/vp_trace.h"
#include "trains/vp_wavefront.h"

namespace pointproto::trains {
namespace {

enum Move : std::uint64_t { kDelete = kMoveDelete, kInsert = kMoveInsert, kPair = kMovePair };

// Moves are kept at two bits per cell, 32 cells to a 64-bit word; each row of
// the table starts on a word of its own.
constexpr std::size_t kCellsPerWord = 32;

// One cell of the recurrence: the cheaper unmatched move (the deletion on
// equal cost), replaced by the pair only where the pair is strictly cheaper.
struct Cell {
  double value;
  std::uint64_t move;
};

inline Cell cell(double left, double up, double diagonal, double x, double y, const VpCosts& k) {
  const double a = left + k.insertCost;
  const double b = up + k.deleteCost;
  const double c = std::fabs(x - y) * k.shiftCost + diagonal;
  const double m = a < b ? a : b;
  const std::uint64_t code = b > a ? kInsert : kDelete;
  return m > c ? Cell{c, kPair} : Cell{m, code};
}

}  // namespace

double vpDistanceByRows(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  WorkVector<double> rows(checkedProduct(2, n2 + 1));
  double* prev = rows.data();
  double* cur = prev + (n2 + 1);
  prev[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) prev[j] = prev[j - 1] + costs.insertCost;
  const double* t2 = train2.data();
  for (std::size_t i = 1; i <= n1; ++i) {
    const double x = train1[i - 1];
    double left = prev[0] + costs.deleteCost;
    cur[0] = left;
    for (std::size_t j = 1; j <= n2; ++j) {
      left = cell(left, prev[j], prev[j - 1], x, t2[j - 1], costs).value;
      cur[j] = left;
    }
    std::swap(prev, cur);
  }
  return prev[n2];
}

double vpAlgByRows(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
                   std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const std::size_t words = (n2 + kCellsPerWord - 1) / kCellsPerWord;
  // Row i (1-based) of the moves occupies words (i - 1) * words ...
  WorkVector<std::uint64_t> moves(checkedProduct(n1, words));
  WorkVector<double> rows(checkedProduct(2, n2 + 1));
  double* prev = rows.data();
  double* cur = prev + (n2 + 1);
  prev[0] = 0.0;
  for (std::size_t j = 1; j <= n2; ++j) prev[j] = prev[j - 1] + costs.insertCost;

  const double* t2 = train2.data();
  for (std::size_t i = 1; i <= n1; ++i) {
    const double x = train1[i - 1];
    std::uint64_t* row = moves.data() + (i - 1) * words;
    double left = prev[0] + costs.deleteCost;
    cur[0] = left;
    for (std::size_t w = 0; w < words; ++w) {
      const std::size_t first = w * kCellsPerWord + 1;
      const std::size_t last = std::min(first + kCellsPerWord, n2 + 1);
      std::uint64_t packed = 0;
      for (std::size_t j = first; j < last; ++j) {
        const Cell c = cell(left, prev[j], prev[j - 1], x, t2[j - 1], costs);
        left = c.value;
        cur[j] = left;
        packed |= c.move << (2 * (j - first));
      }
      row[w] = packed;
    }
    std::swap(prev, cur);
  }
  const double dist = prev[n2];

  traceMatches(n1, n2, match1.data(), match2.data(), [&](std::size_t i, std::size_t j) {
    const std::uint64_t word = moves[(i - 1) * words + (j - 1) / kCellsPerWord];
    return (word >> (2 * ((j - 1) % kCellsPerWord))) & 3u;
  });
  return dist;
}

namespace {

// The wavefront sweeps whole strips of rows and a skew of as many columns,
// and sets up its inputs per call: on small tables (a few hundred
// nanoseconds) the row-by-row form is as fast or faster. It takes every
// train under finite costs.
bool wavefrontPays(std::size_t n1, std::size_t n2, const VpCosts& costs) {
  constexpr std::size_t kLeastSide = 6, kLeastCells = 160;
  return n1 >= kLeastSide && n2 >= kLeastSide && n1 * n2 >= kLeastCells && wavefront::takes(costs);
}

}  // namespace

double vpDistance(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs) {
  if (!wavefrontPays(train1.size(), train2.size(), costs)) return vpDistanceByRows(train1, train2, costs);
  return wavefront::distance(train1, train2, costs);
}

double vpAlg(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  if (!wavefrontPays(train1.size(), train2.size(), costs)) return vpAlgByRows(train1, train2, costs, match1, match2);
  return wavefront::align(train1, train2, costs, match1, match2);
}

}  // namespace pointproto::trains
