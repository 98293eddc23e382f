// The cost settings shared by the grid prototype routines.
#pragma once

#include <cstddef>

#include "common/collection.h"
#include "common/unmatched.h"
#include "distance/point_cost.h"

namespace pointproto::grid {

// The point-pair cost and the two costs of unmatched points: insertCost for a
// collection point, deleteCost for a prototype point left unmatched in a
// pattern.
struct CostSettings {
  distance::CostModel model;
  double insertCost = 0.0;
  double deleteCost = 0.0;

  std::size_t nDims() const noexcept { return model.nDims(); }
};

}  // namespace pointproto::grid
