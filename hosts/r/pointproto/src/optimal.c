/*
 * optimalDist: the least-cost matching of two patterns, through the batch
 * library's pointproto_optimalDistance, which checks its input and reports a
 * refusal with a message (raised here as an R error; nothing is written).
 */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>

#include "pointproto_batch.h"

SEXP pp_optimalDist(SEXP x, SEXP y, SEXP nDimsS, SEXP dimWeights, SEXP dimKinds, SEXP costs) {
  const int nDims = asInteger(nDimsS);
  if (TYPEOF(x) != REALSXP || TYPEOF(y) != REALSXP || TYPEOF(dimWeights) != REALSXP ||
      TYPEOF(dimKinds) != INTSXP || TYPEOF(costs) != REALSXP || XLENGTH(costs) < 3)
    error("optimalDist: arguments of the wrong type");
  if (nDims < 1 || XLENGTH(x) % nDims != 0 || XLENGTH(y) % nDims != 0 ||
      XLENGTH(dimWeights) != nDims || XLENGTH(dimKinds) != nDims)
    error("optimalDist: arguments of the wrong length");
  const R_xlen_t n1 = XLENGTH(x) / nDims, n2 = XLENGTH(y) / nDims;
  SEXP match1 = PROTECT(allocVector(INTSXP, n1));
  SEXP match2 = PROTECT(allocVector(INTSXP, n2));
  double dist = 0;
  char message[1024] = "";
  const double *c = REAL(costs); /* power, insertCost, deleteCost */
  const int32_t status = pointproto_optimalDistance(
      REAL(x), (int64_t)n1, REAL(y), (int64_t)n2, nDims, REAL(dimWeights), INTEGER(dimKinds), c[0],
      c[1], c[2], INTEGER(match1), INTEGER(match2), &dist, message, (int64_t)sizeof message);
  if (status != POINTPROTO_OK) error("optimalDist: %s", message);
  SEXP out = PROTECT(allocVector(VECSXP, 3));
  SET_VECTOR_ELT(out, 0, ScalarReal(dist));
  SET_VECTOR_ELT(out, 1, match1);
  SET_VECTOR_ELT(out, 2, match2);
  UNPROTECT(3);
  return out;
}
