// Small helpers for calling the spike-train core on vectors.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "trains/msu_dist.h"
#include "trains/proto.h"
#include "trains/vp_alg.h"

namespace pointproto::testing {

// Bit patterns, so that NaN compares with NaN and -0 differs from +0.
inline std::vector<std::uint64_t> bits(const std::vector<double>& v) {
  std::vector<std::uint64_t> out;
  for (double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
  return out;
}

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

using Train = std::vector<double>;

// match1 has one entry per time of the first train and match2 one per time of the second.
struct Alignment {
  std::vector<std::int32_t> match1, match2;
  double dist = 0.0;
};

inline Alignment runVpAlg(const Train& a, const Train& b, const trains::VpCosts& costs) {
  Alignment r;
  // vpAlg writes into buffers sized by the caller. The filler 99 makes an entry it left unwritten
  // visible in comparisons.
  r.match1.assign(a.size(), 99);
  r.match2.assign(b.size(), 99);
  r.dist = trains::vpAlg(a, b, costs, r.match1, r.match2);
  return r;
}

inline std::string show(const Train& t) {
  std::ostringstream out;
  // Seventeen significant digits identify a double exactly, so a failing input can be copied from
  // the message and run again.
  out.precision(17);
  out << '{';
  for (std::size_t i = 0; i < t.size(); ++i) out << (i ? ", " : "") << t[i];
  out << '}';
  return out.str();
}

// Small integer times, so that equal costs are common.
inline Train randomTrain(std::mt19937& rng, std::size_t n, int range, bool sorted) {
  // Both bounds are inclusive: range 8 gives nine possible times. Unless sorted is set, the times
  // stay in drawing order.
  std::uniform_int_distribution<int> time(0, range);
  Train t(n);
  for (double& v : t) v = time(rng);
  if (sorted) std::sort(t.begin(), t.end());
  return t;
}

// A labelled collection kept in vectors.
struct Collection {
  // points and labels run in parallel. Label p + 1 puts a time in the train whose weight is
  // weights[p]; label 0 puts it in none.
  std::vector<double> points;
  std::vector<std::int32_t> labels;
  std::size_t nPatterns = 0;
  std::vector<double> weights;

  // Each point is a single time, hence one dimension. nPoints counts unlabelled times too.
  LabelledCollection view() const {
    return {.points = points,
            .nPoints = points.size(),
            .nDims = 1,
            .labels = labels,
            .nPatterns = nPatterns,
            .patternWeights = weights};
  }

  std::string describe() const {
    std::ostringstream out;
    out.precision(17);
    out << "nPatterns " << nPatterns << " weights";
    for (double w : weights) out << ' ' << w;
    out << "\n points/labels:";
    for (std::size_t k = 0; k < points.size(); ++k) out << ' ' << points[k] << '/' << labels[k];
    return out.str();
  }
};

struct ProtoOutcome {
  std::vector<double> proto;  // the first nProto entries of the output
  trains::ProtoResult result;
};

template <class Builder>
ProtoOutcome runProto(Builder build, const Collection& c, const trains::ProtoSettings& s) {
  // A negative maxProto must become 0 before the cast, or it would turn into a huge size. A slot
  // counted in nProto but never written would show up as -12345.
  std::vector<double> out(static_cast<std::size_t>(std::max(s.maxProto, 0)), -12345.0);
  ProtoOutcome r;
  r.result = build(c.view(), s, std::span<double>(out));
  // Requires nProto to lie between 0 and the buffer size; outside that the iterator range is
  // invalid.
  r.proto.assign(out.begin(), out.begin() + r.result.nProto);
  return r;
}

inline std::string describe(const trains::ProtoSettings& s) {
  std::ostringstream out;
  out.precision(17);
  out << "maxProto " << s.maxProto << " shift " << s.shiftCost << " ins " << s.insertCost << " del " << s.deleteCost
      << " tol " << s.tolerance << " gap " << s.candGap;
  return out.str();
}

}  // namespace pointproto::testing
