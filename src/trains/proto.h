// Greedy prototypes of a labelled collection of spike trains.
#pragma once

#include <cstdint>
#include <span>

#include "common/collection.h"
#include "common/progress.h"
#include "common/work_vector.h"

namespace pointproto::trains {

struct ProtoSettings {
  std::int32_t maxProto = 0;
  double shiftCost = 0.0;
  double insertCost = 0.0;  // a time of a train left unmatched
  double deleteCost = 0.0;  // a prototype time left unmatched
  double tolerance = 0.0;
  double candGap = 0.0;
};

struct ProtoResult {
  std::int32_t nProto = 0;
  double objective = 0.0;
};

// The trains of a collection, each sorted ascending, stored one after the
// other: train p occupies times[start[p] .. start[p + 1]). Times whose label
// lies outside 1 .. nPatterns belong to no train.
struct SortedTrains {
  WorkVector<double> times;
  WorkVector<std::size_t> start;

  std::span<const double> train(std::size_t p) const {
    return std::span<const double>(times).subspan(start[p], start[p + 1] - start[p]);
  }
};

// Extracts and sorts every train once. Throws std::bad_alloc.
SortedTrains extractTrains(const LabelledCollection& collection);

// Candidate times: points[0], then every point farther than candGap from all
// candidates listed before it (points[0] is compared with itself too). With
// a negative gap that is every time, and points[0] twice. Throws
// std::bad_alloc.
WorkVector<double> candidateList(std::span<const double> points, double candGap);

// Grow the prototype one candidate time per step under the edit distance
// (vpProto) or the nearest-neighbour matching distance (msuProto). The times
// are written to `proto` in order of addition; at most min(maxProto,
// proto.size()) of them. Working storage is sized from the collection.
// Throws std::bad_alloc when it cannot be had.
ProtoResult vpProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto);
ProtoResult msuProto(const LabelledCollection& collection, const ProtoSettings& settings, std::span<double> proto);

// The same builders telling `observer` (when not null) after every added
// time, out of min(maxProto, proto.size()). Separate names rather than a
// defaulted parameter, so that the builders above keep their type for the
// callers that take their address.
ProtoResult vpProtoWithProgress(const LabelledCollection& collection, const ProtoSettings& settings,
                                std::span<double> proto, ProgressObserver* observer);
ProtoResult msuProtoWithProgress(const LabelledCollection& collection, const ProtoSettings& settings,
                                 std::span<double> proto, ProgressObserver* observer);

}  // namespace pointproto::trains
