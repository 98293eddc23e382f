#include "trains/vp_alg.h"

#include <algorithm>
#include <cmath>

#include "common/boundary.h"
#include "common/work_vector.h"

namespace pointproto::trains {
namespace {

enum Move : std::uint8_t { kNone = 0, kDelete = 1, kInsert = 2, kPair = 3 };

}  // namespace

double vpAlg(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2) {
  const std::size_t n1 = train1.size();
  const std::size_t n2 = train2.size();
  const std::size_t width = n2 + 1;
  const std::size_t cells = checkedProduct(n1 + 1, width);
  WorkVector<double> d(cells);
  WorkVector<std::uint8_t> moves(cells, kNone);
  auto at = [width](std::size_t i, std::size_t j) { return i * width + j; };

  d[0] = 0.0;
  for (std::size_t i = 1; i <= n1; ++i) d[at(i, 0)] = d[at(i - 1, 0)] + costs.deleteCost;
  for (std::size_t j = 1; j <= n2; ++j) d[at(0, j)] = d[at(0, j - 1)] + costs.insertCost;

  for (std::size_t i = 1; i <= n1; ++i) {
    for (std::size_t j = 1; j <= n2; ++j) {
      const double a = d[at(i, j - 1)] + costs.insertCost;
      const double b = d[at(i - 1, j)] + costs.deleteCost;
      const double c = std::fabs(train1[i - 1] - train2[j - 1]) * costs.shiftCost + d[at(i - 1, j - 1)];
      const double m = a < b ? a : b;
      const std::uint8_t code = b > a ? kInsert : kDelete;
      if (m > c) {
        d[at(i, j)] = c;
        moves[at(i, j)] = kPair;
      } else {
        d[at(i, j)] = m;
        moves[at(i, j)] = code;
      }
    }
  }
  const double dist = d[at(n1, n2)];

  std::fill(match1.begin(), match1.end(), -1);
  std::fill(match2.begin(), match2.end(), -1);
  std::size_t i = n1, j = n2;
  while (i > 0 && j > 0) {
    switch (moves[at(i, j)]) {
      case kPair:
        match1[i - 1] = static_cast<std::int32_t>(j - 1);
        match2[j - 1] = static_cast<std::int32_t>(i - 1);
        --i;
        --j;
        break;
      case kInsert:
        --j;
        break;
      default:
        --i;
        break;
    }
  }
  return dist;
}

}  // namespace pointproto::trains
