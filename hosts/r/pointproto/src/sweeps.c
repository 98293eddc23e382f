/*
 * The checked layer's distances without a matching for the R functions:
 * several distances of one pair (the edit distance at every shift cost of a
 * list), the distances of metrics that have no matching (van Rossum), the
 * edit distance as a function of the shift cost (its pieces), and the
 * matrices of trains whose times carry units or of patterns with marks.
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
pointproto_collection pp_collectionOf(SEXP items, int nDims);
SEXP pp_matrixOf(int32_t metric, const pointproto_collection *cx, const int32_t *ux,
                 const pointproto_collection *cy, const int32_t *uy, const pointproto_settings *s, int threads,
                 double distCount);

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
  const int32_t status = pointproto_distance(asInteger(metricS), &a, &b, &s, NULL, NULL, REAL(out), (int64_t)count,
                                             &refusal);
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

/* The unit of every time of a collection (marks: one integer per time or
 * point, in the order of the collection's points), checked against its
 * size. */
static const int32_t *unitsOf(SEXP marks, const pointproto_collection *c, const char *name) {
  if (isNull(marks)) return NULL;
  if (TYPEOF(marks) != INTSXP || (int64_t)XLENGTH(marks) != c->offsets[c->count])
    error("%s: units of the wrong shape", name);
  return XLENGTH(marks) ? INTEGER(marks) : NULL;
}

/* The matrix of trains with units, or of patterns (nDims coordinates) with
 * marks: of x (y NULL: condensed, "dist" order) or from x to y
 * (row-major); an interrupt is raised as R's interrupt condition. */
SEXP pp_matrixUnits(SEXP metricS, SEXP x, SEXP marksX, SEXP y, SEXP marksY, SEXP nDimsS, SEXP settings, SEXP threadsS) {
  const int nDims = asInteger(nDimsS);
  const pointproto_collection cx = pp_collectionOf(x, nDims);
  const int cross = !isNull(y);
  const pointproto_collection cy = cross ? pp_collectionOf(y, nDims) : cx;
  const int32_t *ux = unitsOf(marksX, &cx, "x");
  const int32_t *uy = cross ? unitsOf(marksY, &cy, "y") : NULL;
  const pointproto_settings s = pp_settingsOf(settings);
  return pp_matrixOf(asInteger(metricS), &cx, ux, cross ? &cy : NULL, uy, &s, asInteger(threadsS), 1.0);
}
