// C entry points of the distance matrices, both families: check every
// argument (src/checks), pick the pair kernel, run the matrix, and turn the
// outcome into a status code with its refusal or message. No exception
// leaves these functions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "batch/collection.h"
#include "batch/matrix.h"
#include "batch/outcome.h"
#include "batch/pair_kernel.h"
#include "checks/call.h"
#include "checks/memory.h"
#include "checks/pair_distance.h"
#include "checks/sorting.h"
#include "pointproto_batch.h"

using namespace pointproto;
using namespace pointproto::batch;
using checks::Problem;
using checks::refuse;

namespace {

// The most entries a caller's output can have: its size in bytes must fit
// in a signed machine word.
constexpr std::uint64_t kMaxEntries = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) /
                                      sizeof(double);

Outcome resolveRun(const pointproto_run* run, RunControl& control) {
  const std::int32_t asked = run ? run->nThreads : 0;
  if (asked < 0) return refuse(POINTPROTO_REASON_THREADS, POINTPROTO_ARG_RUN).with(asked);
  // Read once: the count of the system's processors (a file read each time).
  static const unsigned cores = std::thread::hardware_concurrency();
  control.nThreads = asked > 0 ? static_cast<std::size_t>(asked) : (cores > 0 ? cores : 1);
  control.progress = run ? run->progress : nullptr;
  control.userData = run ? run->userData : nullptr;
  return {};
}

Outcome checkOutput(const double* out, std::int64_t outCount, std::uint64_t entries) {
  if (outCount < 0 || static_cast<std::uint64_t>(outCount) != entries)
    return refuse(POINTPROTO_REASON_OUTPUT_SIZE, POINTPROTO_ARG_OUT)
        .with(static_cast<double>(outCount))
        .against(static_cast<double>(entries));
  if (entries > 0 && !out) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_OUT);
  return {};
}

// The trains of a collection, each sorted ascending: the collection itself
// when every train already is, a sorted copy otherwise.
class SortedItems {
 public:
  SortedItems(const pointproto_collection& c, bool trains) : items_(c) {
    if (!trains) return;
    bool sorted = true;
    for (std::size_t p = 0; p < items_.count() && sorted; ++p) {
      const std::span<const double> t = items_.values(p);
      sorted = std::is_sorted(t.begin(), t.end());
    }
    if (sorted) return;
    copy_.assign(c.values, c.values + c.offsets[c.count]);
    for (std::size_t p = 0; p < items_.count(); ++p) {
      const auto begin = copy_.begin() + c.offsets[p];
      std::stable_sort(begin, begin + static_cast<std::ptrdiff_t>(items_.size(p)));
    }
    items_ = Items(copy_.data(), c.offsets, items_.count(), 1);
  }
  const Items& items() const noexcept { return items_; }

 private:
  Items items_;
  std::vector<double> copy_;
};

// The bound of the overflow rule over every pair of the two collections.
Problem checkMatrixSums(const pointproto_metric_info& m, const checks::Settings& s, const Items& x, const Items& y) {
  checks::SpanScan scan(x.nDims());
  for (std::size_t p = 0; p < x.count(); ++p) scan.add(x.values(p).data(), x.size(p));
  for (std::size_t p = 0; p < y.count(); ++p) scan.add(y.values(p).data(), y.size(p));
  return checks::checkPairSums(m, s, static_cast<double>(x.largest()), static_cast<double>(y.largest()), scan.spans());
}

// One matrix of either family. `given` holds the settings; `legacy` the
// first family's rules: trains must be ascending, the entries are the
// routines' own values and no sums are bounded (but the optimal metric's
// insertCost + deleteCost, its routine's precondition).
struct MatrixCall {
  std::int32_t metric = 0;
  const pointproto_collection* x = nullptr;
  const pointproto_collection* y = nullptr;  // NULL for pdist
  std::int64_t rowBegin = 0, rowEnd = 0;
  const pointproto_settings* given = nullptr;
  const pointproto_run* run = nullptr;
  double* out = nullptr;
  std::int64_t outCount = 0;
  bool legacy = false;
  const std::int32_t* marksX = nullptr;  // one mark per point of x, or NULL
  const std::int32_t* marksY = nullptr;  // the same for y (pairwise: marksX)
  bool square = false;                   // pairwise: the square matrix instead of the condensed one
};

// Whether the matrix reads marks, by the rule of the single distance: the
// metric needs them (multiunit), or reads them (optimal, vanrossum) and a
// collection with points gives them; then a collection with points and no
// marks is refused.
Problem matrixMarks(const MatrixCall& c, const pointproto_metric_info& m, const pointproto_collection& y, bool pairwise,
                    bool& marked) {
  marked = false;
  const bool reads = c.metric == POINTPROTO_METRIC_MULTIUNIT || c.metric == POINTPROTO_METRIC_OPTIMAL ||
                     c.metric == POINTPROTO_METRIC_VANROSSUM;
  if (c.legacy || !reads) return {};
  const bool pointsX = c.x->offsets[c.x->count] > 0, pointsY = y.offsets[y.count] > 0;
  const std::int32_t* marksY = pairwise ? c.marksX : c.marksY;
  marked = c.metric == POINTPROTO_METRIC_MULTIUNIT || (pointsX && c.marksX) || (pointsY && marksY);
  if (!marked) return {};
  if (pointsX && !c.marksX) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_X).by(m.name);
  if (pointsY && !marksY) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_Y).by(m.name);
  return {};
}

Outcome matrix(const MatrixCall& c) {
  const pointproto_metric_info* m = nullptr;
  if (Problem p = checks::lookUpMetric(c.metric, m); !p.ok()) return p;
  if (!m->hasMatrices) return refuse(POINTPROTO_REASON_NO_MATRIX, POINTPROTO_ARG_METRIC).by(m->name);
  // The first family takes no marks: no multi-unit matrices there.
  if (c.legacy && c.metric == POINTPROTO_METRIC_MULTIUNIT)
    return refuse(POINTPROTO_REASON_NO_MATRIX, POINTPROTO_ARG_METRIC).by("pointproto_pdist and pointproto_cdist");
  const bool pairwise = c.y == nullptr && c.rowBegin == -1;
  if (Problem p = checks::checkCollectionShape(c.x, POINTPROTO_ARG_X, m->items); !p.ok()) return p;
  const pointproto_collection* y = pairwise ? c.x : c.y;
  if (!pairwise) {
    if (Problem p = checks::checkCollectionShape(y, POINTPROTO_ARG_Y, m->items); !p.ok()) return p;
    if (y->nDims != c.x->nDims)
      return refuse(POINTPROTO_REASON_DIMS_DIFFER, POINTPROTO_ARG_Y).with(y->nDims).against(c.x->nDims);
  }
  RunControl control;
  if (Outcome o = resolveRun(c.run, control); !o.ok()) return o;

  std::uint64_t entries = 0;
  if (pairwise && c.square) {
    // count <= 2^31 - 1 (checked above): count * count fits.
    const auto count = static_cast<std::uint64_t>(c.x->count);
    entries = count * count;
    if (entries > kMaxEntries)
      return refuse(POINTPROTO_REASON_SIZE, POINTPROTO_ARG_OUT)
          .with(static_cast<double>(count))
          .against(0, std::sqrt(static_cast<double>(kMaxEntries)));
  } else if (pairwise) {
    // count * (count - 1) / 2, halving the even factor first.
    const auto count = static_cast<std::uint64_t>(c.x->count);
    const bool overflow = count > 0 && (count % 2 == 0 ? __builtin_mul_overflow(count / 2, count - 1, &entries)
                                                       : __builtin_mul_overflow(count, (count - 1) / 2, &entries));
    if (overflow || entries > kMaxEntries)
      return refuse(POINTPROTO_REASON_SIZE, POINTPROTO_ARG_OUT)
          .with(static_cast<double>(count))
          .against(0, static_cast<double>(count > 0 ? count - 1 : 0) / 2);
  } else {
    if (c.rowBegin < 0 || c.rowBegin > c.rowEnd || c.rowEnd > c.x->count)
      return refuse(POINTPROTO_REASON_ROWS, POINTPROTO_ARG_ROWS)
          .with(static_cast<double>(c.rowBegin))
          .against(static_cast<double>(c.x->count), static_cast<double>(c.rowEnd));
    const auto rows = static_cast<std::uint64_t>(c.rowEnd - c.rowBegin);
    if (__builtin_mul_overflow(rows, static_cast<std::uint64_t>(y->count), &entries) || entries > kMaxEntries)
      return refuse(POINTPROTO_REASON_SIZE, POINTPROTO_ARG_OUT)
          .with(static_cast<double>(rows))
          .against(0, static_cast<double>(y->count));
  }
  // One matrix per value of a list setting, one after the other.
  const auto perPair = static_cast<std::uint64_t>(checks::distancesPerPair(c.metric, c.given));
  if (__builtin_mul_overflow(entries, perPair, &entries) || entries > kMaxEntries)
    return refuse(POINTPROTO_REASON_SIZE, POINTPROTO_ARG_OUT)
        .with(static_cast<double>(perPair))
        .against(0, static_cast<double>(c.x->count));
  if (Outcome o = checkOutput(c.out, c.outCount, entries); !o.ok()) return o;
  if (Problem p = checks::checkCollectionContents(*c.x, POINTPROTO_ARG_X, m->items, c.legacy); !p.ok()) return p;
  if (!pairwise)
    if (Problem p = checks::checkCollectionContents(*y, POINTPROTO_ARG_Y, m->items, c.legacy); !p.ok()) return p;
  const auto nDims = static_cast<std::size_t>(c.x->nDims);
  checks::Settings s;
  // Per-item settings: one entry per item of x, then (a cross matrix) per item of y.
  const auto perItem = static_cast<std::size_t>(c.x->count) + (pairwise ? 0 : static_cast<std::size_t>(y->count));
  if (Problem p = checks::Settings::resolve(c.given, {m->settings, static_cast<std::size_t>(m->nSettings)}, m->name,
                                            nDims, perItem, s);
      !p.ok())
    return p;
  std::span<const double> shiftCosts;
  if (Problem p = checks::shiftCostList(*m, s, shiftCosts); !p.ok()) return p;
  if (Problem p = checks::bandedRule(*m, s, false); !p.ok()) return p;
  bool marked = false;
  if (Problem p = matrixMarks(c, *m, *y, pairwise, marked); !p.ok()) return p;

  // Trains with marks are taken as they are (the distances with marks need
  // no order); the others sorted.
  const bool trains = m->items == POINTPROTO_ITEMS_TRAINS && !marked;
  const SortedItems xs(*c.x, trains && !c.legacy);
  const SortedItems ys(*y, trains && !c.legacy && !pairwise);
  const Items& yi = pairwise ? xs.items() : ys.items();
  if (!c.legacy) {
    if (Problem p = checkMatrixSums(*m, s, xs.items(), yi); !p.ok()) return p;
  } else if (c.metric == POINTPROTO_METRIC_OPTIMAL) {
    // The routine's precondition, by the same rule as pointproto_optimalDistance.
    const double sum = s.scalar(POINTPROTO_SETTING_INSERT_COST) + s.scalar(POINTPROTO_SETTING_DELETE_COST);
    if (Problem p = checks::checkSums(sum, POINTPROTO_SETTING_INSERT_COST, m->name); !p.ok()) return p;
  }
  // The working memory of one pair per thread, against what the process can have.
  const double pairBytes = checks::PairMetric(c.metric, s, nDims)
                               .workingBytes(xs.items().largest(), yi.largest(), false);
  const double threads = static_cast<double>(
      std::min<std::uint64_t>(control.nThreads, std::max<std::uint64_t>(entries, 1)));
  if (double available = 0; checks::beyondMemory(pairBytes * threads, available))
    return refuse(POINTPROTO_REASON_OUT_OF_MEMORY).with(pairBytes * threads).against(available).by(m->name);
  const std::size_t columnEntries = pairwise ? 0 : static_cast<std::size_t>(c.x->count);
  const std::unique_ptr<PairKernel> kernel =
      marked ? makeMarkedKernel(c.metric, s, nDims,
                                {c.x->values, c.marksX, static_cast<std::size_t>(c.x->offsets[c.x->count])},
                                {y->values, pairwise ? c.marksX : c.marksY,
                                 static_cast<std::size_t>(y->offsets[y->count])},
                                columnEntries)
             : makePairKernel(c.metric, s, nDims, c.legacy ? Entries::kRoutine : Entries::kDirectSum, columnEntries);
  const MatrixLayout layout = pairwise ? (c.square ? MatrixLayout::square(xs.items().count())
                                                  : MatrixLayout::triangle(xs.items().count()))
                                       : MatrixLayout::block(static_cast<std::size_t>(c.rowBegin),
                                                             static_cast<std::size_t>(c.rowEnd), yi.count());
  return computeMatrix(*kernel, xs.items(), yi, layout, control,
                       std::span<double>(c.out, static_cast<std::size_t>(entries)));
}

// The first family's metric struct as settings of the table.
class LegacySettings {
 public:
  explicit LegacySettings(const pointproto_metric& m, std::int32_t nDims) {
    add(POINTPROTO_SETTING_SHIFT_COST, &m.shiftCost);
    add(POINTPROTO_SETTING_INSERT_COST, &m.insertCost);
    add(POINTPROTO_SETTING_DELETE_COST, &m.deleteCost);
    add(POINTPROTO_SETTING_UNMATCHED_COST, &m.unmatchedCost);
    add(POINTPROTO_SETTING_POWER, &m.power);
    add(POINTPROTO_SETTING_TOLERANCE, &m.tolerance);
    depth_ = m.searchDepth;
    // The routine reads any greedyOnly other than 1 as 0.
    greedy_ = m.greedyOnly == 1 ? 1 : 0;
    add(POINTPROTO_SETTING_SEARCH_DEPTH, &depth_);
    add(POINTPROTO_SETTING_GREEDY_ONLY, &greedy_);
    const auto dims = static_cast<std::size_t>(nDims > 0 ? nDims : 0);
    if (m.dimWeights && dims > 0) values_.push_back({POINTPROTO_SETTING_DIM_WEIGHTS, nDims, m.dimWeights});
    if (m.dimKinds && dims > 0) {
      kinds_.assign(m.dimKinds, m.dimKinds + dims);
      values_.push_back({POINTPROTO_SETTING_DIM_KINDS, nDims, kinds_.data()});
    }
    // Only the settings the metric reads are passed on.
    const pointproto_metric_info* info = checks::metric(m.kind);
    std::erase_if(values_, [&](const pointproto_setting_value& v) {
      return !info || !checks::reads({info->settings, static_cast<std::size_t>(info->nSettings)}, v.id);
    });
    settings_ = {values_.data(), static_cast<std::int64_t>(values_.size())};
  }
  const pointproto_settings* get() const noexcept { return &settings_; }

 private:
  void add(std::int32_t id, const double* v) { values_.push_back({id, 1, v}); }
  double depth_ = 0, greedy_ = 0;
  std::vector<double> kinds_;
  std::vector<pointproto_setting_value> values_;
  pointproto_settings settings_{};
};

std::int32_t legacyReport(const MatrixCall& call, const pointproto_metric* metric, char* message,
                          std::int64_t messageSize) noexcept {
  Problem p;
  try {
    if (!metric) {
      p = refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_METRIC);
    } else {
      const LegacySettings settings(*metric, call.x ? call.x->nDims : 0);
      MatrixCall c = call;
      c.metric = metric->kind;
      c.given = settings.get();
      c.legacy = true;
      p = matrix(c);
    }
  } catch (...) {
    p = refuse(POINTPROTO_REASON_OUT_OF_MEMORY).by("the run");
  }
  checks::writeText(p, message, messageSize);
  return p.status;
}

}  // namespace

extern "C" {

int32_t pointproto_pdist(const pointproto_collection* x, const pointproto_metric* metric, const pointproto_run* run,
                         double* out, int64_t outCount, char* message, int64_t messageSize) {
  MatrixCall c;
  c.x = x, c.rowBegin = -1, c.run = run, c.out = out, c.outCount = outCount;
  return legacyReport(c, metric, message, messageSize);
}

int32_t pointproto_cdist(const pointproto_collection* x, const pointproto_collection* y, int64_t rowBegin,
                         int64_t rowEnd, const pointproto_metric* metric, const pointproto_run* run, double* out,
                         int64_t outCount, char* message, int64_t messageSize) {
  if (!y) {
    checks::writeText(refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_Y), message, messageSize);
    return POINTPROTO_INVALID_ARGUMENT;
  }
  MatrixCall c;
  c.x = x, c.y = y, c.rowBegin = rowBegin, c.rowEnd = rowEnd, c.run = run, c.out = out, c.outCount = outCount;
  return legacyReport(c, metric, message, messageSize);
}

int32_t pointproto_pairwiseMarked(int32_t metric, const pointproto_collection* x, const int32_t* marks,
                                  const pointproto_settings* settings, const pointproto_run* run, double* out,
                                  int64_t outCount, pointproto_refusal* refusal) {
  MatrixCall c;
  c.metric = metric, c.x = x, c.rowBegin = -1, c.given = settings, c.run = run, c.out = out, c.outCount = outCount;
  c.marksX = marks;
  return checks::report([&] { return matrix(c); }, refusal, "the matrix");
}

int32_t pointproto_pairwiseSquare(int32_t metric, const pointproto_collection* x, const int32_t* marks,
                                  const pointproto_settings* settings, const pointproto_run* run, double* out,
                                  int64_t outCount, pointproto_refusal* refusal) {
  MatrixCall c;
  c.metric = metric, c.x = x, c.rowBegin = -1, c.given = settings, c.run = run, c.out = out, c.outCount = outCount;
  c.marksX = marks;
  c.square = true;
  return checks::report([&] { return matrix(c); }, refusal, "the matrix");
}

int32_t pointproto_crossMarked(int32_t metric, const pointproto_collection* x, const int32_t* marksX,
                               const pointproto_collection* y, const int32_t* marksY, int64_t rowBegin, int64_t rowEnd,
                               const pointproto_settings* settings, const pointproto_run* run, double* out,
                               int64_t outCount, pointproto_refusal* refusal) {
  if (!y) {
    fill(refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_Y), refusal);
    return POINTPROTO_INVALID_ARGUMENT;
  }
  MatrixCall c;
  c.metric = metric, c.x = x, c.y = y, c.rowBegin = rowBegin, c.rowEnd = rowEnd, c.given = settings, c.run = run;
  c.out = out, c.outCount = outCount, c.marksX = marksX, c.marksY = marksY;
  return checks::report([&] { return matrix(c); }, refusal, "the matrix");
}

int32_t pointproto_pairwise(int32_t metric, const pointproto_collection* x, const pointproto_settings* settings,
                            const pointproto_run* run, double* out, int64_t outCount, pointproto_refusal* refusal) {
  return pointproto_pairwiseMarked(metric, x, nullptr, settings, run, out, outCount, refusal);
}

int32_t pointproto_cross(int32_t metric, const pointproto_collection* x, const pointproto_collection* y,
                         int64_t rowBegin, int64_t rowEnd, const pointproto_settings* settings,
                         const pointproto_run* run, double* out, int64_t outCount, pointproto_refusal* refusal) {
  return pointproto_crossMarked(metric, x, nullptr, y, nullptr, rowBegin, rowEnd, settings, run, out, outCount,
                                refusal);
}

}  // extern "C"
