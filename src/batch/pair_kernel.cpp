#include "batch/pair_kernel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "checks/pair_distance.h"
#include "common/work_vector.h"
#include "distance/stdist.h"
#include "optimal/optimal.h"
#include "trains/msu_dist.h"
#include "trains/van_rossum.h"
#include "trains/vp_alg.h"
#include "trains/vp_band.h"
#include "trains/vp_many.h"
#include "trains/vp_shifts.h"

namespace pointproto::batch {
namespace {

// Pairs handed to the many-pairs edit distance at once: enough to fill the
// lanes of a vector kernel many times over, and for the kernel, which sorts
// a chunk's pairs by size before it shares vectors among them, to find
// pairs of like sizes (on trains of ~100 times, 64 pairs ran 10-20 % faster
// per cell than 16).
constexpr std::size_t kVpChunk = 64;

// Whether the last pairs of a chunk, too few to fill the lanes of the
// many-pairs kernel, cost less one after the other. The many-pairs kernel
// sweeps a group of kVpLanes pairs at once, every lane busy whether it holds
// a pair or not, in strips of kVpPairRows rows: about (rows rounded up to
// the strip) x (columns + strip) vector steps for the group. The one-pair
// kernel spreads one pair's cells over every lane, in strips of kVpOneRows
// rows with as many columns of skew: about (rows rounded up) x (columns +
// strip) / kVpLanes steps per pair. Counted for vectors of eight doubles;
// on narrower ones either path keeps its lanes busy. Either path gives
// vpAlg's distance to the bit, so the choice changes only the time.
constexpr std::size_t kVpLanes = 8, kVpPairRows = 8, kVpOneRows = 32;
constexpr double kOnePairTileCells = 501.0 * 501.0;

bool cheaperOneByOne(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second) {
  auto up = [](std::size_t n, std::size_t to) { return static_cast<double>((n + to - 1) / to * to); };
  std::size_t long1 = 0, long2 = 0;
  double oneByOne = 0.0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    const std::size_t n1 = first[k].size(), n2 = second[k].size();
    long1 = std::max(long1, n1);
    long2 = std::max(long2, n2);
    oneByOne += up(n1, kVpOneRows) * static_cast<double>(n2 + kVpOneRows + 2) / double(kVpLanes);
  }
  return oneByOne < up(long1, kVpPairRows) * static_cast<double>(long2 + kVpPairRows + 2);
}

// vpAlg's distance, through the many-pairs routine (and the one-pair one
// for the pairs of a last, part-filled group): the same bits, which are
// also the direct sum of vpAlg's alignment.
class VpKernel final : public PairKernel {
 public:
  explicit VpKernel(const trains::VpCosts& costs) : costs_(costs) {}
  std::size_t chunkPairs() const noexcept override { return kVpChunk; }
  // Pairs of 500 times and more go one by one at most 10 % dearer per cell
  // than in a full group of lanes (by the count of cheaperOneByOne: about
  // 7 % at 500 times, 5 % at 1000): a tile of one such pair loses nothing.
  std::size_t fullTilePairs(double cellsPerPair) const noexcept override {
    return cellsPerPair >= kOnePairTileCells ? 1 : kVpChunk;
  }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch*) const override {
    const std::size_t count = out.size();
    std::size_t many = count / kVpLanes * kVpLanes;
    if (many == count || !cheaperOneByOne(first.subspan(many, count - many), second.subspan(many, count - many)))
      many = count;
    if (many > 0) trains::vpDistanceMany(first.first(many), second.first(many), costs_, out.first(many));
    for (std::size_t k = many; k < count; ++k) out[k] = trains::vpDistance(first[k], second[k], costs_);
  }

 private:
  trains::VpCosts costs_;
};

// vp at a list of shift costs: one distance per cost, each vpAlg's distance
// at that cost (q = +inf: the limit), the costs in the lanes of the vector
// kernel.
class VpShiftsKernel final : public PairKernel {
 public:
  VpShiftsKernel(std::span<const double> shifts, double insertCost, double deleteCost)
      : shifts_(shifts.begin(), shifts.end()), insertCost_(insertCost), deleteCost_(deleteCost) {}
  std::size_t chunkPairs() const noexcept override { return kVpChunk; }
  std::size_t outputs() const noexcept override { return shifts_.size(); }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch*) const override {
    trains::vpDistanceManyShifts(first, second, {shifts_, insertCost_, deleteCost_}, out);
  }

 private:
  std::vector<double> shifts_;
  double insertCost_, deleteCost_;
};

// vp's banded distance, the entries of vpDistanceBanded: a chunk's pairs
// are cut into segments, and the full tables left (the pairs that go to the
// full table whole, and the segments too large to be computed where they
// are found) are gathered and computed together by the many-pairs kernel
// of VpKernel, one table per lane, with vpDistance's bits.
class VpBandedKernel final : public PairKernel {
 public:
  explicit VpBandedKernel(const trains::VpCosts& costs) : costs_(costs), tables_(costs) {}
  std::size_t chunkPairs() const noexcept override { return kVpChunk; }
  std::unique_ptr<Scratch> makeScratch(std::size_t, std::size_t) const override {
    return std::make_unique<BandedScratch>();
  }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch* scratch) const override {
    trains::VpBandedBatch& batch = static_cast<BandedScratch&>(*scratch).batch;
    batch.plan(first.first(out.size()), second.first(out.size()), costs_);
    if (!batch.tableValues().empty()) tables_.distances(batch.tables1(), batch.tables2(), batch.tableValues(), nullptr);
    batch.finish(out);
  }

 private:
  struct BandedScratch final : Scratch {
    trains::VpBandedBatch batch;
  };
  trains::VpCosts costs_;
  VpKernel tables_;
};

// msuDist, through its by-value core, with or without its cap.
class MsuKernel final : public PairKernel {
 public:
  MsuKernel(double shiftCost, double unmatchedCost, bool capped)
      : shiftCost_(shiftCost), unmatchedCost_(unmatchedCost), capped_(capped) {}
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch*) const override {
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = capped_ ? trains::ppdist093004(first[k], second[k], shiftCost_, unmatchedCost_)
                       : checks::msuUncapped(first[k], second[k], shiftCost_, unmatchedCost_);
  }

 private:
  double shiftCost_, unmatchedCost_;
  bool capped_;
};

// The van Rossum distance (linear in the times of a pair), each pair up to
// the end of its window, as the single distance takes it.
class VanRossumKernel final : public PairKernel {
 public:
  VanRossumKernel(checks::PairMetric metric, std::size_t columnEntries)
      : metric_(std::move(metric)), columnEntries_(columnEntries) {}
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch*) const override {
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = metric_.distance(first[k], first[k].size(), second[k], second[k].size(), {}, {});
  }
  void distancesOf(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                   std::span<const std::size_t> rows, std::span<const std::size_t> columns, std::span<double> out,
                   Scratch*) const override {
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = metric_.distance(first[k], first[k].size(), second[k], second[k].size(), {}, {},
                                metric_.windowEnd(rows[k], columnEntries_ + columns[k]));
  }

 private:
  checks::PairMetric metric_;
  std::size_t columnEntries_;
};

// The matching vectors a pattern distance writes.
class MatchScratch final : public Scratch {
 public:
  MatchScratch(std::size_t n1, std::size_t n2) : match1(n1), match2(n2) {}
  WorkVector<std::int32_t> match1, match2;
};

// A pattern metric: stdist's or the optimal matching's own distance, or the
// checked layer's direct sum of the matching.
class PatternKernel final : public PairKernel {
 public:
  PatternKernel(checks::PairMetric metric, const checks::Settings& s, Entries entries)
      : metric_(std::move(metric)), entries_(entries) {
    match_.insertCost = s.scalar(POINTPROTO_SETTING_INSERT_COST);
    match_.deleteCost = s.scalar(POINTPROTO_SETTING_DELETE_COST);
    if (metric_.id() == POINTPROTO_METRIC_STDIST) {
      match_.tolerance = s.scalar(POINTPROTO_SETTING_TOLERANCE);
      match_.searchDepth = s.integer(POINTPROTO_SETTING_SEARCH_DEPTH);
      match_.greedyOnly = s.integer(POINTPROTO_SETTING_GREEDY_ONLY);
    }
  }
  std::unique_ptr<Scratch> makeScratch(std::size_t largest1, std::size_t largest2) const override {
    return std::make_unique<MatchScratch>(largest1, largest2);
  }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch* scratch) const override {
    auto& s = static_cast<MatchScratch&>(*scratch);
    const distance::CostModel model = metric_.model();
    const std::size_t nDims = model.nDims();
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::size_t n1 = first[k].size() / nDims;
      const std::size_t n2 = second[k].size() / nDims;
      const std::span<std::int32_t> m1(s.match1.data(), n1), m2(s.match2.data(), n2);
      if (entries_ == Entries::kDirectSum) out[k] = metric_.distance(first[k], n1, second[k], n2, m1, m2);
      else if (metric_.id() == POINTPROTO_METRIC_STDIST)
        out[k] = distance::stdist(first[k], n1, second[k], n2, model, match_, m1, m2);
      else
        out[k] = optimal::optimalMatching(first[k], n1, second[k], n2, model, match_.insertCost, match_.deleteCost)
                     .dist;
    }
  }

 private:
  checks::PairMetric metric_;
  Entries entries_;
  distance::MatchSettings match_;
};

// A metric with marks: every pair as pointproto_distance computes it, the
// marks of an item found beside its values.
class MarkedKernel final : public PairKernel {
 public:
  MarkedKernel(checks::PairMetric metric, std::size_t nDims, MarkedValues x, MarkedValues y, std::size_t columnEntries)
      : metric_(std::move(metric)), nDims_(nDims), x_(x), y_(y), columnEntries_(columnEntries) {}
  std::unique_ptr<Scratch> makeScratch(std::size_t largest1, std::size_t largest2) const override {
    return std::make_unique<MatchScratch>(largest1, largest2);
  }
  void distances(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                 std::span<double> out, Scratch* scratch) const override {
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = one(first[k], second[k], scratch, checks::PairMetric::kWholeLine);
  }
  void distancesOf(std::span<const std::span<const double>> first, std::span<const std::span<const double>> second,
                   std::span<const std::size_t> rows, std::span<const std::size_t> columns, std::span<double> out,
                   Scratch* scratch) const override {
    for (std::size_t k = 0; k < out.size(); ++k)
      out[k] = one(first[k], second[k], scratch, metric_.windowEnd(rows[k], columnEntries_ + columns[k]));
  }

 private:
  double one(std::span<const double> first, std::span<const double> second, Scratch* scratch, double end) const {
    auto& s = static_cast<MatchScratch&>(*scratch);
    const std::size_t n1 = first.size() / nDims_, n2 = second.size() / nDims_;
    const std::span<std::int32_t> m1(s.match1.data(), n1), m2(s.match2.data(), n2);
    const std::span<const std::int32_t> marks1 = marksOf(x_, first, n1), marks2 = marksOf(y_, second, n2);
    // The rule of the single distance: marks are read when the metric
    // needs them or an item with points gives them.
    if (metric_.id() == POINTPROTO_METRIC_MULTIUNIT || !marks1.empty() || !marks2.empty())
      return metric_.distance(first, n1, second, n2, marks1, marks2, m1, m2, end);
    return metric_.distance(first, n1, second, n2, m1, m2, end);
  }
  std::span<const std::int32_t> marksOf(const MarkedValues& c, std::span<const double> item, std::size_t n) const {
    if (n == 0 || !c.marks) return {};
    const auto from = reinterpret_cast<std::uintptr_t>(c.values), to = reinterpret_cast<std::uintptr_t>(item.data());
    const std::size_t at = (to - from) / sizeof(double) / nDims_;
    if (to < from || at > c.points || n > c.points - at) throw std::logic_error("an item outside its collection");
    return {c.marks + at, n};
  }
  checks::PairMetric metric_;
  std::size_t nDims_;
  MarkedValues x_, y_;
  std::size_t columnEntries_;
};

}  // namespace

std::unique_ptr<PairKernel> makeMarkedKernel(std::int32_t metric, const checks::Settings& s, std::size_t nDims,
                                             MarkedValues x, MarkedValues y, std::size_t columnEntries) {
  return std::make_unique<MarkedKernel>(checks::PairMetric(metric, s, nDims), nDims, x, y, columnEntries);
}

std::unique_ptr<PairKernel> makePairKernel(std::int32_t metric, const checks::Settings& s, std::size_t nDims,
                                           Entries entries, std::size_t columnEntries) {
  switch (metric) {
    case POINTPROTO_METRIC_VP:
      if (s.integer(POINTPROTO_SETTING_BANDED) == 1)
        return std::make_unique<VpBandedKernel>(trains::VpCosts{s.scalar(POINTPROTO_SETTING_SHIFT_COST),
                                                                s.scalar(POINTPROTO_SETTING_INSERT_COST),
                                                                s.scalar(POINTPROTO_SETTING_DELETE_COST)});
      if (s.given(POINTPROTO_SETTING_SHIFT_COSTS))
        return std::make_unique<VpShiftsKernel>(s.vector(POINTPROTO_SETTING_SHIFT_COSTS),
                                                s.scalar(POINTPROTO_SETTING_INSERT_COST),
                                                s.scalar(POINTPROTO_SETTING_DELETE_COST));
      return std::make_unique<VpKernel>(trains::VpCosts{s.scalar(POINTPROTO_SETTING_SHIFT_COST),
                                                        s.scalar(POINTPROTO_SETTING_INSERT_COST),
                                                        s.scalar(POINTPROTO_SETTING_DELETE_COST)});
    case POINTPROTO_METRIC_MSU:
      return std::make_unique<MsuKernel>(s.scalar(POINTPROTO_SETTING_SHIFT_COST),
                                         s.scalar(POINTPROTO_SETTING_UNMATCHED_COST), entries == Entries::kRoutine);
    case POINTPROTO_METRIC_VANROSSUM:
      return std::make_unique<VanRossumKernel>(checks::PairMetric(metric, s, nDims), columnEntries);
    default: return std::make_unique<PatternKernel>(checks::PairMetric(metric, s, nDims), s, entries);
  }
}

}  // namespace pointproto::batch
