/*
 * The checked layer's distances without a matching for the R functions:
 * several distances of one pair (the edit distance at every shift cost of a
 * list), the distances of metrics that have no matching (van Rossum), and
 * the edit distance as a function of the shift cost (its pieces).
 *
 * As in checked.c, settings come as a list of double vectors named by the
 * table's camelCase names, and a refused input comes back as the layer's
 * structured refusal (a list of class "pointproto_refusal") for the R code
 * to word. Nothing here checks a rule: the layer does.
 */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>

#include "pointproto_batch.h"

/* From checked.c. */
SEXP pp_refusalOf(const pointproto_refusal *r);
pointproto_settings pp_settingsOf(SEXP list);

static pointproto_points trainOf(SEXP x, SEXP marks, const char *name) {
  if (TYPEOF(x) != REALSXP) error("%s: times of the wrong type", name);
  pointproto_points p = {XLENGTH(x) ? REAL(x) : NULL, (int64_t)XLENGTH(x), 1, NULL};
  if (!isNull(marks)) {
    if (TYPEOF(marks) != INTSXP || XLENGTH(marks) != XLENGTH(x)) error("%s: units of the wrong shape", name);
    p.marks = INTEGER(marks);
  }
  return p;
}

/* count distances of the trains x and y (units: NULL or one integer per
 * time), without a matching. */
SEXP pp_distanceValues(SEXP metricS, SEXP x, SEXP y, SEXP settings, SEXP unitsX, SEXP unitsY, SEXP countS) {
  const pointproto_points a = trainOf(x, unitsX, "x"), b = trainOf(y, unitsY, "y");
  const pointproto_settings s = pp_settingsOf(settings);
  const int count = asInteger(countS);
  if (count < 1) error("at least one distance");
  SEXP out = PROTECT(allocVector(REALSXP, count));
  pointproto_refusal refusal;
  const int32_t status =
      pointproto_distance(asInteger(metricS), &a, &b, &s, NULL, NULL, REAL(out), (int64_t)count, &refusal);
  UNPROTECT(1);
  return status == POINTPROTO_OK ? out : pp_refusalOf(&refusal);
}

/* The pieces of the edit distance of x and y as a function of the shift
 * cost: a list of from, slope, intercept and pairs. */
SEXP pp_vpProfile(SEXP x, SEXP y, SEXP settings) {
  const pointproto_points a = trainOf(x, R_NilValue, "x"), b = trainOf(y, R_NilValue, "y");
  const pointproto_settings s = pp_settingsOf(settings);
  const int64_t capacity = (a.n < b.n ? a.n : b.n) + 1;
  pointproto_profile_piece *pieces = (pointproto_profile_piece *)R_alloc((size_t)capacity, sizeof *pieces);
  int64_t count = 0;
  pointproto_refusal refusal;
  if (pointproto_vpProfile(&a, &b, &s, pieces, capacity, &count, &refusal) != POINTPROTO_OK)
    return pp_refusalOf(&refusal);
  static const char *names[] = {"from", "slope", "intercept", "pairs"};
  SEXP out = PROTECT(allocVector(VECSXP, 4));
  SEXP cols[4];
  for (int k = 0; k < 4; ++k) {
    cols[k] = allocVector(REALSXP, (R_xlen_t)count);
    SET_VECTOR_ELT(out, k, cols[k]);
  }
  for (int64_t r = 0; r < count; ++r) {
    REAL(cols[0])[r] = pieces[r].from;
    REAL(cols[1])[r] = pieces[r].slope;
    REAL(cols[2])[r] = pieces[r].intercept;
    REAL(cols[3])[r] = (double)pieces[r].pairs;
  }
  SEXP nm = PROTECT(allocVector(STRSXP, 4));
  for (int k = 0; k < 4; ++k) SET_STRING_ELT(nm, k, mkChar(names[k]));
  setAttrib(out, R_NamesSymbol, nm);
  UNPROTECT(2);
  return out;
}
