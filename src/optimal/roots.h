// Square roots of a run of doubles, in the vector units the CPU has.
#pragma once

#include <cstddef>
#include <string>

namespace pointproto::optimal {

// values[k] = std::sqrt(values[k]) + 0.0 for every k < n: the root term of
// the point-pair cost with no separate term (distance/point_cost.h). The
// same bits on every target: the square root is correctly rounded in every
// lane, as in the scalar function.
void squareRoots(double* values, std::size_t n);

// The name of the target squareRoots runs on.
std::string rootsTarget();

}  // namespace pointproto::optimal
