/*
 * distMatrix: the distances between every pair of a list of trains or
 * patterns, in the order of an R "dist" object, by the batch library's
 * pointproto_pdist.
 *
 * For i < j (0-based) the entry of the pair is the distance from item i
 * (first argument of the routine) to item j (second argument), stored row by
 * row: (0,1), (0,2), ..., (0,n-1), (1,2), ... That is the lower triangle of
 * the matrix read column by column, the layout of "dist", and the order
 * pointproto_pdist writes. Every entry is bit for bit the single routine's
 * result on that pair, whatever the number of threads.
 *
 * The R function has checked every input; pointproto_pdist checks again and
 * answers a refusal with a message, raised here as an R error. R is called
 * only from this thread: the progress callback runs on it and asks whether
 * the user interrupted (without jumping out), which cancels the run.
 */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>

#include "pointproto_batch.h"

static void checkInterrupt(void *unused) {
  (void)unused;
  R_CheckUserInterrupt();
}

/* Progress callback: a non-zero answer cancels the run. */
static int32_t stopWhenInterrupted(int64_t done, int64_t total, void *userData) {
  (void)done;
  (void)total;
  int *interrupted = (int *)userData;
  if (!*interrupted && !R_ToplevelExec(checkInterrupt, NULL)) *interrupted = 1;
  return *interrupted;
}

/* items: a list of double vectors, item p holding n_p x nDims values
 * column-major. metric: 1 vp, 2 msu, 3 stdist. costs: vp shiftCost,
 * insertCost, deleteCost; msu unmatchedCost, shiftCost; stdist insertCost,
 * deleteCost, tolerance, power. settings: stdist searchDepth, greedyOnly. */
SEXP pp_distMatrix(SEXP items, SEXP metricS, SEXP nDimsS, SEXP costs, SEXP settings, SEXP dimWeights,
                   SEXP dimKinds, SEXP nThreadsS) {
  if (TYPEOF(items) != VECSXP) error("distMatrix: items must be a list");
  if (TYPEOF(costs) != REALSXP || TYPEOF(settings) != INTSXP || TYPEOF(dimWeights) != REALSXP ||
      TYPEOF(dimKinds) != INTSXP)
    error("distMatrix: settings of the wrong type");
  const int nDims = asInteger(nDimsS);
  if (nDims < 1) error("distMatrix: bad nDims");
  if (XLENGTH(costs) < 4 || XLENGTH(settings) < 2 || XLENGTH(dimWeights) != nDims ||
      XLENGTH(dimKinds) != nDims)
    error("distMatrix: settings of the wrong length");

  const R_xlen_t n = XLENGTH(items);
  int64_t *offsets = (int64_t *)R_alloc(n + 1, sizeof(int64_t));
  offsets[0] = 0;
  for (R_xlen_t p = 0; p < n; ++p) {
    SEXP item = VECTOR_ELT(items, p);
    if (TYPEOF(item) != REALSXP || XLENGTH(item) % nDims != 0)
      error("distMatrix: item %lld is not a double vector of whole points", (long long)p + 1);
    offsets[p + 1] = offsets[p] + XLENGTH(item) / nDims;
  }
  const int64_t total = offsets[n] * nDims;
  double *values = (double *)R_alloc(total > 0 ? total : 1, sizeof(double));
  for (R_xlen_t p = 0; p < n; ++p) {
    SEXP item = VECTOR_ELT(items, p);
    const double *v = REAL(item);
    double *to = values + offsets[p] * nDims;
    for (R_xlen_t k = 0; k < XLENGTH(item); ++k) to[k] = v[k];
  }
  const pointproto_collection x = {values, offsets, (int64_t)n, nDims};

  const double *c = REAL(costs);
  const int32_t *s = INTEGER(settings);
  pointproto_metric metric = {0};
  metric.kind = asInteger(metricS);
  metric.power = 1;
  switch (metric.kind) {
    case POINTPROTO_METRIC_VP:
      metric.shiftCost = c[0];
      metric.insertCost = c[1];
      metric.deleteCost = c[2];
      break;
    case POINTPROTO_METRIC_MSU:
      metric.unmatchedCost = c[0];
      metric.shiftCost = c[1];
      break;
    case POINTPROTO_METRIC_STDIST:
      metric.insertCost = c[0];
      metric.deleteCost = c[1];
      metric.tolerance = c[2];
      metric.power = c[3];
      metric.searchDepth = s[0];
      metric.greedyOnly = s[1];
      metric.dimWeights = REAL(dimWeights);
      metric.dimKinds = INTEGER(dimKinds);
      break;
    default:
      error("distMatrix: unknown metric %d", metric.kind);
  }

  int interrupted = 0;
  const pointproto_run run = {asInteger(nThreadsS), stopWhenInterrupted, &interrupted};
  const R_xlen_t nPairs = n < 2 ? 0 : n * (n - 1) / 2;
  SEXP out = PROTECT(allocVector(REALSXP, nPairs));
  char message[1024] = "";
  const int32_t status =
      pointproto_pdist(&x, &metric, &run, REAL(out), (int64_t)nPairs, message, (int64_t)sizeof message);
  if (status == POINTPROTO_CANCELLED) {
    R_CheckUserInterrupt();
    error("distMatrix: interrupted");
  }
  if (status != POINTPROTO_OK) error("distMatrix: %s", message);
  UNPROTECT(1);
  return out;
}
