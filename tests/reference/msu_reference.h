// The nearest-neighbour spike-train distance in its plain form: an exhaustive
// search over every choice of the undecided times.
#pragma once

#include <span>

namespace pointproto::reference::trains {

double ppdist093004(std::span<const double> train1, std::span<const double> train2, double shiftCost,
                    double unmatchedCost);

}  // namespace pointproto::reference::trains
