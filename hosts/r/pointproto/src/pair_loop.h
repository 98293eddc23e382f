/*
 * The loop over the pairs of a collection, shared by the C entry point of
 * distMatrix (dist_matrix.c) and its threaded C++ body (pair_loop.cpp).
 */
#ifndef POINTPROTO_R_PAIR_LOOP_H
#define POINTPROTO_R_PAIR_LOOP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PP_METRIC_VP = 1, PP_METRIC_MSU = 2, PP_METRIC_STDIST = 3 };
enum { PP_PAIRS_DONE = 0, PP_PAIRS_INTERRUPTED = 1, PP_PAIRS_NO_MEMORY = 2 };

typedef struct PairTask {
  int32_t metric;
  int32_t nDims;
  int64_t count;               /* number of items */
  const double *const *items;  /* count items, column-major, sizes[p] x nDims values */
  const int32_t *sizes;        /* points per item */
  int32_t largest;             /* the largest size */
  /* vp: shiftCost, insertCost, deleteCost; msu: unmatchedCost, shiftCost;
     stdist: insertCost, deleteCost, tolerance, power */
  const double *costs;
  const int32_t *settings;     /* stdist: searchDepth, greedyOnly */
  const double *dimWeights;    /* stdist: nDims entries */
  const int32_t *dimKinds;     /* stdist: nDims entries */
  double *out;                 /* count * (count - 1) / 2 entries, in the order of "dist" */
} PairTask;

/* Computes every pair of `task` on nThreads threads (at least 1), the calling
 * thread waiting and calling `interrupted` (which must not jump out) about
 * every 100 ms; a non-zero answer stops the work. Returns one of
 * PP_PAIRS_*; on PP_PAIRS_DONE every entry of out is written. */
int pp_pairLoop(const PairTask *task, int32_t nThreads, int (*interrupted)(void));

/* The number of threads the machine runs at once (at least 1). */
int32_t pp_hardwareThreads(void);

#ifdef __cplusplus
}
#endif

#endif
