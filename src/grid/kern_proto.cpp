#include "grid/kern_proto.h"

#include <algorithm>
#include <new>

#include "common/boundary.h"
#include "common/work_vector.h"
#include "grid/candidate_grid.h"
#include "grid/kern.h"

namespace pointproto::grid {
namespace {

// The growth loop with every candidate's per-pattern best values kept from
// one step to the next.
//
// Entry (j, p) holds what kern's scan finds for candidate j in pattern p:
// the value (deleteCost, or the lowest pointCost - insertCost below it over
// the unmatched points of p) and the first point reaching it. A step only
// takes points away from the unmatched ones, at most one per pattern; taking
// a point that is not an entry's best point leaves that entry as a new scan
// would find it (the same lowest value, first reached at the same point). So
// after a step only the entries whose best point was taken are scanned anew,
// and only the candidates with such an entry get their weighted sum anew. The
// values, the first-point rule, the sums in pattern order and the choice of
// candidate are those of the plain growth step.
//
// The entries whose best point is a given point are found through a list
// per point (linked through the entries), so a step visits only them rather
// than every candidate for every pattern (candidates x patterns per step,
// which grows as the cube of the patterns when the prototype and the grid
// grow with them): an entry joins the list of its best point when it is
// scanned, and leaves only when that point is taken, when the whole list is
// scanned anew and dropped. A step then costs the rescans it must make (one
// pass over their pattern's points each), one weighted sum over the
// patterns per candidate that changed (the sum is defined in pattern order,
// so it is redone whole to keep its bits), and the choice over the
// candidates.
class Growth {
 public:
  Growth(const LabelledCollection& c, const CostSettings& costs, const CandidateGrid& grid)
      : c_(c),
        costs_(costs),
        nDims_(costs.nDims()),
        nCandidates_(grid.nCandidates),
        nPatterns_(c.nPatterns),
        candidates_(checkedProduct(nCandidates_, nDims_)),
        groups_(groupByPattern(c.labels.first(c.nPoints), nPatterns_)),
        bestValue_(checkedProduct(nCandidates_, nPatterns_)),
        bestMember_(bestValue_.size()),
        nextSameBest_(bestValue_.size()),
        objective_(nCandidates_),
        changed_(nCandidates_, 0) {
    // Candidates point after point.
    for (std::size_t j = 0; j < nCandidates_; ++j)
      for (std::size_t d = 0; d < nDims_; ++d) candidates_[j * nDims_ + d] = grid.coords[j + d * nCandidates_];
    // The points of each pattern, in collection order, point after point.
    const std::size_t members = groups_.member.size();
    memberCoords_.resize(checkedProduct(members, nDims_));
    taken_.assign(members, 0);
    firstWithBest_.assign(members, kEndOfList);
    for (std::size_t m = 0; m < members; ++m)
      for (std::size_t d = 0; d < nDims_; ++d)
        memberCoords_[m * nDims_ + d] = c.points[groups_.member[m] + d * c.nPoints];
    for (std::size_t j = 0; j < nCandidates_; ++j) {
      for (std::size_t p = 0; p < nPatterns_; ++p) scan(j, p);
      sum(j);
    }
  }

  // One growth step; appends the chosen candidate's index to `chosen`.
  bool step(std::span<std::int32_t> protoMatch, std::size_t newIndex, std::size_t& chosen) {
    double bestValue = static_cast<double>(c_.nPoints) * costs_.deleteCost;
    bool found = false;
    for (std::size_t j = 0; j < nCandidates_; ++j) {
      if (bestValue > objective_[j]) {
        bestValue = objective_[j];
        found = true;
        chosen = j;
      }
    }
    if (!found || !(bestValue < 0.0)) return false;

    const auto index = static_cast<std::int32_t>(newIndex);
    for (std::size_t p = 0; p < nPatterns_; ++p) {
      const std::int32_t m = bestMember_[chosen * nPatterns_ + p];
      if (m == kUnmatched) continue;
      const std::size_t at = groups_.first[p] + static_cast<std::size_t>(m);
      taken_[at] = 1;
      protoMatch[groups_.member[at]] = index;
      // Entries whose best point was just taken are scanned anew.
      std::uint32_t j = firstWithBest_[at];
      firstWithBest_[at] = kEndOfList;
      while (j != kEndOfList) {
        const std::uint32_t next = nextSameBest_[j * nPatterns_ + p];
        scan(j, p);
        changed_[j] = 1;
        j = next;
      }
    }
    for (std::size_t j = 0; j < nCandidates_; ++j) {
      if (!changed_[j]) continue;
      sum(j);
      changed_[j] = 0;
    }
    return true;
  }

 private:
  // kern's scan of pattern p for candidate j over the untaken points.
  void scan(std::size_t j, std::size_t p) {
    const double* x = candidates_.data() + j * nDims_;
    double best = costs_.deleteCost;
    std::int32_t bestMember = kUnmatched;
    const std::size_t begin = groups_.first[p], end = groups_.first[p + 1];
    for (std::size_t m = begin; m < end; ++m) {
      if (taken_[m]) continue;
      const double v = distance::pointCost(x, 1, memberCoords_.data() + m * nDims_, 1, costs_.model) -
                       costs_.insertCost;
      if (best > v) {
        best = v;
        bestMember = static_cast<std::int32_t>(m - begin);
      }
    }
    bestValue_[j * nPatterns_ + p] = best;
    bestMember_[j * nPatterns_ + p] = bestMember;
    if (bestMember != kUnmatched) {
      std::uint32_t& head = firstWithBest_[begin + static_cast<std::size_t>(bestMember)];
      nextSameBest_[j * nPatterns_ + p] = head;
      head = static_cast<std::uint32_t>(j);
    }
  }

  // kern's weighted sum in pattern order.
  void sum(std::size_t j) {
    double delta = 0.0;
    const double* best = bestValue_.data() + j * nPatterns_;
    for (std::size_t p = 0; p < nPatterns_; ++p) delta += c_.patternWeights[p] * best[p];
    objective_[j] = delta;
  }

  const LabelledCollection& c_;
  const CostSettings& costs_;
  std::size_t nDims_, nCandidates_, nPatterns_;
  WorkVector<double> candidates_;        // nCandidates x nDims, point after point
  PatternGroups groups_;                 // the members of each pattern
  WorkVector<double> memberCoords_;      // members x nDims, point after point
  WorkVector<unsigned char> taken_;      // per member: matched to the prototype
  WorkVector<double> bestValue_;         // nCandidates x nPatterns
  WorkVector<std::int32_t> bestMember_;  // position in its pattern, or kUnmatched
  // The lists of the entries of each member's pattern whose best point it
  // is: per member the first candidate, per entry the next, kEndOfList last.
  static constexpr std::uint32_t kEndOfList = 0xffffffffu;
  WorkVector<std::uint32_t> firstWithBest_;
  WorkVector<std::uint32_t> nextSameBest_;
  WorkVector<double> objective_;       // per candidate: kern's value
  WorkVector<unsigned char> changed_;  // per candidate, during a step
};

}  // namespace

KernProtoResult kernProto(const LabelledCollection& c, const CostSettings& costs, const GridSettings& settings,
                          std::span<double> proto, std::span<std::int32_t> protoMatch, std::size_t cacheLimit,
                          ProgressObserver* observer) {
  const CandidateGrid grid = makeGrid(c.points, c.nPoints, settings.dimTolerance, settings.dimMaxValues);
  std::fill(protoMatch.begin(), protoMatch.end(), kUnmatched);
  const std::size_t nDims = costs.nDims();
  KernProtoResult result;

  // The kept best values need nCandidates x nPatterns entries; without them
  // the growth runs the plain step, with the same outcome. The steps of the
  // kept growth allocate nothing, and the prototype is written at the end
  // from the chosen grid indices.
  WorkVector<std::size_t> chosen;
  bool kept = false;
  // Candidates are numbered in 32 bits in the kept lists.
  if (grid.nCandidates < 0xffffffffu && (grid.nCandidates == 0 || c.nPatterns <= cacheLimit / grid.nCandidates)) {
    try {
      chosen.reserve(c.nPoints);
      Growth growth(c, costs, grid);
      kept = true;
      std::size_t j = 0;
      while (result.nProto < c.nPoints && growth.step(protoMatch, result.nProto, j)) {
        chosen.push_back(j);
        ++result.nProto;
        reportStep(observer, result.nProto, c.nPoints);
      }
    } catch (const std::bad_alloc&) {
      if (kept) throw;
    }
  }
  if (kept) {
    const std::size_t n = result.nProto;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t d = 0; d < nDims; ++d) proto[i + d * n] = grid.coords[chosen[i] + d * grid.nCandidates];
  } else {
    while (result.nProto < c.nPoints &&
           kernAddPt(c, protoMatch, costs, proto, result.nProto, grid.coords, grid.nCandidates)) {
      reportStep(observer, result.nProto, c.nPoints);
    }
  }
  result.objective = protoObjective(c, costs, proto, result.nProto, protoMatch);
  return result;
}

double protoObjective(const LabelledCollection& c, const CostSettings& costs, std::span<const double> proto,
                      std::size_t nProto, std::span<const std::int32_t> protoMatch) {
  WorkVector<std::size_t> matched(c.nPatterns, 0);
  double objective = 0.0;
  for (std::size_t i = 0; i < c.nPoints; ++i) {
    const std::size_t p = c.patternOf(i);
    if (p == kNoPattern) continue;
    if (protoMatch[i] < 0) {
      objective += c.patternWeights[p] * costs.insertCost;
    } else {
      const auto k = static_cast<std::size_t>(protoMatch[i]);
      objective += distance::pointCost(proto.data() + k, nProto, c.point(i), c.nPoints, costs.model);
      ++matched[p];
    }
  }
  for (std::size_t p = 0; p < c.nPatterns; ++p)
    if (matched[p] < nProto)
      objective += c.patternWeights[p] * costs.deleteCost * static_cast<double>(nProto - matched[p]);
  return objective;
}

}  // namespace pointproto::grid
