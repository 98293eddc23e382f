/*
 * distMatrix: the distances between every pair of a list of trains or
 * patterns, in the order of an R "dist" object.
 *
 * For i < j (0-based) the entry of the pair is the distance from item i
 * (first argument of the routine) to item j (second argument), stored row by
 * row: (0,1), (0,2), ..., (0,n-1), (1,2), ... That is the lower triangle of
 * the matrix read column by column, the layout of "dist".
 *
 * The R function has checked every input (finite values, trains sorted,
 * counts within 32 bits, settings of the right lengths); this file checks
 * again only what protects memory. The pairs are computed by pp_pairLoop on
 * worker threads; R is called only from this thread, and an interrupt is
 * raised here, after the workers have stopped and released what they held.
 */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>

#include "pair_loop.h"

static void checkInterrupt(void *unused) {
  (void)unused;
  R_CheckUserInterrupt();
}

/* Whether the user asked to interrupt; never jumps out. */
static int userInterrupted(void) { return !R_ToplevelExec(checkInterrupt, NULL); }

SEXP pp_distMatrix(SEXP items, SEXP metric, SEXP nDimsS, SEXP costs, SEXP settings, SEXP dimWeights,
                   SEXP dimKinds, SEXP nThreadsS) {
  if (TYPEOF(items) != VECSXP) error("distMatrix: items must be a list");
  if (TYPEOF(costs) != REALSXP || TYPEOF(settings) != INTSXP || TYPEOF(dimWeights) != REALSXP ||
      TYPEOF(dimKinds) != INTSXP)
    error("distMatrix: settings of the wrong type");
  const int method = asInteger(metric);
  const int nDims = asInteger(nDimsS);
  const int nThreads = asInteger(nThreadsS);
  if (method != PP_METRIC_VP && method != PP_METRIC_MSU && method != PP_METRIC_STDIST)
    error("distMatrix: unknown method %d", method);
  if (nDims < 1 || (method != PP_METRIC_STDIST && nDims != 1)) error("distMatrix: bad nDims");
  if (nThreads < 1) error("distMatrix: nThreads must be at least 1");
  if (XLENGTH(costs) < 4 || XLENGTH(settings) < 2 || XLENGTH(dimWeights) != nDims ||
      XLENGTH(dimKinds) != nDims)
    error("distMatrix: settings of the wrong length");

  const R_xlen_t n = XLENGTH(items);
  int32_t *sizes = (int32_t *)R_alloc(n > 0 ? n : 1, sizeof(int32_t));
  const double **data = (const double **)R_alloc(n > 0 ? n : 1, sizeof(double *));
  int32_t largest = 0;
  for (R_xlen_t p = 0; p < n; ++p) {
    SEXP item = VECTOR_ELT(items, p);
    if (TYPEOF(item) != REALSXP || XLENGTH(item) % nDims != 0 || XLENGTH(item) / nDims > INT32_MAX)
      error("distMatrix: item %lld is not a double vector of whole points", (long long)p + 1);
    sizes[p] = (int32_t)(XLENGTH(item) / nDims);
    data[p] = REAL(item);
    if (sizes[p] > largest) largest = sizes[p];
  }

  const R_xlen_t nPairs = n < 2 ? 0 : n * (n - 1) / 2;
  SEXP out = PROTECT(allocVector(REALSXP, nPairs));
  const PairTask task = {method,          nDims,       (int64_t)n,         data,
                         sizes,           largest,     REAL(costs),        INTEGER(settings),
                         REAL(dimWeights), INTEGER(dimKinds), REAL(out)};
  const int status = nPairs ? pp_pairLoop(&task, nThreads, userInterrupted) : PP_PAIRS_DONE;
  if (status == PP_PAIRS_INTERRUPTED) {
    R_CheckUserInterrupt();
    error("distMatrix: interrupted");
  }
  if (status == PP_PAIRS_NO_MEMORY) error("distMatrix: the working memory could not be had");
  UNPROTECT(1);
  return out;
}

SEXP pp_cores(void) {
  return ScalarInteger(pp_hardwareThreads());
}
