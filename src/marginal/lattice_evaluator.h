// Pricing candidate points as the next point of a prototype.
//
// A candidate point is priced as the last point of the prototype (the fixed
// points, then the candidate) against every pattern, exactly as the pattern
// distance prices that prototype. What does not depend on the candidate is
// kept: each pattern is gathered once, the cost rows of the fixed points
// against it are computed once (one more row when a point joins them), and
// for the greedy construction the fixed rows' acceptable pairs stay sorted
// together with the greedy matching they make on their own. Per candidate
// only its own cost row is computed and merged into that matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/patterns.h"
#include "common/work_vector.h"
#include "distance/exchange.h"
#include "distance/stdist.h"
#include "marginal/collection.h"

namespace pointproto::marginal {

class LatticeEvaluator {
 public:
  // The fixed points: nWorkProto points of workProto, point-major. The
  // collection and the model must outlive the evaluator. Throws
  // std::bad_alloc when working memory cannot be had.
  LatticeEvaluator(const LabelledCollection& collection, std::span<const double> workProto, std::size_t nWorkProto,
                   const distance::CostModel& model, const distance::MatchSettings& settings);

  // objectives[t], t < nLattice, for the point-major lattice: the sum over
  // the patterns, from pattern 0 upward, of distance x pattern weight.
  void evaluate(std::span<const double> lattice, std::size_t nLattice, std::span<double> objectives);

  // The matching of the collection against the fixed points followed by
  // `point` (nDims values), as adjustMatch writes it: protoMatch (nPoints
  // entries) gets each point's prototype partner or -1.
  void matchWith(const double* point, std::span<std::int32_t> protoMatch);

  // `point` (nDims values) joins the fixed points as their last.
  void addFixedPoint(const double* point);

 private:
  // How the distance builds its matching under the settings.
  enum class Construction {
    greedy,    // cheapest free pair first, nothing else
    exchange,  // the same pairs, each step followed by the exchange improvement
    general,   // path search: handed to the distance routine itself
  };

  // A pair of a fixed row and a column whose cost is below
  // insertCost + deleteCost.
  struct Entry {
    double cost;
    std::uint32_t row, col;
  };

  // A pair of the greedy matching of the fixed rows alone, with its position
  // in the sorted entries.
  struct Pick {
    double cost;
    std::uint32_t row, col;
    std::size_t position;
  };

  struct Pattern {
    std::size_t id = 0;         // 0-based pattern number
    std::size_t n = 0;          // number of points
    std::size_t first = 0;      // its first point in groups_.member (and first * nDims in points_)
    WorkVector<double> table;   // (fixed + 1) x n costs, row-major; the last row is the candidate's
    WorkVector<Entry> entries;  // acceptable pairs of the fixed rows by (cost, row, column)
    WorkVector<Pick> picks;
    bool firstCellNaN = false;  // the construction then makes no pair at all
  };

  const double* columns(const Pattern& pattern) const { return points_.data() + pattern.first * nDims_; }
  void computeRow(const Pattern& pattern, const double* point, double* row) const;
  void sortEntries(Pattern& pattern);
  void mergeLastFixedRow(Pattern& pattern);
  void findPicks(Pattern& pattern);
  void resizeScratch();
  double price(Pattern& pattern, const double* point, bool wantMatch);
  double smallDistance(const Pattern& pattern, bool wantMatch);
  void greedyPairs(const Pattern& pattern);
  double distanceOfPairs(const Pattern& pattern) const;
  double exchangeDistance(const Pattern& pattern);

  const LabelledCollection& collection_;
  std::size_t nDims_;
  const distance::CostModel& model_;
  distance::MatchSettings settings_;
  Construction construction_;

  std::size_t nFixed_ = 0;
  WorkVector<double> fixed_;      // the fixed points, point-major
  WorkVector<Pattern> patterns_;  // the non-empty patterns, ascending
  PatternGroups groups_;          // the collection's points, pattern by pattern
  WorkVector<double> points_;     // every pattern column-major, pattern after pattern
  std::size_t maxSize_ = 0;

  // Scratch of one distance.
  WorkVector<std::int32_t> rowPartner_;  // per row of the prototype
  WorkVector<std::uint8_t> colUsed_;
  WorkVector<std::uint32_t> order_;  // rows of the pairs in the order they were made
  std::size_t nPairs_ = 0;
  WorkVector<std::int32_t> match1_, match2_;
  distance::Exchange exchange_;
  WorkVector<double> trial_;  // column-major prototype for the distance routine
  WorkVector<Entry> merged_;
};

}  // namespace pointproto::marginal
