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
 * again only what protects memory. Working vectors come from R_alloc, so an
 * interrupt between two rows releases them.
 */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>

#include "pointproto.h"

enum { kVp = 1, kMsu = 2, kStdist = 3 };

SEXP pp_distMatrix(SEXP items, SEXP kind, SEXP nDimsS, SEXP costs, SEXP settings, SEXP dimWeights,
                   SEXP dimKinds) {
  if (TYPEOF(items) != VECSXP) error("distMatrix: items must be a list");
  if (TYPEOF(costs) != REALSXP || TYPEOF(settings) != INTSXP || TYPEOF(dimWeights) != REALSXP ||
      TYPEOF(dimKinds) != INTSXP)
    error("distMatrix: settings of the wrong type");
  const int method = asInteger(kind);
  const int nDims = asInteger(nDimsS);
  if (nDims < 1 || (method != kStdist && nDims != 1)) error("distMatrix: bad nDims");
  if (XLENGTH(costs) < 4 || XLENGTH(settings) < 2 || XLENGTH(dimWeights) != nDims ||
      XLENGTH(dimKinds) != nDims)
    error("distMatrix: settings of the wrong length");

  const R_xlen_t n = XLENGTH(items);
  int32_t *sizes = (int32_t *)R_alloc(n > 0 ? n : 1, sizeof(int32_t));
  int32_t largest = 0;
  for (R_xlen_t p = 0; p < n; ++p) {
    SEXP item = VECTOR_ELT(items, p);
    if (TYPEOF(item) != REALSXP || XLENGTH(item) % nDims != 0 ||
        XLENGTH(item) / nDims > INT32_MAX)
      error("distMatrix: item %lld is not a double vector of whole points", (long long)p + 1);
    sizes[p] = (int32_t)(XLENGTH(item) / nDims);
    if (sizes[p] > largest) largest = sizes[p];
  }

  const R_xlen_t nPairs = n < 2 ? 0 : (n / 2) * (n - 1) + (n % 2) * ((n - 1) / 2);
  SEXP out = PROTECT(allocVector(REALSXP, nPairs));
  double *d = REAL(out);
  const double *c = REAL(costs);
  const int32_t *s = INTEGER(settings);
  int32_t *match1 = (int32_t *)R_alloc(largest > 0 ? largest : 1, sizeof(int32_t));
  int32_t *match2 = (int32_t *)R_alloc(largest > 0 ? largest : 1, sizeof(int32_t));
  const int32_t dims = nDims, reserved = 0;

  R_xlen_t k = 0;
  for (R_xlen_t i = 0; i < n; ++i) {
    const double *x = REAL(VECTOR_ELT(items, i));
    for (R_xlen_t j = i + 1; j < n; ++j, ++k) {
      const double *y = REAL(VECTOR_ELT(items, j));
      switch (method) {
        case kVp: /* shiftCost, insertCost, deleteCost */
          vpAlg(x, y, &sizes[i], &sizes[j], &c[0], &c[1], &c[2], match1, match2, &d[k]);
          break;
        case kMsu: /* unmatchedCost, shiftCost */
          msuDist(&sizes[i], &sizes[j], x, y, &c[0], &c[1], &d[k]);
          break;
        case kStdist: /* insertCost, deleteCost, tolerance, power; searchDepth, greedyOnly */
          stdist(x, y, &sizes[i], &sizes[j], &dims, REAL(dimWeights), &c[0], &c[1], &c[2], match1,
                 match2, &s[0], &d[k], &reserved, INTEGER(dimKinds), &c[3], &s[1]);
          break;
        default:
          error("distMatrix: unknown method %d", method);
      }
    }
    R_CheckUserInterrupt();
  }
  UNPROTECT(1);
  return out;
}

SEXP pp_hasBatch(void) {
#ifdef POINTPROTO_R_BATCH
  return ScalarLogical(1);
#else
  return ScalarLogical(0);
#endif
}
