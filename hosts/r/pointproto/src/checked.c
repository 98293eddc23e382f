/*
 * The checked layer of the library (pointproto_batch.h) for the R
 * functions: the table of settings and the registry of metrics as R lists,
 * single distances with their matchings, matrices and prototypes.
 *
 * Every entry point takes its settings as a list of double vectors named by
 * the table's camelCase names (the R argument names) and returns either its
 * result or, for a refused input, the structured refusal as a list of class
 * "pointproto_refusal", which the R code words as an R error naming the
 * argument and the element. Nothing here checks a rule: the layer does.
 */
#include <R.h>
#include <Rinternals.h>
#include <stdint.h>
#include <string.h>

#include "interrupt.h"
#include "pointproto_batch.h"

static SEXP named(SEXP values, const char **names, int n) {
  SEXP nm = PROTECT(allocVector(STRSXP, n));
  for (int i = 0; i < n; ++i) SET_STRING_ELT(nm, i, mkChar(names[i]));
  setAttrib(values, R_NamesSymbol, nm);
  UNPROTECT(1);
  return values;
}

static SEXP realOf(double v) { return ScalarReal(v); }

/* The refusal as an R list of class "pointproto_refusal". */
static SEXP refusalOf(const pointproto_refusal *r) {
  static const char *names[] = {"status", "reason",     "reasonName", "setting", "argument", "item",
                                "point",  "coordinate", "entry",      "value",   "text"};
  SEXP out = PROTECT(allocVector(VECSXP, 11));
  SET_VECTOR_ELT(out, 0, ScalarInteger(r->status));
  SET_VECTOR_ELT(out, 1, ScalarInteger(r->reason));
  const char *reason = pointproto_reasonName(r->reason);
  SET_VECTOR_ELT(out, 2, mkString(reason ? reason : ""));
  pointproto_setting_info info;
  const int known = r->setting >= 0 && pointproto_settingInfo(r->setting, &info) == POINTPROTO_OK;
  SET_VECTOR_ELT(out, 3, known ? mkString(info.name) : ScalarString(NA_STRING));
  const char *argument = pointproto_argumentName(r->argument);
  SET_VECTOR_ELT(out, 4, argument ? mkString(argument) : ScalarString(NA_STRING));
  SET_VECTOR_ELT(out, 5, realOf((double)r->item));
  SET_VECTOR_ELT(out, 6, realOf((double)r->point));
  SET_VECTOR_ELT(out, 7, realOf((double)r->coordinate));
  SET_VECTOR_ELT(out, 8, realOf((double)r->entry));
  SET_VECTOR_ELT(out, 9, realOf(r->value));
  SET_VECTOR_ELT(out, 10, mkString(r->text));
  named(out, names, 11);
  SEXP cls = PROTECT(mkString("pointproto_refusal"));
  setAttrib(out, R_ClassSymbol, cls);
  UNPROTECT(2);
  return out;
}

SEXP pp_settingTable(void) {
  const int n = pointproto_settingCount();
  static const char *names[] = {"id",       "name", "type",         "shape",         "default", "defaultFromInput",
                                "low",      "high", "lowInclusive", "highInclusive", "finite",  "metrics",
                                "builders", "help"};
  SEXP cols[14];
  SEXP out = PROTECT(allocVector(VECSXP, 14));
  const SEXPTYPE types[] = {INTSXP,  STRSXP, INTSXP, INTSXP, REALSXP, LGLSXP,  REALSXP,
                            REALSXP, LGLSXP, LGLSXP, LGLSXP, REALSXP, REALSXP, STRSXP};
  for (int k = 0; k < 14; ++k) {
    cols[k] = allocVector(types[k], n);
    SET_VECTOR_ELT(out, k, cols[k]);
  }
  for (int i = 0; i < n; ++i) {
    pointproto_setting_info s;
    if (pointproto_settingInfo(i, &s) != POINTPROTO_OK) error("the table of settings has no row %d", i);
    INTEGER(cols[0])[i] = s.id;
    SET_STRING_ELT(cols[1], i, mkChar(s.name));
    INTEGER(cols[2])[i] = s.type;
    INTEGER(cols[3])[i] = s.shape;
    REAL(cols[4])[i] = s.defaultValue;
    LOGICAL(cols[5])[i] = s.defaultFromInput != 0;
    REAL(cols[6])[i] = s.low;
    REAL(cols[7])[i] = s.high;
    LOGICAL(cols[8])[i] = s.lowInclusive != 0;
    LOGICAL(cols[9])[i] = s.highInclusive != 0;
    LOGICAL(cols[10])[i] = s.finite != 0;
    REAL(cols[11])[i] = (double)s.metrics;
    REAL(cols[12])[i] = (double)s.builders;
    SET_STRING_ELT(cols[13], i, mkChar(s.help ? s.help : ""));
  }
  named(out, names, 14);
  UNPROTECT(1);
  return out;
}

/* The registry: metrics (kind 1) or builders (kind 2), each a list of id,
 * name, the settings' names in the order hosts list them, and for a
 * builder its routine. */
SEXP pp_registry(SEXP kindS) {
  const int builders = asInteger(kindS) == 2;
  const int n = builders ? pointproto_builderCount() : pointproto_metricCount();
  SEXP out = PROTECT(allocVector(VECSXP, n));
  static const char *names[] = {"id", "name", "settings", "routine", "items", "hasMatrices"};
  for (int k = 0; k < n; ++k) {
    int32_t id, items, nSettings, hasMatrices = 0;
    const int32_t *settings;
    const char *name, *routine = "";
    if (builders) {
      pointproto_builder_info b;
      if (pointproto_builderInfo(k, &b) != POINTPROTO_OK) error("the registry has no builder %d", k);
      id = b.id, name = b.name, routine = b.routine, items = b.items, nSettings = b.nSettings, settings = b.settings;
    } else {
      pointproto_metric_info m;
      if (pointproto_metricInfo(k, &m) != POINTPROTO_OK) error("the registry has no metric %d", k);
      id = m.id, name = m.name, items = m.items, nSettings = m.nSettings, settings = m.settings;
      hasMatrices = m.hasMatrices;
    }
    SEXP entry = PROTECT(allocVector(VECSXP, 6));
    SET_VECTOR_ELT(entry, 0, ScalarInteger(id));
    SET_VECTOR_ELT(entry, 1, mkString(name));
    SEXP s = PROTECT(allocVector(STRSXP, nSettings));
    for (int j = 0; j < nSettings; ++j) {
      pointproto_setting_info info;
      if (pointproto_settingInfo(settings[j], &info) != POINTPROTO_OK) error("unknown setting %d", settings[j]);
      SET_STRING_ELT(s, j, mkChar(info.name));
    }
    SET_VECTOR_ELT(entry, 2, s);
    SET_VECTOR_ELT(entry, 3, mkString(routine));
    SET_VECTOR_ELT(entry, 4, ScalarInteger(items));
    SET_VECTOR_ELT(entry, 5, ScalarLogical(hasMatrices != 0));
    named(entry, names, 6);
    SET_VECTOR_ELT(out, k, entry);
    UNPROTECT(2);
  }
  UNPROTECT(1);
  return out;
}

/* A named list of double vectors as the layer's settings (R_alloc memory). */
static pointproto_settings settingsOf(SEXP list) {
  pointproto_settings s = {NULL, 0};
  if (TYPEOF(list) != VECSXP) error("settings must be a list");
  const R_xlen_t n = XLENGTH(list);
  if (!n) return s;
  SEXP names = getAttrib(list, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP) error("settings must be named");
  pointproto_setting_value *v = (pointproto_setting_value *)R_alloc(n, sizeof *v);
  for (R_xlen_t k = 0; k < n; ++k) {
    SEXP value = VECTOR_ELT(list, k);
    if (TYPEOF(value) != REALSXP) error("setting %s must be a double vector", CHAR(STRING_ELT(names, k)));
    v[k].id = pointproto_settingByName(CHAR(STRING_ELT(names, k)));
    if (v[k].id < 0) error("%s is not in the table of settings", CHAR(STRING_ELT(names, k)));
    v[k].count = (int64_t)XLENGTH(value);
    v[k].values = REAL(value);
  }
  s.values = v;
  s.count = (int64_t)n;
  return s;
}

static pointproto_points pointsOf(SEXP x, int nDims) {
  if (TYPEOF(x) != REALSXP || nDims < 1 || XLENGTH(x) % nDims) error("points of the wrong shape");
  const pointproto_points p = {XLENGTH(x) ? REAL(x) : NULL, (int64_t)(XLENGTH(x) / nDims), nDims, NULL};
  return p;
}

/* marks1, marks2: NULL, or one integer category per point of x and y. */
SEXP pp_distance(SEXP metricS, SEXP x, SEXP y, SEXP nDimsS, SEXP settings, SEXP marks1, SEXP marks2) {
  const int nDims = asInteger(nDimsS);
  pointproto_points a = pointsOf(x, nDims), b = pointsOf(y, nDims);
  if (!isNull(marks1)) {
    if (TYPEOF(marks1) != INTSXP || XLENGTH(marks1) != a.n) error("marks of x of the wrong shape");
    a.marks = INTEGER(marks1);
  }
  if (!isNull(marks2)) {
    if (TYPEOF(marks2) != INTSXP || XLENGTH(marks2) != b.n) error("marks of y of the wrong shape");
    b.marks = INTEGER(marks2);
  }
  const pointproto_settings s = settingsOf(settings);
  SEXP match1 = PROTECT(allocVector(INTSXP, a.n));
  SEXP match2 = PROTECT(allocVector(INTSXP, b.n));
  double dist = 0;
  pointproto_refusal refusal;
  const int32_t status = pointproto_distance(asInteger(metricS), &a, &b, &s, INTEGER(match1), INTEGER(match2), &dist, 1,
                                             &refusal);
  if (status != POINTPROTO_OK) {
    UNPROTECT(2);
    return refusalOf(&refusal);
  }
  static const char *names[] = {"dist", "match1", "match2"};
  SEXP out = PROTECT(allocVector(VECSXP, 3));
  SET_VECTOR_ELT(out, 0, ScalarReal(dist));
  SET_VECTOR_ELT(out, 1, match1);
  SET_VECTOR_ELT(out, 2, match2);
  named(out, names, 3);
  UNPROTECT(3);
  return out;
}

/* A list of double vectors (item p: n_p x nDims values, column-major) as
 * the layer's flat collection (R_alloc memory). */
static pointproto_collection collectionOf(SEXP items, int nDims) {
  if (TYPEOF(items) != VECSXP || nDims < 1) error("a collection must be a list");
  const R_xlen_t n = XLENGTH(items);
  int64_t *offsets = (int64_t *)R_alloc(n + 1, sizeof(int64_t));
  offsets[0] = 0;
  for (R_xlen_t p = 0; p < n; ++p) {
    SEXP item = VECTOR_ELT(items, p);
    if (TYPEOF(item) != REALSXP || XLENGTH(item) % nDims != 0) error("item %lld of the wrong shape", (long long)p + 1);
    offsets[p + 1] = offsets[p] + XLENGTH(item) / nDims;
  }
  const int64_t total = offsets[n] * nDims;
  double *values = (double *)R_alloc(total > 0 ? total : 1, sizeof(double));
  for (R_xlen_t p = 0; p < n; ++p) {
    SEXP item = VECTOR_ELT(items, p);
    if (XLENGTH(item)) memcpy(values + offsets[p] * nDims, REAL(item), (size_t)XLENGTH(item) * sizeof(double));
  }
  const pointproto_collection c = {values, offsets, (int64_t)n, nDims};
  return c;
}

/* The matrix of cx (cy NULL: condensed, "dist" order) or from cx to cy
 * (row-major), distCount of them one after the other (one per value of a
 * list setting), with the marks ux and uy of their points (NULL: none; the
 * unmarked matrices are the marked ones without marks); an interrupt is
 * raised as R's interrupt condition. */
SEXP pp_matrixOf(int32_t metric, const pointproto_collection *cx, const int32_t *ux,
                 const pointproto_collection *cy, const int32_t *uy, const pointproto_settings *s, int threads,
                 double distCount) {
  const double nEntries = (cy ? (double)cx->count * (double)cy->count
                              : (cx->count < 2 ? 0.0 : (double)cx->count * (double)(cx->count - 1) / 2)) *
                          distCount;
  if (!(nEntries <= (double)R_XLEN_T_MAX)) error("the matrix would have %.0f entries, more than R holds", nEntries);
  SEXP out = PROTECT(allocVector(REALSXP, (R_xlen_t)nEntries));
  int interrupted = 0;
  const pointproto_run run = {threads, pp_stopWhenInterrupted, &interrupted};
  pointproto_refusal refusal;
  const int32_t status = cy ? pointproto_crossMarked(metric, cx, ux, cy, uy, 0, cx->count, s, &run, REAL(out),
                                                     (int64_t)nEntries, &refusal)
                            : pointproto_pairwiseMarked(metric, cx, ux, s, &run, REAL(out), (int64_t)nEntries,
                                                        &refusal);
  if (status == POINTPROTO_CANCELLED || interrupted) pp_raiseInterrupt("distMatrix");
  UNPROTECT(1);
  return status == POINTPROTO_OK ? out : refusalOf(&refusal);
}

SEXP pp_matrix(SEXP metricS, SEXP x, SEXP y, SEXP nDimsS, SEXP settings, SEXP threadsS, SEXP distCountS) {
  const int nDims = asInteger(nDimsS);
  const pointproto_collection cx = collectionOf(x, nDims);
  const pointproto_collection cy = isNull(y) ? cx : collectionOf(y, nDims);
  const pointproto_settings s = settingsOf(settings);
  return pp_matrixOf(asInteger(metricS), &cx, NULL, isNull(y) ? NULL : &cy, NULL, &s, asInteger(threadsS),
                     asReal(distCountS));
}

/* A prototype of a labelled collection (points column-major, labels
 * 1-based): sized by the layer from the input, then built with progress and
 * cancel. */
SEXP pp_prototype(SEXP builderS, SEXP points, SEXP labels, SEXP nPatternsS, SEXP nDimsS, SEXP settings, SEXP threadsS) {
  const int nDims = asInteger(nDimsS);
  if (TYPEOF(points) != REALSXP || TYPEOF(labels) != INTSXP || nDims < 1 || XLENGTH(points) % nDims ||
      XLENGTH(labels) != XLENGTH(points) / nDims)
    error("a labelled collection of the wrong shape");
  const pointproto_labelled c = {XLENGTH(points) ? REAL(points) : NULL, XLENGTH(labels) ? INTEGER(labels) : NULL,
                                 (int64_t)XLENGTH(labels), (int64_t)asReal(nPatternsS), nDims};
  const pointproto_settings s = settingsOf(settings);
  const int32_t builder = asInteger(builderS);
  pointproto_refusal refusal;
  pointproto_prototype_size size;
  if (pointproto_prototypeSize(builder, &c, &s, &size, &refusal) != POINTPROTO_OK) return refusalOf(&refusal);
  if ((double)size.protoCount > (double)R_XLEN_T_MAX || (double)size.matchCount > (double)R_XLEN_T_MAX)
    error("the prototype would have more entries than R holds");
  SEXP proto = PROTECT(allocVector(REALSXP, (R_xlen_t)size.protoCount));
  SEXP match = PROTECT(allocVector(INTSXP, (R_xlen_t)size.matchCount));
  int64_t nProto = 0;
  double objective = 0;
  int interrupted = 0;
  const pointproto_run run = {asInteger(threadsS), pp_stopWhenInterrupted, &interrupted};
  const int32_t status = pointproto_prototype(builder, &c, &s, &run, REAL(proto), size.protoCount, &nProto,
                                              size.matchCount ? INTEGER(match) : NULL, size.matchCount, &objective,
                                              &refusal);
  if (status == POINTPROTO_CANCELLED || interrupted) pp_raiseInterrupt("the prototype");
  if (status != POINTPROTO_OK) {
    UNPROTECT(2);
    return refusalOf(&refusal);
  }
  static const char *names[] = {"proto", "nProto", "match", "objective", "maxPoints"};
  SEXP out = PROTECT(allocVector(VECSXP, 5));
  SET_VECTOR_ELT(out, 0, proto);
  SET_VECTOR_ELT(out, 1, ScalarReal((double)nProto));
  SET_VECTOR_ELT(out, 2, match);
  SET_VECTOR_ELT(out, 3, ScalarReal(objective));
  SET_VECTOR_ELT(out, 4, ScalarReal((double)size.maxPoints));
  named(out, names, 5);
  UNPROTECT(3);
  return out;
}

/* The conversions above for the other glue files (sweeps.c). */
SEXP pp_refusalOf(const pointproto_refusal *r) { return refusalOf(r); }
pointproto_settings pp_settingsOf(SEXP list) { return settingsOf(list); }
pointproto_collection pp_collectionOf(SEXP items, int nDims) { return collectionOf(items, nDims); }
