// C entry points of the batch library: check every argument, pick the pair
// kernel, run the matrix, and turn the outcome into a status code and a
// message. No exception leaves these functions.
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "batch/collection.h"
#include "batch/matrix.h"
#include "batch/outcome.h"
#include "batch/pair_kernel.h"
#include "pointproto_batch.h"

using namespace pointproto::batch;

namespace {

// The most entries a caller's output can have: its size in bytes must fit
// in a signed machine word.
constexpr std::uint64_t kMaxEntries = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(double);

void writeMessage(const char* text, char* message, std::int64_t messageSize) noexcept {
  if (!message || messageSize <= 0) return;
  const std::size_t n = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(messageSize - 1));
  std::memcpy(message, text, n);
  message[n] = '\0';
}

// Runs `body`, which returns an Outcome, and reports it; a failed allocation
// anywhere before the run is OUT_OF_MEMORY with nothing written.
template <class Body>
std::int32_t report(Body&& body, char* message, std::int64_t messageSize) noexcept {
  try {
    const Outcome o = body();
    writeMessage(o.message.c_str(), message, messageSize);
    return o.status;
  } catch (...) {
    writeMessage("the working memory of the run could not be had", message, messageSize);
    return POINTPROTO_OUT_OF_MEMORY;
  }
}

Outcome resolveRun(const pointproto_run* run, RunControl& control) {
  const std::int32_t asked = run ? run->nThreads : 0;
  if (asked < 0) return invalid("run->nThreads is ", asked, "; it must be >= 0 (0: every core)");
  const unsigned cores = std::thread::hardware_concurrency();
  control.nThreads = asked > 0 ? static_cast<std::size_t>(asked) : (cores > 0 ? cores : 1);
  control.progress = run ? run->progress : nullptr;
  control.userData = run ? run->userData : nullptr;
  return {};
}

Outcome checkOutput(const double* out, std::int64_t outCount, std::uint64_t entries, const char* formula) {
  if (outCount < 0 || static_cast<std::uint64_t>(outCount) != entries)
    return invalid("outCount is ", outCount, "; it must be ", formula, " = ", entries);
  if (entries > 0 && !out) return invalid("out is NULL");
  return {};
}

Outcome pdist(const pointproto_collection* x, const pointproto_metric* metric, const pointproto_run* run,
              double* out, std::int64_t outCount) {
  if (!metric) return invalid("metric is NULL");
  const ItemKind kind = itemKindOf(*metric);
  Outcome o = checkShape(x, "x", kind);
  if (!o.ok()) return o;
  RunControl control;
  if (!(o = resolveRun(run, control)).ok()) return o;

  // count * (count - 1) / 2, halving the even factor first.
  const auto count = static_cast<std::uint64_t>(x->count);
  std::uint64_t entries = 0;
  const bool overflow = count > 0 && (count % 2 == 0 ? __builtin_mul_overflow(count / 2, count - 1, &entries)
                                                     : __builtin_mul_overflow(count, (count - 1) / 2, &entries));
  if (overflow || entries > kMaxEntries)
    return refuse(POINTPROTO_TOO_LARGE, "x->count is ", x->count,
                  ": its distance matrix of count * (count - 1) / 2 entries cannot be held");
  if (!(o = checkOutput(out, outCount, entries, "x->count * (x->count - 1) / 2")).ok())
    return o;
  Items items;
  if (!(o = checkContents(*x, "x", kind, items)).ok()) return o;
  std::unique_ptr<PairKernel> kernel;
  if (!(o = makePairKernel(*metric, items.nDims(), kernel)).ok()) return o;
  return computeMatrix(*kernel, items, items, MatrixLayout::triangle(items.count()), control,
                       std::span<double>(out, static_cast<std::size_t>(entries)));
}

Outcome cdist(const pointproto_collection* x, const pointproto_collection* y, std::int64_t rowBegin,
              std::int64_t rowEnd, const pointproto_metric* metric, const pointproto_run* run, double* out,
              std::int64_t outCount) {
  if (!metric) return invalid("metric is NULL");
  const ItemKind kind = itemKindOf(*metric);
  Outcome o = checkShape(x, "x", kind);
  if (!o.ok() || !(o = checkShape(y, "y", kind)).ok()) return o;
  if (y->nDims != x->nDims)
    return invalid("y->nDims is ", y->nDims, " but x->nDims is ", x->nDims, "; they must be equal");
  RunControl control;
  if (!(o = resolveRun(run, control)).ok()) return o;
  if (rowBegin < 0 || rowBegin > rowEnd || rowEnd > x->count)
    return invalid("rowBegin is ", rowBegin, " and rowEnd is ", rowEnd,
                   "; they must satisfy 0 <= rowBegin <= rowEnd <= x->count = ", x->count);

  std::uint64_t entries = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(rowEnd - rowBegin), static_cast<std::uint64_t>(y->count),
                             &entries) ||
      entries > kMaxEntries)
    return refuse(POINTPROTO_TOO_LARGE, "rowEnd - rowBegin = ", rowEnd - rowBegin, " rows against y->count = ",
                  y->count, " items: the block of (rowEnd - rowBegin) * y->count entries cannot be held");
  if (!(o = checkOutput(out, outCount, entries, "(rowEnd - rowBegin) * y->count")).ok())
    return o;
  Items xs, ys;
  if (!(o = checkContents(*x, "x", kind, xs)).ok() || !(o = checkContents(*y, "y", kind, ys)).ok()) return o;
  std::unique_ptr<PairKernel> kernel;
  if (!(o = makePairKernel(*metric, xs.nDims(), kernel)).ok()) return o;
  return computeMatrix(*kernel, xs, ys,
                       MatrixLayout::block(static_cast<std::size_t>(rowBegin), static_cast<std::size_t>(rowEnd),
                                           ys.count()),
                       control, std::span<double>(out, static_cast<std::size_t>(entries)));
}

}  // namespace

extern "C" {

int32_t pointproto_pdist(const pointproto_collection* x, const pointproto_metric* metric, const pointproto_run* run,
                         double* out, int64_t outCount, char* message, int64_t messageSize) {
  return report([&] { return pdist(x, metric, run, out, outCount); }, message, messageSize);
}

int32_t pointproto_cdist(const pointproto_collection* x, const pointproto_collection* y, int64_t rowBegin,
                         int64_t rowEnd, const pointproto_metric* metric, const pointproto_run* run, double* out,
                         int64_t outCount, char* message, int64_t messageSize) {
  return report([&] { return cdist(x, y, rowBegin, rowEnd, metric, run, out, outCount); }, message,
                messageSize);
}

}  // extern "C"
