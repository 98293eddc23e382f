/*
 * Registration of the package's compiled routines.
 *
 * The 21 routines of pointproto.h are registered for .C under their own
 * names, with the type of every argument, so that R refuses a call whose
 * argument is not the double or integer vector the routine reads (a count
 * passed as 2 instead of 2L is an error, not a silent wrong number).
 * Dynamic lookup is turned off: R resolves exactly the registered names.
 *
 * Two routines take some arguments by value (ppdist093004 and findMin),
 * which .C cannot pass: every argument of a .C call is a pointer. Under
 * their names the package registers adapters that take every argument by
 * reference and call the routine with the values:
 *   ppdist093004(n1, n2, train1, train2, shiftCost, unmatchedCost, dist)
 *   findMin(valueA, valueB, valueC, minValue, minPos)
 *
 * .C checks the types of the arguments, not their lengths: a raw .C call
 * must size every vector as pointproto.h states. The package's R functions
 * do that and check every input first.
 */
#include <R.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>
#include <Rinternals.h>

#include "pointproto.h"

SEXP pp_settingTable(void);
SEXP pp_registry(SEXP kind);
SEXP pp_distance(SEXP metric, SEXP x, SEXP y, SEXP nDims, SEXP settings, SEXP marks1, SEXP marks2);
SEXP pp_matrix(SEXP metric, SEXP x, SEXP y, SEXP nDims, SEXP settings, SEXP threads, SEXP distCount);
SEXP pp_prototype(SEXP builder, SEXP points, SEXP labels, SEXP nPatterns, SEXP nDims, SEXP settings, SEXP threads);
SEXP pp_distanceValues(SEXP metric, SEXP x, SEXP y, SEXP settings, SEXP unitsX, SEXP unitsY, SEXP count);
SEXP pp_vpProfile(SEXP x, SEXP y, SEXP settings);
SEXP pp_matrixUnits(SEXP metric, SEXP x, SEXP marksX, SEXP y, SEXP marksY, SEXP nDims, SEXP settings, SEXP threads);

static void ppdist093004ByReference(const int32_t *n1, const int32_t *n2, const double *train1, const double *train2,
                                    const double *shiftCost, const double *unmatchedCost, double *dist) {
  *dist = ppdist093004(*n1, *n2, train1, train2, *shiftCost, *unmatchedCost);
}

static void findMinByReference(const double *valueA, const double *valueB, const double *valueC, double *minValue,
                               int32_t *minPos) {
  findMin(*valueA, *valueB, *valueC, minValue, minPos);
}

#define D REALSXP
#define I INTSXP
#define V INTSXP /* an untyped slot the routine never reads: pass any integer */

static R_NativePrimitiveArgType stdistTypes[] = {D, D, I, I, I, D, D, D, D, I, I, I, D, I, I, D, I};
static R_NativePrimitiveArgType fixMatchingTypes[] = {D, I, I, I, I, I, D};
static R_NativePrimitiveArgType sortThisTypes[] = {D, I};
static R_NativePrimitiveArgType findMinTypes[] = {D, D, D, D, I};
static R_NativePrimitiveArgType vpAlgTypes[] = {D, D, I, I, D, D, D, I, I, D};
static R_NativePrimitiveArgType ppdistTypes[] = {I, I, D, D, D, D, D};
static R_NativePrimitiveArgType msuDistTypes[] = {I, I, D, D, D, D, D};
static R_NativePrimitiveArgType trainProtoTypes[] = {D, I, I, I, I, D, D, D, D, D, I, D, D, D};
static R_NativePrimitiveArgType makePTCTypes[] = {D, I, I, D, D, I, I, I};
static R_NativePrimitiveArgType kernTypes[] = {D, I, I, I, I, I, D, D, D, D, D, D, I, D};
static R_NativePrimitiveArgType kernAddPtTypes[] = {D, I, I, I, I, I, D, D, D, D, I, D, D, I, D, I};
static R_NativePrimitiveArgType kernProtoTypes[] = {D, I, I, I, I, I, D, D, D, D, I, D, D, I, D, I, I, D};
static R_NativePrimitiveArgType getPTCTypes[] = {D, I, I, D, I, I, D};
static R_NativePrimitiveArgType margKernWMatchTypes[] = {D, I, I, I, I, I, D, I, I, D, D, D, D, D};
static R_NativePrimitiveArgType sampleTypes[] = {D, I, D, D, I, I, I};
static R_NativePrimitiveArgType findLatticeTypes[] = {D, D, I, D, I, I, D, I, I, D, D, I};
static R_NativePrimitiveArgType checkLatticeTypes[] = {D, I, I, I, I, I, D, I, D, D, D, D, D, I, D, I, D, I, D, V, I};
static R_NativePrimitiveArgType adjustMatchTypes[] = {D, I, I, I, I, I, I, D, I, D, D, D, I, D, D, I, D, I};
static R_NativePrimitiveArgType addPTPtTypes[] = {D, I, I, I, I, I, I, D, I, I, D, D, D, D,
                                                  I, D, I, D, I, I, D, D, D, D, I, D, V, I};
static R_NativePrimitiveArgType margPTTypes[] = {D, I, I, I, I, I, D, D, D, D, I, I, D, D, I, D, D, D, I, I, D, V, I};

#define ROUTINE(name, types) \
  { #name, (DL_FUNC)&name, sizeof(types) / sizeof(types[0]), types }

static const R_CMethodDef cMethods[] = {ROUTINE(stdist, stdistTypes),
                                        ROUTINE(fixMatching, fixMatchingTypes),
                                        ROUTINE(sortThis, sortThisTypes),
                                        {"findMin", (DL_FUNC)&findMinByReference, 5, findMinTypes},
                                        ROUTINE(vpAlg, vpAlgTypes),
                                        {"ppdist093004", (DL_FUNC)&ppdist093004ByReference, 7, ppdistTypes},
                                        ROUTINE(msuDist, msuDistTypes),
                                        ROUTINE(vpProto, trainProtoTypes),
                                        ROUTINE(msuProto, trainProtoTypes),
                                        ROUTINE(makePTC, makePTCTypes),
                                        ROUTINE(kern, kernTypes),
                                        ROUTINE(kernAddPt, kernAddPtTypes),
                                        ROUTINE(kernProto, kernProtoTypes),
                                        ROUTINE(getPTC, getPTCTypes),
                                        ROUTINE(margKernWMatch, margKernWMatchTypes),
                                        ROUTINE(sample, sampleTypes),
                                        ROUTINE(findLattice, findLatticeTypes),
                                        ROUTINE(checkLattice, checkLatticeTypes),
                                        ROUTINE(adjustMatch, adjustMatchTypes),
                                        ROUTINE(addPTPt, addPTPtTypes),
                                        ROUTINE(margPT, margPTTypes),
                                        {NULL, NULL, 0, NULL}};

static const R_CallMethodDef callMethods[] = {{"pp_settingTable", (DL_FUNC)&pp_settingTable, 0},
                                              {"pp_registry", (DL_FUNC)&pp_registry, 1},
                                              {"pp_distance", (DL_FUNC)&pp_distance, 7},
                                              {"pp_matrix", (DL_FUNC)&pp_matrix, 7},
                                              {"pp_prototype", (DL_FUNC)&pp_prototype, 7},
                                              {"pp_distanceValues", (DL_FUNC)&pp_distanceValues, 7},
                                              {"pp_vpProfile", (DL_FUNC)&pp_vpProfile, 3},
                                              {"pp_matrixUnits", (DL_FUNC)&pp_matrixUnits, 8},
                                              {NULL, NULL, 0}};

void attribute_visible R_init_pointproto(DllInfo *dll) {
  R_registerRoutines(dll, cMethods, callMethods, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, FALSE);
}
