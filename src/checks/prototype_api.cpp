// pointproto_prototypeSize and pointproto_prototype: the four prototype
// builders of the registry, checked, their size settings bounded by the
// input before anything is allocated, with progress and cancel, and their
// objectives as the direct sum of the weighted distances.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "checks/call.h"
#include "checks/memory.h"
#include "checks/pair_distance.h"
#include "common/boundary.h"
#include "common/collection.h"
#include "common/distinct_values.h"
#include "common/progress.h"
#include "common/work_vector.h"
#include "grid/kern_proto.h"
#include "marginal/search.h"
#include "pointproto_batch.h"
#include "trains/msu_dist.h"
#include "trains/proto.h"

using namespace pointproto;
using namespace pointproto::checks;

namespace {

// The progress callback is called at least this often while work remains.
constexpr auto kProgressPeriod = std::chrono::milliseconds(50);

// A checked call: the builder, its settings and the sizes of its outputs.
struct Plan {
  const pointproto_builder_info* builder = nullptr;
  Settings settings;
  pointproto_prototype_size size{};
  std::vector<double> weights;  // one per pattern
};

// The number of points of every pattern.
std::vector<std::size_t> patternSizes(const pointproto_labelled& c) {
  std::vector<std::size_t> sizes(static_cast<std::size_t>(c.nPatterns), 0);
  for (std::int64_t j = 0; j < c.nPoints; ++j) ++sizes[static_cast<std::size_t>(c.labels[j] - 1)];
  return sizes;
}

// How many values makePTC lists for coordinate k (the scan of getPTC with
// the limit of dimMaxValues), without building the grid.
std::size_t candidateCount(const pointproto_labelled& c, std::size_t k, double tolerance, std::size_t limit,
                           std::vector<double>& scratch) {
  const auto n = static_cast<std::size_t>(c.nPoints);
  const std::size_t most = limit > 0 ? std::min(limit, n) : n;
  scratch.resize(std::max<std::size_t>(most, 1));
  return distinctValues(c.points + k * n, n, tolerance, most, scratch.data());
}

Problem plan(std::int32_t builderId, const pointproto_labelled* c, const pointproto_settings* given, Plan& out) {
  if (Problem p = lookUpBuilder(builderId, out.builder); !p.ok()) return p;
  const pointproto_builder_info& b = *out.builder;
  if (Problem p = checkLabelled(c, b.items); !p.ok()) return p;
  const auto nDims = static_cast<std::size_t>(c->nDims);
  const auto nPatterns = static_cast<std::size_t>(c->nPatterns);
  // Per pattern and per point, a few words of working memory (counts,
  // weights, groups, matchings): a count of patterns far beyond the points
  // is refused before it is allocated.
  const double bytes = 64.0 * static_cast<double>(nPatterns) + 64.0 * static_cast<double>(c->nPoints) * c->nDims;
  if (double available = 0; beyondMemory(bytes, available))
    return refuse(POINTPROTO_REASON_OUT_OF_MEMORY).with(bytes).against(available).by(b.routine);
  if (Problem p = Settings::resolve(given, {b.settings, static_cast<std::size_t>(b.nSettings)}, b.routine, nDims,
                                    nPatterns, out.settings);
      !p.ok())
    return p;
  const Settings& s = out.settings;
  const std::span<const double> w = s.vector(POINTPROTO_SETTING_PATTERN_WEIGHTS);
  out.weights.assign(w.begin(), w.end());
  const std::vector<std::size_t> sizes = patternSizes(*c);
  const std::size_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  const auto nPoints = static_cast<std::size_t>(c->nPoints);

  // The size setting, bounded by what the input can use.
  std::size_t maxPoints = nPoints;
  const std::int32_t sizeSetting = b.id == POINTPROTO_BUILDER_MARGINAL  ? POINTPROTO_SETTING_MAX_PATTERN_SIZE
                                   : b.items == POINTPROTO_ITEMS_TRAINS ? POINTPROTO_SETTING_MAX_PROTO
                                                                        : -1;
  if (sizeSetting >= 0) {
    const std::size_t asked = s.given(sizeSetting) ? static_cast<std::size_t>(s.scalar(sizeSetting)) : largest;
    maxPoints = std::min(asked, nPoints);
  }
  if (b.id == POINTPROTO_BUILDER_GRID) {
    const std::span<const double> tolerance = s.vector(POINTPROTO_SETTING_DIM_TOLERANCE);
    const std::span<const double> limits = s.vector(POINTPROTO_SETTING_DIM_MAX_VALUES);
    const double most = s.scalar(POINTPROTO_SETTING_MAX_CANDIDATES);
    std::vector<double> scratch;
    double grid = nPoints > 0 ? 1.0 : 0.0;
    for (std::size_t k = 0; k < nDims && nPoints > 0; ++k)
      grid *= static_cast<double>(candidateCount(*c, k, tolerance[k], static_cast<std::size_t>(limits[k]), scratch));
    if (grid > most)
      return refuse(POINTPROTO_REASON_GRID_TOO_LARGE).of(POINTPROTO_SETTING_MAX_CANDIDATES).with(grid).against(most);
  }
  if (b.id == POINTPROTO_BUILDER_MARGINAL) {
    const std::span<const double> lattice = s.vector(POINTPROTO_SETTING_LATTICE_SIZES);
    double points = 1.0;
    for (double v : lattice) points *= v;
    const double most = s.scalar(POINTPROTO_SETTING_MAX_LATTICE);
    if (points > most)
      return refuse(POINTPROTO_REASON_LATTICE_TOO_LARGE)
          .of(POINTPROTO_SETTING_LATTICE_SIZES)
          .with(points)
          .against(most);
  }

  // The overflow rule: per pattern a distance of at most maxPoints prototype
  // points, plus the start value of a step.
  const double ins = s.scalar(POINTPROTO_SETTING_INSERT_COST), del = s.scalar(POINTPROTO_SETTING_DELETE_COST);
  SpanScan scan(nDims);
  scan.add(c->points, nPoints);
  const std::vector<double> spans = scan.spans();
  double pair = 0.0;
  if (b.items == POINTPROTO_ITEMS_TRAINS) {
    pair = s.scalar(POINTPROTO_SETTING_SHIFT_COST) * spans[0] + spans[0];
  } else {
    pair = pairCostBound(spans, s.vector(POINTPROTO_SETTING_DIM_WEIGHTS), s.integers(POINTPROTO_SETTING_DIM_KINDS),
                         s.scalar(POINTPROTO_SETTING_POWER));
    // Lattice points lie within the collection's range widened on each side.
    if (b.id == POINTPROTO_BUILDER_MARGINAL) pair *= std::pow(2.0, s.scalar(POINTPROTO_SETTING_POWER));
  }
  const auto size = static_cast<double>(maxPoints);
  double bound = static_cast<double>(nPoints) * (ins + del);
  for (std::size_t p = 0; p < nPatterns; ++p) {
    const auto n = static_cast<double>(sizes[p]);
    bound += out.weights[p] * (size * del + n * ins + pair * std::min(size, n));
  }
  if (Problem p = checkSums(bound, POINTPROTO_SETTING_INSERT_COST, b.routine); !p.ok()) return p;

  out.size.maxPoints = static_cast<std::int64_t>(maxPoints);
  out.size.nDims = c->nDims;
  out.size.protoCount = static_cast<std::int64_t>(maxPoints * nDims);
  out.size.matchCount = b.hasMatch ? c->nPoints : 0;
  return {};
}

// Watches the builder's steps for the calling thread, and stops it when
// asked.
class Watch final : public ProgressObserver {
 public:
  void stepDone(std::size_t done, std::size_t) noexcept override { done_.store(done); }
  bool stopRequested() const noexcept override { return stop_.load(); }
  std::size_t done() const noexcept { return done_.load(); }
  void stop() noexcept { stop_.store(true); }

 private:
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stop_{false};
};

// What a builder gives back, before it is written to the caller.
struct Built {
  std::vector<double> proto;  // nProto points, point-major
  std::size_t nProto = 0;
  std::vector<std::int32_t> match;
  double objective = 0.0;
};

// The prototype times sorted, as the train builders price them.
std::vector<double> sortedTimes(std::span<const double> proto) {
  std::vector<double> t(proto.begin(), proto.end());
  std::stable_sort(t.begin(), t.end());
  return t;
}

// The trains of the collection, each sorted (stably, as the builders sort).
std::vector<std::vector<double>> trainsOf(const pointproto_labelled& c) {
  std::vector<std::vector<double>> trains(static_cast<std::size_t>(c.nPatterns));
  for (std::int64_t j = 0; j < c.nPoints; ++j) trains[static_cast<std::size_t>(c.labels[j] - 1)].push_back(c.points[j]);
  for (auto& t : trains) std::stable_sort(t.begin(), t.end());
  return trains;
}

// msuProto's objective with every distance uncapped: the routine's own
// when none of its distances capped.
double msuObjective(const pointproto_labelled& c, const Settings& s, const std::vector<double>& weights,
                    std::span<const double> proto, double routineObjective) {
  if (proto.size() < 2) return routineObjective;
  const std::vector<double> times = sortedTimes(proto);
  const double shift = s.scalar(POINTPROTO_SETTING_SHIFT_COST), ins = s.scalar(POINTPROTO_SETTING_INSERT_COST);
  const double del = s.scalar(POINTPROTO_SETTING_DELETE_COST);
  const std::vector<std::vector<double>> trains = trainsOf(c);
  bool capped = false;
  double sum = 0.0;
  for (std::size_t p = 0; p < trains.size(); ++p) {
    double d = 0.0;
    if (trains[p].empty()) {
      d = static_cast<double>(times.size()) * del;
    } else {
      d = trains::ppdist093004(times, trains[p], shift, ins);
      if (trains[p].size() >= 2 && d >= trains::kMsuCap) {
        capped = true;
        d = msuUncapped(times, trains[p], shift, ins);
      }
    }
    sum += d * weights[p];
  }
  return capped ? sum : routineObjective;
}

// The marginal prototype's objective: per pattern the direct sum of the
// prototype (first, point-major here) against the pattern under the
// returned matching, weighted, summed over the patterns in order.
double marginalObjective(const pointproto_labelled& c, const Settings& s, const std::vector<double>& weights,
                         std::span<const double> proto, std::size_t nProto, std::span<const std::int32_t> match) {
  const auto nDims = static_cast<std::size_t>(c.nDims);
  const auto nPoints = static_cast<std::size_t>(c.nPoints);
  PairMetric metric(POINTPROTO_METRIC_STDIST, s, nDims);
  const distance::CostModel model = metric.model();
  const double ins = s.scalar(POINTPROTO_SETTING_INSERT_COST), del = s.scalar(POINTPROTO_SETTING_DELETE_COST);
  // The prototype column-major, as the pair cost reads a pattern.
  std::vector<double> first(nProto * nDims);
  for (std::size_t i = 0; i < nProto; ++i)
    for (std::size_t d = 0; d < nDims; ++d) first[i + d * nProto] = proto[i * nDims + d];
  std::vector<std::vector<std::size_t>> members(static_cast<std::size_t>(c.nPatterns));
  for (std::size_t j = 0; j < nPoints; ++j) members[static_cast<std::size_t>(c.labels[j] - 1)].push_back(j);
  double sum = 0.0;
  std::vector<double> second;
  std::vector<std::int32_t> match1, match2;
  for (std::size_t p = 0; p < members.size(); ++p) {
    const std::size_t n = members[p].size();
    second.assign(n * nDims, 0.0);
    match1.assign(nProto, -1);
    match2.assign(n, -1);
    for (std::size_t r = 0; r < n; ++r) {
      const std::size_t j = members[p][r];
      for (std::size_t d = 0; d < nDims; ++d) second[r + d * n] = c.points[j + d * nPoints];
      if (const std::int32_t m = match[j]; m >= 0) {
        match2[r] = m;
        match1[static_cast<std::size_t>(m)] = static_cast<std::int32_t>(r);
      }
    }
    sum += weights[p] * directSum(hostArray(first.data(), first.size()), nProto,
                                  hostArray(second.data(), second.size()), n, model, ins, del, match1, match2);
  }
  return sum;
}

Built build(const pointproto_labelled& c, const Plan& plan, ProgressObserver* observer) {
  const Settings& s = plan.settings;
  const auto nDims = static_cast<std::size_t>(c.nDims);
  const auto nPoints = static_cast<std::size_t>(c.nPoints);
  const auto nPatterns = static_cast<std::size_t>(c.nPatterns);
  const LabelledCollection collection{.points = hostArray(c.points, nPoints * nDims),
                                      .nPoints = nPoints,
                                      .nDims = nDims,
                                      .labels = hostArray(c.labels, nPoints),
                                      .nPatterns = nPatterns,
                                      .patternWeights = hostArray(plan.weights.data(), nPatterns)};
  const auto maxPoints = static_cast<std::size_t>(plan.size.maxPoints);
  Built out;
  const std::int32_t id = plan.builder->id;
  if (plan.builder->items == POINTPROTO_ITEMS_TRAINS) {
    const trains::ProtoSettings settings{static_cast<std::int32_t>(maxPoints),
                                         s.scalar(POINTPROTO_SETTING_SHIFT_COST),
                                         s.scalar(POINTPROTO_SETTING_INSERT_COST),
                                         s.scalar(POINTPROTO_SETTING_DELETE_COST),
                                         s.scalar(POINTPROTO_SETTING_TOLERANCE),
                                         s.scalar(POINTPROTO_SETTING_CAND_GAP)};
    WorkVector<double> proto(maxPoints);
    const trains::ProtoResult r = id == POINTPROTO_BUILDER_VP
                                      ? trains::vpProtoWithProgress(collection, settings, proto, observer)
                                      : trains::msuProtoWithProgress(collection, settings, proto, observer);
    out.nProto = static_cast<std::size_t>(std::max(r.nProto, 0));
    out.proto.assign(proto.begin(), proto.begin() + static_cast<std::ptrdiff_t>(out.nProto));
    // vpProto's objective is already a sum of vpAlg's distances, each the
    // direct sum of its alignment.
    out.objective = id == POINTPROTO_BUILDER_VP ? r.objective
                                                : msuObjective(c, s, plan.weights, out.proto, r.objective);
    return out;
  }
  const std::vector<double> weights(s.vector(POINTPROTO_SETTING_DIM_WEIGHTS).begin(),
                                    s.vector(POINTPROTO_SETTING_DIM_WEIGHTS).end());
  const std::vector<std::int32_t> kinds = s.integers(POINTPROTO_SETTING_DIM_KINDS);
  const distance::CostModel model{weights, kinds, s.scalar(POINTPROTO_SETTING_POWER)};
  out.match.assign(nPoints, -1);
  if (id == POINTPROTO_BUILDER_GRID) {
    const std::vector<double> tolerance(s.vector(POINTPROTO_SETTING_DIM_TOLERANCE).begin(),
                                        s.vector(POINTPROTO_SETTING_DIM_TOLERANCE).end());
    const std::vector<std::int32_t> limits = s.integers(POINTPROTO_SETTING_DIM_MAX_VALUES);
    const grid::CostSettings costs{model, s.scalar(POINTPROTO_SETTING_INSERT_COST),
                                   s.scalar(POINTPROTO_SETTING_DELETE_COST)};
    WorkVector<double> proto(nPoints * nDims);
    const grid::KernProtoResult r = grid::kernProto(collection, costs, grid::GridSettings{tolerance, limits}, proto,
                                                    out.match, std::numeric_limits<std::size_t>::max(), observer);
    out.nProto = r.nProto;
    // kernProto writes its prototype column-major with nProto rows.
    out.proto.resize(out.nProto * nDims);
    for (std::size_t i = 0; i < out.nProto; ++i)
      for (std::size_t d = 0; d < nDims; ++d) out.proto[i * nDims + d] = proto[i + d * out.nProto];
    // kernProto's objective is a sum of costs that are each not negative.
    out.objective = r.objective;
    return out;
  }
  const distance::MatchSettings match{s.scalar(POINTPROTO_SETTING_INSERT_COST),
                                      s.scalar(POINTPROTO_SETTING_DELETE_COST), s.scalar(POINTPROTO_SETTING_TOLERANCE),
                                      s.integer(POINTPROTO_SETTING_SEARCH_DEPTH),
                                      s.integer(POINTPROTO_SETTING_GREEDY_ONLY)};
  const std::vector<std::int32_t> latticeSizes = s.integers(POINTPROTO_SETTING_LATTICE_SIZES);
  const std::vector<double> spacing(s.vector(POINTPROTO_SETTING_SPACING_FRAC).begin(),
                                    s.vector(POINTPROTO_SETTING_SPACING_FRAC).end());
  const std::vector<double> tolerance(s.vector(POINTPROTO_SETTING_DIM_TOLERANCE).begin(),
                                      s.vector(POINTPROTO_SETTING_DIM_TOLERANCE).end());
  WorkVector<double> proto(std::max<std::size_t>(maxPoints * nDims, 1));
  const marginal::PrototypeResult r = marginal::margPTWithProgress(collection, model, match,
                                                                   marginal::LatticeSettings{latticeSizes, spacing},
                                                                   tolerance, maxPoints,
                                                                   hostArray(proto.data(), maxPoints * nDims),
                                                                   out.match, observer);
  out.nProto = r.nProto;
  out.proto.assign(proto.begin(), proto.begin() + static_cast<std::ptrdiff_t>(out.nProto * nDims));
  out.objective = marginalObjective(c, s, plan.weights, out.proto, out.nProto, out.match);
  return out;
}

// What the builder's thread works on: its own copy of the collection and
// the plan, so that after a cancel the call can return at once and leave
// the thread to end at the close of its step.
struct Job {
  std::vector<double> points;
  std::vector<std::int32_t> labels;
  pointproto_labelled collection{};
  Plan plan;
  Watch watch;
  std::mutex mutex;
  std::condition_variable finished;
  bool over = false;
  std::exception_ptr failure;
  Built built;

  Job(const pointproto_labelled& c, const Plan& p)
      : points(c.points, c.points + c.nPoints * c.nDims), labels(c.labels, c.labels + c.nPoints), plan(p) {
    collection = {points.data(), labels.data(), c.nPoints, c.nPatterns, c.nDims};
  }
};

// How long a cancelled call waits for the step under way before it returns
// and leaves the builder's thread to end on its own.
constexpr auto kCancelWait = std::chrono::milliseconds(50);

// Runs the builder: on the calling thread without a callback; with one, on
// a thread of its own while the calling thread reports the steps.
Problem runBuild(const pointproto_labelled& c, const Plan& plan, const pointproto_run* run, Built& built) {
  const pointproto_progress_fn progress = run ? run->progress : nullptr;
  void* userData = run ? run->userData : nullptr;
  const auto total = static_cast<std::int64_t>(plan.size.maxPoints);
  if (!progress) {
    built = build(c, plan, nullptr);
    return {};
  }
  const auto job = std::make_shared<Job>(c, plan);
  std::thread worker;
  try {
    worker = std::thread([job] {
      try {
        job->built = build(job->collection, job->plan, &job->watch);
      } catch (...) {
        job->failure = std::current_exception();
      }
      std::lock_guard lock(job->mutex);
      job->over = true;
      job->finished.notify_all();
    });
  } catch (const std::system_error&) {
    return refuse(POINTPROTO_REASON_OUT_OF_MEMORY).by("the builder's thread");
  }
  std::unique_lock lock(job->mutex);
  while (!job->over) {
    if (job->finished.wait_for(lock, kProgressPeriod, [&] { return job->over; })) break;
    lock.unlock();
    const std::int32_t answer = progress(static_cast<std::int64_t>(job->watch.done()), total, userData);
    lock.lock();
    if (answer != 0) {
      job->watch.stop();
      if (!job->finished.wait_for(lock, kCancelWait, [&] { return job->over; })) {
        // The step under way goes on a while: the thread ends after it, on
        // its own copy of the input, and nothing of it is read.
        lock.unlock();
        worker.detach();
        return refuse(POINTPROTO_REASON_CANCELLED);
      }
      lock.unlock();
      worker.join();
      return refuse(POINTPROTO_REASON_CANCELLED);
    }
  }
  lock.unlock();
  worker.join();
  if (job->failure) std::rethrow_exception(job->failure);
  built = std::move(job->built);
  progress(static_cast<std::int64_t>(built.nProto), total, userData);
  return {};
}

Problem prototype(std::int32_t builderId, const pointproto_labelled* c, const pointproto_settings* given,
                  const pointproto_run* run, double* proto, std::int64_t protoCount, std::int64_t* nProto,
                  std::int32_t* match, std::int64_t matchCount, double* objective) {
  Plan p;
  if (Problem q = plan(builderId, c, given, p); !q.ok()) return q;
  if (protoCount != p.size.protoCount)
    return refuse(POINTPROTO_REASON_OUTPUT_SIZE, POINTPROTO_ARG_PROTO)
        .with(static_cast<double>(protoCount))
        .against(static_cast<double>(p.size.protoCount));
  if (protoCount > 0 && !proto) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_PROTO);
  if (!nProto) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_PROTO);
  if (!objective) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_OUT);
  if (match && !p.builder->hasMatch)
    return refuse(POINTPROTO_REASON_NO_MATCHING, POINTPROTO_ARG_MATCH).by(p.builder->routine);
  if (match && matchCount != p.size.matchCount)
    return refuse(POINTPROTO_REASON_OUTPUT_SIZE, POINTPROTO_ARG_MATCH)
        .with(static_cast<double>(matchCount))
        .against(static_cast<double>(p.size.matchCount));
  if (run && run->nThreads < 0) return refuse(POINTPROTO_REASON_THREADS, POINTPROTO_ARG_RUN).with(run->nThreads);
  Built built;
  if (Problem q = runBuild(*c, p, run, built); !q.ok()) return q;
  std::copy(built.proto.begin(), built.proto.end(), proto);
  *nProto = static_cast<std::int64_t>(built.nProto);
  if (match) std::copy(built.match.begin(), built.match.end(), match);
  *objective = built.objective;
  return {};
}

}  // namespace

extern "C" {

int32_t pointproto_prototypeSize(int32_t builder, const pointproto_labelled* collection,
                                 const pointproto_settings* settings, pointproto_prototype_size* size,
                                 pointproto_refusal* refusal) {
  return report(
      [&] {
        Plan p;
        if (Problem q = plan(builder, collection, settings, p); !q.ok()) return q;
        if (!size) return refuse(POINTPROTO_REASON_NULL, POINTPROTO_ARG_PROTO);
        *size = p.size;
        return Problem{};
      },
      refusal, "the prototype");
}

int32_t pointproto_prototype(int32_t builder, const pointproto_labelled* collection,
                             const pointproto_settings* settings, const pointproto_run* run, double* proto,
                             int64_t protoCount, int64_t* nProto, int32_t* match, int64_t matchCount, double* objective,
                             pointproto_refusal* refusal) {
  return report(
      [&] {
        return prototype(builder, collection, settings, run, proto, protoCount, nProto, match, matchCount, objective);
      },
      refusal, "the prototype");
}

}  // extern "C"
