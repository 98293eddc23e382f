/*
 * pointproto_batch: distance matrices over whole collections of spike trains
 * or point patterns, on every core of the machine, and the optimal matching
 * distance between two patterns.
 *
 * Built as libpointproto_batch.so, beside libpointproto.so. Unlike the
 * routines of pointproto.h, every function here checks its input before it
 * writes anything, returns a status code with a message, and may start
 * threads (it joins them before it returns). Every exported name carries the
 * prefix pointproto_.
 *
 * Every entry of a matrix is bit-identical to the single routine of
 * pointproto.h called on that pair in that order (vpAlg's distance, msuDist,
 * stdist), whatever the number of threads.
 *
 * Messages: `message` receives a NUL-terminated text of at most
 * messageSize - 1 bytes describing a refusal (naming the argument, the train
 * or pattern and the index), or "" on success. message may be NULL when
 * messageSize is 0.
 */
#ifndef POINTPROTO_BATCH_H
#define POINTPROTO_BATCH_H

#include <stdint.h>

#if defined(POINTPROTO_BATCH_BUILDING)
#define POINTPROTO_BATCH_API __attribute__((visibility("default")))
#else
#define POINTPROTO_BATCH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes returned by every function. */
enum {
  POINTPROTO_OK = 0,
  POINTPROTO_INVALID_ARGUMENT = 1, /* refused input; nothing was written */
  POINTPROTO_OUT_OF_MEMORY = 2,    /* working memory (or a thread) could not be had: before the run
                                      nothing was written; during it, entries not computed are NaN */
  POINTPROTO_TOO_LARGE = 3,        /* sizes whose product cannot be held; refused before allocating */
  POINTPROTO_CANCELLED = 4         /* the progress callback asked to stop; entries not computed are NaN */
};

/*
 * A collection of `count` trains or patterns, passed flat (CSR layout).
 *
 * offsets  count + 1 non-decreasing entries, offsets[0] = 0: item p has
 *          n_p = offsets[p + 1] - offsets[p] points.
 * values   offsets[count] * nDims doubles. Item p's values start at
 *          values + offsets[p] * nDims and are column-major within the item
 *          (coordinate k of point i at index i + k * n_p), as stdist takes a
 *          pattern. A spike train has nDims = 1; the spike-train metrics
 *          require its times to be ascending.
 */
typedef struct pointproto_collection {
  const double *values;
  const int64_t *offsets;
  int64_t count;
  int32_t nDims;
} pointproto_collection;

/* Metrics. */
enum {
  POINTPROTO_METRIC_VP = 1,     /* vpAlg's distance: shiftCost, insertCost, deleteCost */
  POINTPROTO_METRIC_MSU = 2,    /* msuDist: shiftCost, unmatchedCost */
  POINTPROTO_METRIC_STDIST = 3, /* stdist: every setting below */
  POINTPROTO_METRIC_OPTIMAL = 4 /* pointproto_optimalDistance: the point-pair cost, insertCost, deleteCost */
};

/*
 * A metric and its settings; fields a metric does not use are not read.
 * Costs must be finite and not negative. dimWeights and dimKinds have nDims
 * entries each, or are NULL for weight 1 and kind 1 (Euclidean group) in
 * every coordinate. power must be finite and positive.
 */
typedef struct pointproto_metric {
  int32_t kind;
  double shiftCost;     /* vp, msu */
  double insertCost;    /* vp, stdist, optimal: an unmatched point of the second item */
  double deleteCost;    /* vp, stdist, optimal: an unmatched point of the first item */
  double unmatchedCost; /* msu */
  const double *dimWeights; /* stdist, optimal */
  const int32_t *dimKinds;  /* stdist, optimal */
  double power;             /* stdist, optimal */
  double tolerance;         /* stdist */
  int32_t searchDepth;      /* stdist */
  int32_t greedyOnly;       /* stdist */
} pointproto_metric;

/*
 * Progress callback: called on the calling thread, at least every 100 ms
 * while work remains and once at the end, with the pairs done and the total
 * (a matrix without entries gives one call with 0 and 0). A non-zero return
 * cancels the run: the workers stop between two pairs, so the function
 * returns POINTPROTO_CANCELLED within about 100 ms, with every entry not
 * computed set to NaN; the callback is not called again. A single pair is
 * not interrupted: one whose own work takes longer delays the return by it.
 * The return value of the call at the end, after the last pair, is ignored.
 */
typedef int32_t (*pointproto_progress_fn)(int64_t done, int64_t total, void *userData);

/* Run control; a NULL run means all cores and no callback. */
typedef struct pointproto_run {
  int32_t nThreads; /* 0: every core (std::thread::hardware_concurrency); otherwise at least 1 */
  pointproto_progress_fn progress; /* may be NULL */
  void *userData;                  /* passed to progress */
} pointproto_run;

/*
 * Refused inputs (POINTPROTO_INVALID_ARGUMENT, nothing written): a NULL
 * collection or metric; count < 0 or above 2^31 - 1; nDims < 1, or not 1
 * for vp and msu, or different in x and y; offsets NULL, offsets[0] != 0,
 * decreasing offsets, an item of more than 2^31 - 1 points; values NULL
 * while points exist; a NaN or infinite value; a train not ascending (vp,
 * msu); a cost that is negative or not finite; a dimWeights entry negative
 * or not finite; power not finite or not > 0; searchDepth < 0; an unknown
 * metric kind, or the optimal one (no matrices of it yet); nThreads < 0; rows outside 0 <= rowBegin <= rowEnd <= count;
 * outCount other than the matrix's entry count; out NULL while entries
 * exist. POINTPROTO_TOO_LARGE: a matrix, or a collection's values, whose
 * size in bytes cannot be held in memory at all, found by 64-bit arithmetic
 * before any array is read or allocated.
 *
 * Work and memory: one call of the pair's routine per entry, so the work
 * grows with the number of pairs times the cells of each pair (about
 * n1 * n2 for vp); besides the output, O(count) memory and the
 * working memory of one pair per thread.
 */

/*
 * pointproto_pdist: the condensed distance matrix of one collection, in the
 * order of scipy.spatial.distance.pdist: for i < j, entry
 * count*i - i*(i+1)/2 + (j - i - 1) holds the distance from item i (first
 * argument) to item j (second argument).
 *
 * out       outCount doubles; outCount must equal count * (count - 1) / 2.
 */
POINTPROTO_BATCH_API int32_t pointproto_pdist(const pointproto_collection *x,
                                              const pointproto_metric *metric,
                                              const pointproto_run *run, double *out,
                                              int64_t outCount, char *message,
                                              int64_t messageSize);

/*
 * pointproto_cdist: rows rowBegin .. rowEnd - 1 of the m x n block of
 * distances from the items of x (first argument) to the items of y (second
 * argument), m = x->count, n = y->count, 0 <= rowBegin <= rowEnd <= m.
 *
 * out       outCount doubles, row-major; outCount must equal
 *           (rowEnd - rowBegin) * n. Entry (i - rowBegin) * n + j holds the
 *           distance from x's item i to y's item j.
 */
POINTPROTO_BATCH_API int32_t pointproto_cdist(const pointproto_collection *x,
                                              const pointproto_collection *y,
                                              int64_t rowBegin, int64_t rowEnd,
                                              const pointproto_metric *metric,
                                              const pointproto_run *run, double *out,
                                              int64_t outCount, char *message,
                                              int64_t messageSize);

/*
 * pointproto_optimalDistance: the least-cost matching of two patterns under
 * stdist's cost model (the point-pair cost of dimWeights, dimKinds and power;
 * deleteCost for an unmatched point of the first pattern, insertCost for one
 * of the second), exact, and deterministic: the same matching every run.
 *
 * points1, points2  n1 x nDims and n2 x nDims doubles, column-major.
 * Outputs: match1 (n1 entries), match2 (n2 entries) in stdist's conventions
 * (0-based partner or -1), dist. Nothing is written on a refused input.
 */
POINTPROTO_BATCH_API int32_t pointproto_optimalDistance(
    const double *points1, int64_t n1, const double *points2, int64_t n2, int32_t nDims,
    const double *dimWeights, const int32_t *dimKinds, double power, double insertCost,
    double deleteCost, int32_t *match1, int32_t *match2, double *dist, char *message,
    int64_t messageSize);

/* The library's version, "MAJOR.MINOR.PATCH". */
POINTPROTO_BATCH_API const char *pointproto_version(void);

#ifdef __cplusplus
}
#endif

#endif /* POINTPROTO_BATCH_H */
