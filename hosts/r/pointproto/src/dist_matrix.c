/*
 * distMatrix: the distances between every pair of a collection of trains or
 * patterns (pointproto_pdist, in the order of an R "dist" object), or from
 * every item of one collection to every item of another (pointproto_cdist).
 *
 * For i < j (0-based) the entry of the pair is the distance from item i
 * (first argument of the routine) to item j (second argument), stored row by
 * row: (0,1), (0,2), ..., (0,n-1), (1,2), ... That is the lower triangle of
 * the matrix read column by column, the layout of "dist", and the order
 * pointproto_pdist writes. A cross matrix comes back row-major, as
 * pointproto_cdist writes it (the R function makes the matrix of it).
 *
 * The batch library checks every input and answers a refusal with a
 * message, raised here as an R error. R is called only from this thread: the
 * progress callback runs on it and notes a user interrupt, which cancels the
 * run; the interrupt is then raised as R's interrupt condition.
 */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>

#include "interrupt.h"
#include "pointproto_batch.h"

/* A list of double vectors, item p holding n_p x nDims values column-major,
 * as the batch library's flat collection (memory from R_alloc). */
static pointproto_collection collectionOf(SEXP items, int nDims, const char *name) {
  if (TYPEOF(items) != VECSXP) error("distMatrix: %s must be a list", name);
  const R_xlen_t n = XLENGTH(items);
  int64_t *offsets = (int64_t *)R_alloc(n + 1, sizeof(int64_t));
  offsets[0] = 0;
  for (R_xlen_t p = 0; p < n; ++p) {
    SEXP item = VECTOR_ELT(items, p);
    if (TYPEOF(item) != REALSXP || XLENGTH(item) % nDims != 0)
      error("distMatrix: %s item %lld is not a double vector of whole points", name, (long long)p + 1);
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
  const pointproto_collection c = {values, offsets, (int64_t)n, nDims};
  return c;
}

/* x, y: lists of items (y NULL for the matrix of x with itself). metric: 1
 * vp, 2 msu, 3 stdist, 4 optimal. costs: vp shiftCost, insertCost,
 * deleteCost; msu unmatchedCost, shiftCost; stdist insertCost, deleteCost,
 * tolerance, power; optimal insertCost, deleteCost, 0, power. settings:
 * stdist searchDepth, greedyOnly. */
SEXP pp_distMatrix(SEXP x, SEXP y, SEXP metricS, SEXP nDimsS, SEXP costs, SEXP settings, SEXP dimWeights,
                   SEXP dimKinds, SEXP nThreadsS) {
  if (TYPEOF(costs) != REALSXP || TYPEOF(settings) != INTSXP || TYPEOF(dimWeights) != REALSXP ||
      TYPEOF(dimKinds) != INTSXP)
    error("distMatrix: settings of the wrong type");
  const int nDims = asInteger(nDimsS);
  if (nDims < 1) error("distMatrix: bad nDims");
  if (XLENGTH(costs) < 4 || XLENGTH(settings) < 2 || XLENGTH(dimWeights) != nDims ||
      XLENGTH(dimKinds) != nDims)
    error("distMatrix: settings of the wrong length");
  const pointproto_collection cx = collectionOf(x, nDims, "x");
  const int cross = !isNull(y);
  const pointproto_collection cy = cross ? collectionOf(y, nDims, "y") : cx;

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
    case POINTPROTO_METRIC_OPTIMAL:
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
  const pointproto_run run = {asInteger(nThreadsS), pp_stopWhenInterrupted, &interrupted};
  const double nEntries = cross ? (double)cx.count * (double)cy.count
                                : (cx.count < 2 ? 0.0 : (double)cx.count * (double)(cx.count - 1) / 2);
  if (nEntries > (double)R_XLEN_T_MAX) error("distMatrix: the matrix would have %.0f entries, more than R holds", nEntries);
  SEXP out = PROTECT(allocVector(REALSXP, (R_xlen_t)nEntries));
  char message[1024] = "";
  const int32_t status =
      cross ? pointproto_cdist(&cx, &cy, 0, cx.count, &metric, &run, REAL(out), (int64_t)nEntries, message,
                               (int64_t)sizeof message)
            : pointproto_pdist(&cx, &metric, &run, REAL(out), (int64_t)nEntries, message, (int64_t)sizeof message);
  if (status == POINTPROTO_CANCELLED) pp_raiseInterrupt("distMatrix");
  if (status != POINTPROTO_OK) error("distMatrix: %s", message);
  UNPROTECT(1);
  return out;
}
