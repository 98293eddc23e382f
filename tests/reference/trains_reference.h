// Plain versions of the spike-train routines, every step carried out in full:
// a selection sort, an edit distance over full tables, and
// prototypes that price every candidate with a complete distance. The tests
// and the benchmark compare the library's faster paths with these.
#pragma once

#include <cstdint>
#include <span>

#include "trains/proto.h"
#include "trains/vp_alg.h"

namespace pointproto::reference::trains {

using pointproto::trains::ProtoResult;
using pointproto::trains::ProtoSettings;
using pointproto::trains::VpCosts;

// Selection sort: n passes over a working copy with placed flags.
void sortThis(std::span<double> vec);

// Full (n1 + 1) x (n2 + 1) cost table of doubles and a move table of one
// byte per cell.
double vpAlg(std::span<const double> train1, std::span<const double> train2, const VpCosts& costs,
             std::span<std::int32_t> match1, std::span<std::int32_t> match2);

// Every candidate prototype sorted with the selection sort and priced by a
// complete vpAlg (with its matchings) or msuDist against every train.
ProtoResult vpProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto);
ProtoResult msuProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto);

}  // namespace pointproto::reference::trains
