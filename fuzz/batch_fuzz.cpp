// Fuzz target of the batch library: pointproto_pdist, pointproto_cdist and
// pointproto_optimalDistance called with any input, checked or not. Whatever
// the input, the answer is a status code: a refusal writes nothing to the
// output and says why in the message; a success gives entries equal, bit for
// bit, to the single routine of pointproto.h on that pair; a cancelled run
// leaves only NaN where it did not compute. The checked family
// (pointproto_distance, pointproto_prototypeSize, pointproto_prototype) with
// any items and any settings: a refusal fills its struct and writes nothing
// else; a success gives a distance that is finite and not negative, with a
// consistent matching, or a prototype within its announced sizes with a
// finite objective that is not negative.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "pointproto.h"
#include "pointproto_batch.h"

using namespace pointproto::fuzz;

namespace {

// Outputs are filled with this value before a call, so that a refusal can be shown to have written
// nothing.
constexpr double kUntouched = 1234.5;

// A collection in CSR layout, mostly well formed, sometimes not.
struct Collection {
  std::int32_t nDims;
  std::int64_t count;
  std::vector<std::int64_t> offsets;
  Heap<double> values{0};
  // Points into offsets and values of this object and is valid only as long as they are.
  pointproto_collection view{};

  Collection(Input& in, bool trains) : nDims(trains && in.below(8) != 0 ? 1 : in.count(3)) {
    const std::uint8_t shape = in.byte();
    // Bytes below 230 give 0 to 4 items, for example 7 gives 2; those from 230 to 244 give the
    // count -1.
    count = shape < 230 ? shape % 5 : shape < 245 ? -1 : (std::int64_t{1} << 33);  // the last: too large
    // Only plausible counts get their offsets stored. For the others the view announces a count
    // that the single offset does not back, so the library has to refuse on the count before it
    // reads the offsets.
    const std::size_t stored = count >= 0 && count < 5 ? static_cast<std::size_t>(count) : 0;
    // A first offset of 1 now and then breaks the rule that offsets start at 0.
    offsets.push_back(in.below(12) == 0 ? 1 : 0);
    // A step is 0 to 5 points, but now and then -1, which makes the offsets fall.
    for (std::size_t p = 0; p < stored; ++p)
      offsets.push_back(offsets.back() + (in.below(16) == 0 ? -1 : static_cast<std::int64_t>(in.below(6))));
    // The largest offset is taken, not the last, because a step may go back: offsets 0, 3, 2 still
    // need room for three points.
    std::int64_t most = 0;
    for (std::int64_t o : offsets) most = std::max(most, o);
    const std::size_t n = static_cast<std::size_t>(most) * sizeOf(nDims);
    values = Heap<double>(n);
    const bool plain = in.below(6) != 0;  // finite values only, trains ascending
    double t = 0;
    for (double& v : values) {
      if (plain) {
        // Train times grow by 0, 0.5, 1 or 1.5, so equal times occur. Other patterns get small
        // whole numbers, which makes ties in distance likely.
        v = trains ? (t += static_cast<double>(in.below(4)) * 0.5) : static_cast<double>(in.below(6));
      } else {
        v = in.value();
      }
    }
    // The values pointer is null only if there are no values to read; the offsets pointer can be
    // null whatever the count.
    view = {values.size() || in.below(8) ? values.get() : nullptr, in.below(20) ? offsets.data() : nullptr, count,
            nDims};
  }
  // Means something only for well-formed offsets; the comparison with the single routines asks for
  // it after the library has accepted the collection.
  std::size_t size(std::size_t p) const { return static_cast<std::size_t>(offsets[p + 1] - offsets[p]); }
  const double* item(std::size_t p) const { return values.get() + offsets[p] * sizeOf(nDims); }
};

struct Metric {
  std::vector<double> dimWeights;
  std::vector<std::int32_t> dimKinds;
  pointproto_metric m{};

  Metric(Input& in, std::int32_t kind, std::int32_t nDims) {
    m.kind = kind;
    m.shiftCost = in.setting({1.0, 0.5, 2.0, 0.0});
    m.insertCost = in.setting({1.0, 0.5, 2.0, 0.0, 5.0});
    m.deleteCost = in.setting({1.0, 0.5, 2.0, 0.0, 5.0});
    m.unmatchedCost = in.setting({1.0, 0.5, 2.0, 0.0});
    m.power = in.setting({1.0, 1.0, 2.0, 0.5});
    m.tolerance = in.setting({0.0, 0.0, 0.5});
    // Draws depths from -1 to 2, and for greedyOnly the value 2 besides 0 and 1, so that values
    // outside the usual range are tried too.
    m.searchDepth = static_cast<std::int32_t>(in.below(4)) - 1;
    m.greedyOnly = static_cast<std::int32_t>(in.below(3));
    // Otherwise both pointers stay null, which makes the library use its defaults.
    if (in.flag()) {
      for (std::size_t d = 0; d < sizeOf(nDims); ++d) {
        dimWeights.push_back(in.setting({1.0, 2.0, 0.5, 0.0}));
        dimKinds.push_back(static_cast<std::int32_t>(in.below(3)) - 1);
      }
      // Taken after the loop, because adding to a vector can move its storage.
      m.dimWeights = dimWeights.data();
      m.dimKinds = dimKinds.data();
    }
  }
};

// The single routine of pointproto.h on item i of x (first) and item j of y.
double single(const pointproto_metric& m, const Collection& x, std::size_t i, const Collection& y, std::size_t j) {
  // Narrowing to 32 bits loses nothing, as a generated item has at most a few points.
  const std::int32_t n1 = static_cast<std::int32_t>(x.size(i)), n2 = static_cast<std::int32_t>(y.size(j));
  std::vector<std::int32_t> match1(x.size(i)), match2(y.size(j));
  double dist = 0;
  switch (m.kind) {
    case POINTPROTO_METRIC_VP:
      vpAlg(x.item(i), y.item(j), &n1, &n2, &m.shiftCost, &m.insertCost, &m.deleteCost, match1.data(), match2.data(),
            &dist);
      return dist;
    case POINTPROTO_METRIC_MSU:
      msuDist(&n1, &n2, x.item(i), y.item(j), &m.unmatchedCost, &m.shiftCost, &dist);
      return dist;
    case POINTPROTO_METRIC_STDIST: {
      // These take the place of null weights and kinds when stdist is called directly. The bitwise
      // comparison then also checks that null means weight 1 and kind 1 for each coordinate.
      const std::vector<double> ones(sizeOf(x.nDims), 1.0);
      const std::vector<std::int32_t> euclidean(sizeOf(x.nDims), 1);
      const std::int32_t unread = 0;
      stdist(x.item(i), y.item(j), &n1, &n2, &x.nDims, m.dimWeights ? m.dimWeights : ones.data(), &m.insertCost,
             &m.deleteCost, &m.tolerance, match1.data(), match2.data(), &m.searchDepth, &dist, &unread,
             m.dimKinds ? m.dimKinds : euclidean.data(), &m.power, &m.greedyOnly);
      return dist;
    }
    // The optimal matching has no routine in the older style, so the reference comes from its own
    // checked call. It has to succeed, because the batch has already accepted the same metric and
    // items.
    default: {
      const std::int32_t status = pointproto_optimalDistance(x.item(i), n1, y.item(j), n2, x.nDims, m.dimWeights,
                                                             m.dimKinds, m.power, m.insertCost, m.deleteCost,
                                                             match1.data(), match2.data(), &dist, nullptr, 0);
      FUZZ_CHECK(status == POINTPROTO_OK);
      return dist;
    }
  }
}

// Cancels the run at the call number it is given (never when 0).
struct Canceller {
  int calls = 0, stopAt = 0;
  static std::int32_t progress(std::int64_t done, std::int64_t total, void* self) {
    FUZZ_CHECK(done >= 0 && done <= total);
    auto* c = static_cast<Canceller*>(self);
    // The count is raised before it is compared, so stopAt 1 cancels at the first call and 0
    // matches none.
    return ++c->calls == c->stopAt;
  }
};

void checkMessage(std::int32_t status, const std::vector<char>& message) {
  FUZZ_CHECK(status >= POINTPROTO_OK && status <= POINTPROTO_CANCELLED);
  // An empty buffer was passed as a null pointer, which leaves nothing to check.
  if (message.empty()) return;
  FUZZ_CHECK(std::memchr(message.data(), '\0', message.size()) != nullptr);
  if (status == POINTPROTO_OK) FUZZ_CHECK(message[0] == '\0');
  // A buffer of one character has room only for the terminator, so text is asked for only in
  // longer ones. A cancelled run may leave the message empty or not.
  if (status != POINTPROTO_OK && status != POINTPROTO_CANCELLED && message.size() > 1) FUZZ_CHECK(message[0] != '\0');
}

void fuzzMatrix(Input& in) {
  const std::int32_t kinds[] =
      {POINTPROTO_METRIC_VP, POINTPROTO_METRIC_MSU, POINTPROTO_METRIC_STDIST, POINTPROTO_METRIC_OPTIMAL, 0, 7};
  // Besides the four metrics, 0 and 7 are tried as kinds.
  const std::int32_t kind = kinds[in.below(6)];
  const bool trains = kind == POINTPROTO_METRIC_VP || kind == POINTPROTO_METRIC_MSU;
  const bool block = in.flag();
  const Collection x(in, trains);
  // Drawn for pdist as well, so the bytes that follow keep the same meaning in both cases.
  const Collection y(in, trains);  // read by the block only
  const Metric metric(in, kind, x.nDims);
  Canceller canceller{0, static_cast<int>(in.below(4))};
  pointproto_run run{static_cast<std::int32_t>(in.below(5)) - 1, in.flag() ? Canceller::progress : nullptr, &canceller};
  std::int64_t rowBegin = in.below(4), rowEnd = rowBegin + in.below(3);
  // Done after rowEnd is set, so the end of the range stays plausible while its start is negative.
  if (in.below(8) == 0) rowBegin = -1;

  // The documented output size, now and then off by one.
  std::int64_t entries = -1;
  // Each unordered pair once: 4 items give 4 * 3 / 2 = 6 entries. For the block, rows 1 to 3
  // against 4 items give 2 * 4 = 8.
  if (!block && x.count >= 0 && x.count < 5) entries = x.count * (x.count - 1) / 2;
  if (block && rowBegin >= 0 && rowEnd <= x.count && y.count >= 0 && y.count < 5)
    entries = (rowEnd - rowBegin) * y.count;
  std::int64_t outCount = entries >= 0 ? entries : static_cast<std::int64_t>(in.below(4));
  if (in.below(10) == 0) outCount += 1;
  Heap<double> out(static_cast<std::size_t>(std::max<std::int64_t>(outCount, 0)));
  std::fill(out.begin(), out.end(), kUntouched);
  // Sizes 0, 1 and 160 cover no buffer, room for the terminator only, and ordinary text. The
  // filling of 'x' lets checkMessage notice a missing terminator.
  std::vector<char> message(std::array<std::size_t, 3>{0, 1, 160}[in.below(3)], 'x');
  const std::int32_t status = block ? pointproto_cdist(&x.view, &y.view, rowBegin, rowEnd, &metric.m,
                                                       in.flag() ? &run : nullptr, out.get(), outCount,
                                                       message.empty() ? nullptr : message.data(),
                                                       static_cast<std::int64_t>(message.size()))
                                    : pointproto_pdist(&x.view, &metric.m, in.flag() ? &run : nullptr, out.get(),
                                                       outCount, message.empty() ? nullptr : message.data(),
                                                       static_cast<std::int64_t>(message.size()));
  checkMessage(status, message);
  if (status != POINTPROTO_OK && status != POINTPROTO_CANCELLED) {
    // Compared by bits, so that even a change that keeps the numeric value would show.
    FUZZ_CHECK(std::all_of(out.begin(), out.end(), [](double v) { return sameBits(v, kUntouched); }));
    return;
  }
  // A success, or a run that was started and cancelled, is allowed only with the exact output
  // size; the call made one too large has to be refused.
  FUZZ_CHECK(outCount == entries);
  // Every entry is the single routine's distance on its pair (or NaN when cancelled).
  std::size_t e = 0;
  // The walk follows the order of the output. Three items in pdist give the pairs (0,1), (0,2),
  // (1,2); the block goes through all of y for each row.
  const std::size_t rows = block ? static_cast<std::size_t>(rowEnd) : static_cast<std::size_t>(x.count);
  for (std::size_t i = block ? static_cast<std::size_t>(rowBegin) : 0; i < rows; ++i)
    for (std::size_t j = block ? 0 : i + 1; j < static_cast<std::size_t>(block ? y.count : x.count); ++j, ++e) {
      const double want = single(metric.m, x, i, block ? y : x, j);
      // NaN is accepted only after a cancellation, and even then an entry that was computed has to
      // be exact.
      FUZZ_CHECK(sameBits(out[e], want) || (status == POINTPROTO_CANCELLED && std::isnan(out[e])));
    }
  // Shows that the walk covered the whole output, with no entry left unchecked.
  FUZZ_CHECK(e == out.size());
}

// Makes the same call twice into separate outputs, to show that the result depends on the
// arguments alone and not on what a previous call left behind.
void fuzzOptimal(Input& in) {
  const bool null = in.flag();
  const std::int64_t n1 = in.below(10) == 0 ? -1 : static_cast<std::int64_t>(in.below(9));
  const std::int64_t n2 = in.below(9);
  const std::int32_t nDims = in.count(3);
  // A count of -1 still needs a valid buffer length, so it is treated as zero rows.
  const std::size_t rows = n1 > 0 ? static_cast<std::size_t>(n1) : 0, dims = sizeOf(nDims);
  Heap<double> p1(rows * dims, null), p2(static_cast<std::size_t>(n2) * dims, null);
  const bool plain = in.below(4) != 0;
  for (double& v : p1) v = plain ? static_cast<double>(in.below(6)) : in.value();
  for (double& v : p2) v = plain ? static_cast<double>(in.below(6)) : in.value();
  Metric metric(in, POINTPROTO_METRIC_OPTIMAL, nDims);
  Heap<std::int32_t> match1[2] = {Heap<std::int32_t>(rows, null), Heap<std::int32_t>(rows, null)};
  Heap<std::int32_t> match2[2] = {Heap<std::int32_t>(static_cast<std::size_t>(n2), null),
                                  Heap<std::int32_t>(static_cast<std::size_t>(n2), null)};
  double dist[2] = {kUntouched, kUntouched};
  std::int32_t status[2];
  std::vector<char> message(160);
  for (int call = 0; call < 2; ++call) {
    // 99 marks entries that were not written; with at most 8 points on either side it cannot be a
    // real match.
    std::fill(match1[call].begin(), match1[call].end(), 99);
    std::fill(match2[call].begin(), match2[call].end(), 99);
    status[call] = pointproto_optimalDistance(p1.get(), n1, p2.get(), n2, nDims, metric.m.dimWeights, metric.m.dimKinds,
                                              metric.m.power, metric.m.insertCost, metric.m.deleteCost,
                                              match1[call].get(), match2[call].get(), &dist[call], message.data(),
                                              static_cast<std::int64_t>(message.size()));
    checkMessage(status[call], message);
  }
  // Checked first, so that the status of the first call can speak for both below.
  FUZZ_CHECK(status[0] == status[1]);
  if (status[0] != POINTPROTO_OK) {
    FUZZ_CHECK(sameBits(dist[0], kUntouched) &&
               std::all_of(match1[0].begin(), match1[0].end(), [](std::int32_t m) { return m == 99; }));
    return;
  }
  // The two arrays describe one matching from either side, so each has to be the inverse of the
  // other.
  FUZZ_CHECK(inverseMatches(match1[0], match2[0]));
  FUZZ_CHECK(match1[0].sameBits(match1[1]) && match2[0].sameBits(match2[1]) && sameBits(dist[0], dist[1]));
}

// Settings of the checked family: any ids (some outside the table), any
// counts, mostly plain values.
struct GivenSettings {
  // Owns the arrays that the entries of `values` point to, so it has to live as long as the view
  // is used.
  std::vector<Heap<double>> store;
  std::vector<pointproto_setting_value> values;
  pointproto_settings view{};

  explicit GivenSettings(Input& in) {
    const std::size_t n = in.below(5);
    for (std::size_t k = 0; k < n; ++k) {
      // Ids are mostly 0 to 19 and otherwise -5 to 34. Each is drawn on its own, so the same
      // setting can come up twice.
      const std::int32_t id = in.below(16) == 0 ? static_cast<std::int32_t>(in.below(40)) - 5
                                                : static_cast<std::int32_t>(in.below(20));
      // Now and then a setting has no values at all; otherwise it has one to three, which may not
      // fit its shape.
      const std::size_t count = in.below(8) == 0 ? 0 : 1 + in.below(3);
      Heap<double> v(count, in.below(10) == 0);
      for (double& x : v) x = in.setting({1.0, 0.0, 0.5, 2.0, 3.0, -1.0});
      // The pointer is taken before the array moves into `store`, so it relies on a moved Heap
      // keeping its memory in place.
      values.push_back({id, static_cast<std::int64_t>(count), v.get()});
      store.push_back(std::move(v));
    }
    // Without settings, both a null pointer and an ordinary one are tried with a count of zero.
    view = {values.empty() && in.flag() ? nullptr : values.data(), static_cast<std::int64_t>(values.size())};
  }
};

void checkRefusal(std::int32_t status, const pointproto_refusal& r) {
  FUZZ_CHECK(status >= POINTPROTO_OK && status <= POINTPROTO_CANCELLED);
  FUZZ_CHECK(r.status == status);
  FUZZ_CHECK(std::memchr(r.text, '\0', sizeof r.text) != nullptr);
  // Holds in both directions: a success carries no reason, and any other status, a cancellation
  // included, has to name one.
  FUZZ_CHECK((status == POINTPROTO_OK) == (r.reason == POINTPROTO_REASON_NONE));
  // Each reason that is reported needs a name, so adding one to the library without a name fails
  // here.
  FUZZ_CHECK(pointproto_reasonName(r.reason) != nullptr);
  if (status != POINTPROTO_OK) FUZZ_CHECK(r.text[0] != '\0');
}

void fuzzCheckedDistance(Input& in) {
  const std::int32_t metric = static_cast<std::int32_t>(in.below(7));  // 0 and 5, 6: not all in the registry
  const bool trains = metric == POINTPROTO_METRIC_VP || metric == POINTPROTO_METRIC_MSU;
  const std::int32_t nDims = trains && in.below(8) != 0 ? 1 : in.count(3);
  // A negative count is passed on to the library as it is, while the buffer for it is made empty.
  const std::int64_t n1 = in.below(12) == 0 ? -1 : static_cast<std::int64_t>(in.below(7));
  const std::int64_t n2 = in.below(7);
  const std::size_t dims = sizeOf(nDims);
  Heap<double> a(static_cast<std::size_t>(std::max<std::int64_t>(n1, 0)) * dims, in.flag());
  Heap<double> b(static_cast<std::size_t>(n2) * dims, in.flag());
  const bool plain = in.below(4) != 0;
  for (double& v : a) v = plain ? static_cast<double>(in.below(6)) : in.value();
  for (double& v : b) v = plain ? static_cast<double>(in.below(6)) : in.value();
  const pointproto_points x{a.get(), n1, nDims, nullptr}, y{b.get(), n2, nDims, nullptr};
  GivenSettings given(in);
  const bool wantMatch = in.flag();
  // One match entry per point. The divisor is at least 1, so zero dimensions don't divide by zero.
  Heap<std::int32_t> match1(a.size() / std::max<std::size_t>(dims, 1)),
      match2(b.size() / std::max<std::size_t>(dims, 1));
  std::fill(match1.begin(), match1.end(), 99);
  std::fill(match2.begin(), match2.end(), 99);
  double dist = kUntouched;
  pointproto_refusal refusal;
  // The match pointers are both given or both null. When they are null the local arrays keep their
  // 99s, so the check after a refusal holds in either case.
  const std::int32_t status = pointproto_distance(metric, &x, &y, &given.view, wantMatch ? match1.get() : nullptr,
                                                  wantMatch ? match2.get() : nullptr, &dist, 1, &refusal);
  checkRefusal(status, refusal);
  if (status != POINTPROTO_OK) {
    FUZZ_CHECK(sameBits(dist, kUntouched));
    FUZZ_CHECK(std::all_of(match1.begin(), match1.end(), [](std::int32_t m) { return m == 99; }));
    return;
  }
  // Coordinates and costs may be infinite or huge here, so an overflow has to come back as a
  // refusal and not as an infinite distance.
  FUZZ_CHECK(std::isfinite(dist) && dist >= 0.0);
  if (wantMatch) FUZZ_CHECK(inverseMatches(match1, match2));
}

// Follows the order a caller has to keep: ask for the sizes, allocate them, then build the
// prototype with the same collection and settings.
void fuzzCheckedPrototype(Input& in) {
  const std::int32_t builder = static_cast<std::int32_t>(in.below(6));  // 0 and 5: not builders
  const bool trains = builder == POINTPROTO_BUILDER_VP || builder == POINTPROTO_BUILDER_MSU;
  const std::int32_t nDims = trains && in.below(8) != 0 ? 1 : in.count(2);
  const std::int64_t nPoints = in.below(12) == 0 ? -1 : static_cast<std::int64_t>(in.below(7));
  const std::int64_t nPatterns = in.below(12) == 0 ? -1 : static_cast<std::int64_t>(in.below(4));
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(nPoints, 0));
  Heap<double> points(n * sizeOf(nDims), in.flag());
  Heap<std::int32_t> labels(n, in.flag());
  const bool plain = in.below(4) != 0;
  for (double& v : points) v = plain ? static_cast<double>(in.below(6)) * 0.5 : in.value();
  // Labels are mostly 1 to 3 while the number of patterns is drawn separately, so even a plain
  // label can lie above it.
  for (std::int32_t& l : labels) l = in.below(10) == 0 ? in.integer() : 1 + static_cast<std::int32_t>(in.below(3));
  const pointproto_labelled c{points.get(), labels.get(), nPoints, nPatterns, nDims};
  GivenSettings given(in);
  pointproto_prototype_size size{};
  pointproto_refusal refusal;
  std::int32_t status = pointproto_prototypeSize(builder, &c, &given.view, &size, &refusal);
  checkRefusal(status, refusal);
  // Without announced sizes there is nothing to allocate, so the builder is not called.
  if (status != POINTPROTO_OK) return;
  // The bound also keeps the allocation below small.
  FUZZ_CHECK(size.maxPoints >= 0 && size.maxPoints <= std::max<std::int64_t>(nPoints, 0));
  FUZZ_CHECK(size.protoCount == size.maxPoints * nDims);
  // One entry more than announced is allocated and marked, so that a write just past the end shows
  // in the check of the tail.
  Heap<double> proto(static_cast<std::size_t>(size.protoCount) + 1);
  std::fill(proto.begin(), proto.end(), kUntouched);
  Heap<std::int32_t> match(static_cast<std::size_t>(size.matchCount));
  // A count that no run can return, which shows whether nProto was written.
  std::int64_t nProto = -5;
  double objective = kUntouched;
  Canceller canceller{0, static_cast<int>(in.below(3))};
  const pointproto_run run{1, in.flag() ? Canceller::progress : nullptr, &canceller};
  status = pointproto_prototype(builder, &c, &given.view, &run, proto.get(), size.protoCount, &nProto,
                                size.matchCount ? match.get() : nullptr, size.matchCount, &objective, &refusal);
  checkRefusal(status, refusal);
  // A cancelled run is treated like a refusal here, unlike in the matrices: it must not leave a
  // partial result behind.
  if (status != POINTPROTO_OK) {
    FUZZ_CHECK(nProto == -5 && sameBits(objective, kUntouched));
    return;
  }
  FUZZ_CHECK(nProto >= 0 && nProto <= size.maxPoints);
  FUZZ_CHECK(std::isfinite(objective) && objective >= 0.0);
  // Only the first nProto * nDims entries may change: a prototype of 2 points in 2 dimensions
  // leaves those from index 4 on untouched.
  for (std::size_t k = static_cast<std::size_t>(nProto * nDims); k < proto.size(); ++k)
    FUZZ_CHECK(sameBits(proto[k], kUntouched));
  // Matches count the prototype's points from 0, and -1 is accepted as well, so with an empty
  // prototype -1 is the only value that passes.
  for (std::int32_t m : match) FUZZ_CHECK(m >= -1 && m < nProto);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every choice in a run is drawn from this object in the order of the code. A read added or
  // moved changes what the later bytes of a saved input mean.
  Input in(data, size);
  // The first byte chooses, as it did before the checked family came: the
  // matrices for three quarters, the optimal matching for the lower half of
  // the rest, the checked family for its upper half.
  const std::uint8_t choice = in.byte();
  // Of the multiples of 4, those from 0 to 124 run the optimal matching, 128 to 188 the checked
  // distance and 192 to 252 the checked prototype.
  if (choice % 4 != 0) fuzzMatrix(in);
  else if (choice < 128) fuzzOptimal(in);
  else if (choice < 192) fuzzCheckedDistance(in);
  else fuzzCheckedPrototype(in);
  return 0;
}
