/*
 * Checks pointCost on worked examples and on strided input. Coordinates of nonzero kind join in
 * one Euclidean distance that is raised to the power, while those of kind 0 each add their own
 * weighted power.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "distance/point_cost.h"

using pointproto::distance::CostModel;
using pointproto::distance::pointCost;

namespace {

struct CostCase {
  const char* name;
  std::vector<double> x, y, weights;
  std::vector<int> kinds;
  double power;
  double expected;
};

TEST(PointCost, CasesByKindWeightAndPower) {
  // The weight enters the Euclidean part before the power, (2 * 3)^2 = 36, but multiplies a
  // separate term after it, 3^2 * 2 = 18. In the mixed case the parts add up: 5 + 2 * 3 = 11.
  const CostCase cases[] = {
      {"identical points", {1, 2}, {1, 2}, {1, 1}, {1, 0}, 1.0, 0.0},
      {"euclidean weight 2, p 1", {0}, {3}, {2}, {1}, 1.0, 6.0},
      {"separate weight 2, p 1", {0}, {3}, {2}, {0}, 1.0, 6.0},
      {"euclidean weight 2, p 2", {0}, {3}, {2}, {1}, 2.0, 36.0},
      {"separate weight 2, p 2", {0}, {3}, {2}, {0}, 2.0, 18.0},
      {"negative euclidean weight acts as its absolute value", {0}, {3}, {-2}, {1}, 1.0, 6.0},
      {"negative separate weight makes the term negative", {0}, {3}, {-2}, {0}, 1.0, -6.0},
      {"3-4-5 triangle", {0, 0}, {3, 4}, {1, 1}, {1, 1}, 1.0, 5.0},
      {"mixed groups", {0, 0, 0}, {3, 4, 2}, {1, 1, 3}, {1, 1, 0}, 1.0, 11.0},
      {"no coordinate, p 1", {}, {}, {}, {}, 1.0, 0.0},
      {"no coordinate, p 0", {}, {}, {}, {}, 0.0, 1.0},
      {"only separate, p 0: 0^0 plus the weights", {0}, {5}, {2}, {0}, 0.0, 3.0},
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> kinds(c.kinds.begin(), c.kinds.end());
    const CostModel model{c.weights, kinds, c.power};
    EXPECT_DOUBLE_EQ(pointCost(c.x, c.y, model), c.expected) << c.name;
    // Compared exactly, as changing the order of the points only flips the sign of each
    // difference.
    EXPECT_EQ(pointCost(c.x, c.y, model), pointCost(c.y, c.x, model)) << c.name << ": symmetric";
  }
}

TEST(PointCost, StridedAccessReadsColumnMajorPoints) {
  // Two points of a column-major pattern of 3 rows: stride 3.
  const std::vector<double> pattern = {0, 10, 20, 0, 30, 40};
  // Coordinate k of point i is at i + 3k, so the points are (0, 0) and (10, 30); a stride of 1
  // would read (0, 10) and (10, 20).
  const std::vector<double> w = {1, 1};
  const std::vector<std::int32_t> kinds = {1, 1};
  const CostModel model{w, kinds, 1.0};
  const double expected = std::sqrt(10.0 * 10.0 + 30.0 * 30.0);
  EXPECT_EQ(pointCost(&pattern[0], 3, &pattern[1], 3, model), expected);
}

}  // namespace
