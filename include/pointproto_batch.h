/*
 * pointproto_batch: the checked C layer of pointproto. Every host (the
 * Python and R packages, the pointproto command) reaches the library
 * through it.
 *
 * Built as libpointproto_batch.so, beside libpointproto.so. Unlike the
 * routines of pointproto.h, every function here checks its whole input
 * before it writes anything, returns a status code, and may use threads:
 * a matrix runs on the threads of a pool the library keeps (started by the
 * first matrix that needs them, one per core at most, asleep between calls;
 * a child of fork() starts its own; the idle pool's threads are joined at
 * exit and when the library is unloaded), or on threads started for the
 * call when another call holds the pool; no thread touches a call's data
 * after it returns (a prototype cancelled in the middle of a long step is
 * the one exception, see pointproto_prototype). Every exported name carries the prefix
 * pointproto_; the symbols are versioned (POINTPROTO_BATCH_1 for the first
 * four functions, POINTPROTO_BATCH_3 for pointproto_pairwiseMarked and
 * pointproto_crossMarked, POINTPROTO_BATCH_4 for pointproto_pairwiseSquare,
 * POINTPROTO_BATCH_2 for the rest), and POINTPROTO_BATCH_ABI
 * below is what pointproto_abiVersion() returns.
 *
 * Two families live here.
 *
 *  - The checked family (pointproto_distance, pointproto_pairwise,
 *    pointproto_cross, pointproto_prototypeSize, pointproto_prototype and
 *    the tables): one table of settings, one registry of metrics and of
 *    prototype builders, structured refusals. This is what hosts call.
 *  - The first family (pointproto_pdist, pointproto_cdist,
 *    pointproto_optimalDistance), kept for the callers that use it: the same
 *    checks (from the same table, with the refusal's text in a message
 *    buffer), and the routines' own bits as before.
 *
 * What the checked family reports, and how it differs from the routines of
 * pointproto.h (these are the only differences):
 *
 *  - Distances are the direct sum of the matching returned: the pair costs
 *    of the matched pairs plus the costs of the unmatched points, each a
 *    non-negative term, never a difference. So a distance is never
 *    negative, is exactly 0 for an item against itself, and keeps its
 *    digits at any cost (no cancellation at insert costs of 1e9 or 1e17).
 *    The order of the sum, per metric:
 *      vp       the steps of the alignment from its start, as vpAlg's table
 *               adds them: the same bits as vpAlg's distance;
 *      stdist, optimal
 *               sum = 0; for every matched point i of the first pattern,
 *               ascending, sum += pairCost(i, match1[i]); then
 *               sum += (unmatched points of the first) * deleteCost; then
 *               sum += (unmatched points of the second) * insertCost;
 *      msu      the routine's own form, (unmatched times) * unmatchedCost +
 *               the pair costs summed in rank order: the same bits as
 *               msuDist wherever msuDist does not cap (see below).
 *  - The nearest-neighbour distance (msu) is never capped at 99999999.9.
 *    Where msuDist would return its cap (both trains of two or more times
 *    and a distance of 99999999.9 or more) the checked layer returns the
 *    equal edit distance: vp's distance with insertCost = deleteCost =
 *    unmatchedCost, which is the same quantity (the least cost of a
 *    matching), summed along its alignment. The matching msu returns is that
 *    alignment (vpAlg with those costs), whose cost is the distance; where
 *    msuDist does not cap, the distance is msuDist's own value, which
 *    equals the direct sum of the matching returned but for the rounding
 *    between matchings of equal cost.
 *  - Unsorted trains are sorted (a stable sort), and the matchings are given
 *    back in the caller's order of times. Empty trains and patterns are
 *    accepted everywhere.
 *  - Prototype objectives are the direct sum of the weighted distances of
 *    the returned prototype to every pattern (see pointproto_prototype).
 *  - Size settings (maxProto, maxPatternSize, maxCandidates, maxLattice) are
 *    bounded by what the input can use before anything is allocated.
 *  - Inputs whose sums could overflow a double, or whose pair costs take
 *    the form 0 * infinity, are refused (reason POINTPROTO_REASON_OVERFLOW)
 *    rather than answered with NaN.
 *
 * Everything else (loop orders, tie rules, which matching is found) is that
 * of the routines of pointproto.h, to the bit.
 */
#ifndef POINTPROTO_BATCH_H
#define POINTPROTO_BATCH_H

#include <stdint.h>

#if defined(POINTPROTO_BATCH_BUILDING)
#define POINTPROTO_BATCH_API __attribute__((visibility("default")))
#else
#define POINTPROTO_BATCH_API
#endif

/* The version of the interface below; raised whenever a struct or a
 * signature changes. */
#define POINTPROTO_BATCH_ABI 4

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Status codes and refusals
 * ------------------------------------------------------------------------ */

/* Status codes returned by every function. */
enum {
  POINTPROTO_OK = 0,
  POINTPROTO_INVALID_ARGUMENT = 1, /* refused input; nothing was written */
  POINTPROTO_OUT_OF_MEMORY = 2,    /* working memory (or a thread) could not be had: before the run
                                      nothing was written; during a matrix, entries not computed are NaN */
  POINTPROTO_TOO_LARGE = 3,        /* sizes whose product or bytes cannot be held (a 64-bit overflow or
                                      beyond the address space); refused before allocating anything */
  POINTPROTO_CANCELLED = 4         /* the progress callback asked to stop; entries not computed are NaN,
                                      a prototype's outputs are not written */
};

/* Why an input was refused: one code, and one wording of it, per rule. */
enum {
  POINTPROTO_REASON_NONE = 0,               /* not refused */
  POINTPROTO_REASON_NULL = 1,               /* a pointer is NULL where data is needed */
  POINTPROTO_REASON_NEGATIVE_COUNT = 2,     /* a count below 0 */
  POINTPROTO_REASON_COUNT_TOO_LARGE = 3,    /* a count beyond 2^31 - 1, what the routines index */
  POINTPROTO_REASON_BAD_OFFSETS = 4,        /* offsets[0] != 0, or decreasing offsets */
  POINTPROTO_REASON_NOT_FINITE = 5,         /* a NaN or infinite coordinate, time or setting */
  POINTPROTO_REASON_NOT_ASCENDING = 6,      /* a train not ascending (first family only) */
  POINTPROTO_REASON_BAD_DIMS = 7,           /* nDims < 1, or not 1 for a metric of trains */
  POINTPROTO_REASON_DIMS_DIFFER = 8,        /* x and y have different nDims */
  POINTPROTO_REASON_BELOW_RANGE = 9,        /* a setting below its allowed range */
  POINTPROTO_REASON_ABOVE_RANGE = 10,       /* a setting above its allowed range */
  POINTPROTO_REASON_NOT_WHOLE = 11,         /* an integer or flag setting that is not a whole number (flag: 0/1) */
  POINTPROTO_REASON_LENGTH = 12,            /* a vector setting of neither 1 nor nDims / nPatterns entries */
  POINTPROTO_REASON_UNKNOWN_SETTING = 13,   /* a setting id outside the table */
  POINTPROTO_REASON_NOT_A_SETTING_OF = 14,  /* a setting the metric or builder does not read */
  POINTPROTO_REASON_SETTING_TWICE = 15,     /* the same setting given twice */
  POINTPROTO_REASON_UNKNOWN_METRIC = 16,    /* a metric or builder id outside the registry */
  POINTPROTO_REASON_NO_MATRIX = 17,         /* the metric has no matrices */
  POINTPROTO_REASON_LABEL = 18,             /* a label outside 1 ... nPatterns */
  POINTPROTO_REASON_OVERFLOW = 19,          /* sums or pair costs would overflow a double (or be 0 * inf) */
  POINTPROTO_REASON_GRID_TOO_LARGE = 20,    /* the candidate grid holds more than maxCandidates points */
  POINTPROTO_REASON_LATTICE_TOO_LARGE = 21, /* the lattice holds more than maxLattice points */
  POINTPROTO_REASON_THREADS = 22,           /* run->nThreads < 0 */
  POINTPROTO_REASON_OUTPUT_SIZE = 23,       /* an output count other than the one required */
  POINTPROTO_REASON_ROWS = 24,              /* rows outside 0 <= rowBegin <= rowEnd <= count */
  POINTPROTO_REASON_SIZE = 25,              /* sizes whose product cannot be held (status TOO_LARGE) */
  POINTPROTO_REASON_OUT_OF_MEMORY = 26,     /* status OUT_OF_MEMORY */
  POINTPROTO_REASON_CANCELLED = 27,         /* status CANCELLED */
  POINTPROTO_REASON_NO_MATCHING = 28,       /* match1/match2 given for a metric without a matching */
  POINTPROTO_REASON_COUNT = 29              /* the number of reasons */
};

/* What a refusal names: the argument of the call it concerns. */
enum {
  POINTPROTO_ARG_NONE = -1,
  POINTPROTO_ARG_X = 0,        /* the first item or collection (prototypes: the collection's points) */
  POINTPROTO_ARG_Y = 1,        /* the second item or collection */
  POINTPROTO_ARG_LABELS = 2,   /* a collection's labels */
  POINTPROTO_ARG_SETTINGS = 3, /* the settings (the setting field says which) */
  POINTPROTO_ARG_METRIC = 4,   /* the metric or builder id */
  POINTPROTO_ARG_RUN = 5,      /* the run control */
  POINTPROTO_ARG_OUT = 6,      /* a distance or matrix output */
  POINTPROTO_ARG_MATCH1 = 7,   /* the matching of the first item */
  POINTPROTO_ARG_MATCH2 = 8,   /* the matching of the second item */
  POINTPROTO_ARG_PROTO = 9,    /* a prototype output */
  POINTPROTO_ARG_MATCH = 10,   /* a collection's matching to its prototype */
  POINTPROTO_ARG_ROWS = 11,    /* rowBegin and rowEnd */
  POINTPROTO_ARG_COUNT = 12    /* the number of arguments */
};

/* Size of the default English text of a refusal, NUL included. */
#define POINTPROTO_TEXT_SIZE 256

/*
 * A refusal, filled by every function of the checked family whenever the
 * pointer is not NULL (also on success: status OK, reason NONE, the ids -1,
 * text ""). Hosts name the argument and the setting their own way (from
 * the table: insert_cost, insertCost, --insert-cost) and may use text as it
 * is. All indexes are 0-based.
 */
typedef struct pointproto_refusal {
  int32_t status;                  /* the status the function returns */
  int32_t reason;                  /* POINTPROTO_REASON_* */
  int32_t setting;                 /* the setting's id in the table, or -1 */
  int32_t argument;                /* POINTPROTO_ARG_*, or -1 */
  int64_t item;                    /* the train or pattern (of a collection, or of a prototype's collection), or -1 */
  int64_t point;                   /* the point (time) within the item, or the collection's point for a label, or -1 */
  int32_t coordinate;              /* the coordinate of that point, or -1 */
  int64_t entry;                   /* the entry of a vector setting (per coordinate, per pattern), or -1 */
  double value;                    /* the refused value (a setting's or a coordinate's), or NaN */
  char text[POINTPROTO_TEXT_SIZE]; /* the default English text, NUL-terminated */
} pointproto_refusal;

/* The reason's identifier ("not_finite", "below_range", ...), or NULL for
 * a code outside 0 ... POINTPROTO_REASON_COUNT - 1. */
POINTPROTO_BATCH_API const char *pointproto_reasonName(int32_t reason);

/* The argument's identifier ("x", "y", "labels", "settings", ...), or NULL. */
POINTPROTO_BATCH_API const char *pointproto_argumentName(int32_t argument);

/* ------------------------------------------------------------------------
 * The table of settings
 * ------------------------------------------------------------------------ */

/* Setting ids: positions in the table, 0 ... pointproto_settingCount() - 1.
 * Ids only grow: a new setting takes the next id. */
enum {
  POINTPROTO_SETTING_SHIFT_COST = 0,
  POINTPROTO_SETTING_INSERT_COST = 1,
  POINTPROTO_SETTING_DELETE_COST = 2,
  POINTPROTO_SETTING_UNMATCHED_COST = 3,
  POINTPROTO_SETTING_DIM_WEIGHTS = 4,
  POINTPROTO_SETTING_DIM_KINDS = 5,
  POINTPROTO_SETTING_POWER = 6,
  POINTPROTO_SETTING_TOLERANCE = 7,
  POINTPROTO_SETTING_SEARCH_DEPTH = 8,
  POINTPROTO_SETTING_GREEDY_ONLY = 9,
  POINTPROTO_SETTING_PATTERN_WEIGHTS = 10,
  POINTPROTO_SETTING_CAND_GAP = 11,
  POINTPROTO_SETTING_MAX_PROTO = 12,
  POINTPROTO_SETTING_MAX_PATTERN_SIZE = 13,
  POINTPROTO_SETTING_DIM_TOLERANCE = 14,
  POINTPROTO_SETTING_DIM_MAX_VALUES = 15,
  POINTPROTO_SETTING_MAX_CANDIDATES = 16,
  POINTPROTO_SETTING_LATTICE_SIZES = 17,
  POINTPROTO_SETTING_SPACING_FRAC = 18,
  POINTPROTO_SETTING_MAX_LATTICE = 19,
  POINTPROTO_SETTING_LABEL_COST = 20,    /* multiunit, optimal: the cost of a pair of different marks */
  POINTPROTO_SETTING_TIME_CONSTANT = 21, /* vanrossum: the time constant tau */
  POINTPROTO_SETTING_SHIFT_COSTS = 22,   /* vp: a list of shift costs, one distance (matrix) per value */
  POINTPROTO_SETTING_UNIT_MIXING = 23,   /* vanrossum with marks: 0 the units apart, 1 pooled */
  POINTPROTO_SETTING_BANDED = 24,        /* vp: 1 the banded distance (distances only, within a proven bound) */
  POINTPROTO_SETTING_TIME_STOP = 25      /* vanrossum: the end of each train's observation window */
};

/* The type of a setting's values. Every value is passed as a double; an
 * int must be a whole number, a flag 0 or 1. */
enum { POINTPROTO_TYPE_DOUBLE = 1, POINTPROTO_TYPE_INT = 2, POINTPROTO_TYPE_BOOL = 3 };

/* The shape of a setting. */
enum {
  POINTPROTO_SHAPE_SCALAR = 1,         /* one value */
  POINTPROTO_SHAPE_PER_COORDINATE = 2, /* one value for every coordinate, or nDims values */
  POINTPROTO_SHAPE_PER_PATTERN = 3,    /* one value for every pattern, or nPatterns values */
  POINTPROTO_SHAPE_LIST = 4            /* one or more values, each giving its own result */
};

/*
 * One row of the table. The strings are static, NUL-terminated ASCII.
 * name is camelCase (insertCost): hosts derive snake_case (insert_cost)
 * and kebab-case (--insert-cost) from it by splitting before each capital.
 */
typedef struct pointproto_setting_info {
  int32_t id;
  const char *name;
  int32_t type;             /* POINTPROTO_TYPE_* */
  int32_t shape;            /* POINTPROTO_SHAPE_* */
  double defaultValue;      /* every entry's default; NaN when defaultFromInput */
  int32_t defaultFromInput; /* 1: the default is computed from the input (help says how) */
  double low, high;         /* the allowed range of every value */
  int32_t lowInclusive;     /* 1: low itself is allowed */
  int32_t highInclusive;    /* 1: high itself is allowed */
  int32_t finite;           /* 1: every value must be finite */
  uint32_t metrics;         /* bit (1u << metric id) for every metric that reads it */
  uint32_t builders;        /* bit (1u << builder id) for every prototype builder that reads it */
  const char *help;         /* one line, no final period */
} pointproto_setting_info;

/* The number of settings in the table. */
POINTPROTO_BATCH_API int32_t pointproto_settingCount(void);

/* Fills *info with row id; POINTPROTO_INVALID_ARGUMENT (nothing written)
 * for an id outside the table or a NULL info. */
POINTPROTO_BATCH_API int32_t pointproto_settingInfo(int32_t id, pointproto_setting_info *info);

/* The id of the setting of that camelCase name, or -1. */
POINTPROTO_BATCH_API int32_t pointproto_settingByName(const char *name);

/*
 * Settings given to a call: any number of (id, values), each id at most
 * once; a setting of the metric or builder that is not given takes its
 * default. count is 1 for a scalar, 1 or nDims for a per-coordinate
 * setting, 1 or nPatterns for a per-pattern one (a prototype's collection;
 * per train of a distance or matrix: see pointproto_distance and
 * pointproto_pairwise), at least 1 for a list.
 * A NULL pointproto_settings, or count 0, gives every default.
 */
typedef struct pointproto_setting_value {
  int32_t id;
  int64_t count;
  const double *values;
} pointproto_setting_value;

typedef struct pointproto_settings {
  const pointproto_setting_value *values;
  int64_t count;
} pointproto_settings;

/* ------------------------------------------------------------------------
 * The registry of metrics and of prototype builders
 * ------------------------------------------------------------------------ */

/* Metric ids. */
enum {
  POINTPROTO_METRIC_VP = 1,      /* edit distance of spike trains (vpAlg) */
  POINTPROTO_METRIC_MSU = 2,     /* nearest-neighbour matching distance of spike trains (msuDist) */
  POINTPROTO_METRIC_STDIST = 3,  /* distance of point patterns with matching (stdist); alias "pattern" */
  POINTPROTO_METRIC_OPTIMAL = 4, /* least-cost matching of point patterns, exact */
  /* 5 and above: metrics added to the registry later (each one entry) */
  POINTPROTO_METRIC_VANROSSUM = 5, /* van Rossum distance of spike trains (no matching) */
  POINTPROTO_METRIC_MULTIUNIT = 6  /* multi-unit edit distance of spike trains whose spikes carry units (marks) */
};

/* What a metric or builder takes as its items. */
enum {
  POINTPROTO_ITEMS_TRAINS = 1,  /* spike trains: nDims = 1 */
  POINTPROTO_ITEMS_PATTERNS = 2 /* point patterns: nDims >= 1 */
};

typedef struct pointproto_metric_info {
  int32_t id;
  const char *name;    /* "vp", "msu", "stdist", "optimal" */
  const char *aliases; /* other accepted names, space-separated ("" for none) */
  int32_t items;       /* POINTPROTO_ITEMS_* */
  int32_t nSettings;
  const int32_t *settings; /* nSettings setting ids, in the order hosts list them */
  int32_t hasMatching;     /* 1: pointproto_distance returns match1 and match2 */
  int32_t hasMatrices;     /* 1: pointproto_pairwise and pointproto_cross take it */
  const char *help;        /* one line, no final period */
} pointproto_metric_info;

/* The number of metrics; pointproto_metricInfo(k) for k = 0 ... count - 1
 * lists them (k is a position, not an id). */
POINTPROTO_BATCH_API int32_t pointproto_metricCount(void);
POINTPROTO_BATCH_API int32_t pointproto_metricInfo(int32_t position, pointproto_metric_info *info);

/* The id of the metric of that name or alias, or -1. */
POINTPROTO_BATCH_API int32_t pointproto_metricByName(const char *name);

/* Prototype builder ids. */
enum {
  POINTPROTO_BUILDER_VP = 1,      /* vpProto: greedy spike train under vp */
  POINTPROTO_BUILDER_MSU = 2,     /* msuProto: greedy spike train under msu */
  POINTPROTO_BUILDER_GRID = 3,    /* kernProto: growth over the candidate grid */
  POINTPROTO_BUILDER_MARGINAL = 4 /* margPT: marginal lattice search */
};

typedef struct pointproto_builder_info {
  int32_t id;
  const char *name;    /* "vp", "msu", "grid", "marginal" */
  const char *routine; /* the routine of pointproto.h: "vpProto", "msuProto", "kernProto", "margPT" */
  int32_t items;       /* POINTPROTO_ITEMS_* */
  int32_t metric;      /* the metric whose distance the objective sums */
  int32_t nSettings;
  const int32_t *settings; /* nSettings setting ids */
  int32_t hasMatch;        /* 1: the builder returns the collection's matching to the prototype */
  const char *help;
} pointproto_builder_info;

POINTPROTO_BATCH_API int32_t pointproto_builderCount(void);
POINTPROTO_BATCH_API int32_t pointproto_builderInfo(int32_t position, pointproto_builder_info *info);
/* The id of the builder of that name or routine name, or -1. */
POINTPROTO_BATCH_API int32_t pointproto_builderByName(const char *name);

/* ------------------------------------------------------------------------
 * Inputs and run control
 * ------------------------------------------------------------------------ */

/* One train or pattern: n points of nDims coordinates, column-major
 * (coordinate k of point i at values[i + k * n]). values may be NULL when
 * n = 0. A train has nDims = 1, in any order. marks: one category per point
 * (the unit of a spike, the mark of a point), for the metrics that read it:
 * multiunit needs them on both items (NULL refused when n > 0); optimal
 * reads them when either item gives them, and then needs them on both (a
 * pair of different marks costs labelCost more, none is made at labelCost =
 * +infinity, 0 ignores them); vanrossum reads them likewise and then
 * gives the multi-unit distance (unit = mark, units at cosine unitMixing);
 * every other metric ignores them. Matrices take marks through
 * pointproto_pairwiseMarked and pointproto_crossMarked, by the same rule. */
typedef struct pointproto_points {
  const double *values;
  int64_t n;
  int32_t nDims;
  const int32_t *marks;
} pointproto_points;

/*
 * A collection of `count` trains or patterns, passed flat (CSR layout).
 *
 * offsets  count + 1 non-decreasing entries, offsets[0] = 0: item p has
 *          n_p = offsets[p + 1] - offsets[p] points.
 * values   offsets[count] * nDims doubles. Item p's values start at
 *          values + offsets[p] * nDims and are column-major within the item
 *          (coordinate k of point i at index i + k * n_p), as stdist takes a
 *          pattern. A spike train has nDims = 1.
 */
typedef struct pointproto_collection {
  const double *values;
  const int64_t *offsets;
  int64_t count;
  int32_t nDims;
} pointproto_collection;

/* A labelled collection, as the prototype builders take it: nPoints points
 * of nDims coordinates, column-major over the whole collection (coordinate
 * k of point j at points[j + k * nPoints]), labels[j] the 1-based pattern
 * of point j (1 ... nPatterns; every point belongs to a pattern). The
 * order of the points is part of the input: it is the order in which
 * candidates are tried. */
typedef struct pointproto_labelled {
  const double *points;
  const int32_t *labels;
  int64_t nPoints;
  int64_t nPatterns;
  int32_t nDims;
} pointproto_labelled;

/*
 * Progress callback: called on the calling thread, at least every 100 ms
 * while work remains and once at the end, with the work done and the total
 * (pairs of a matrix; steps of a prototype, out of the most it can take; a
 * run without work gives one call with 0 and 0). A non-zero return cancels
 * the run: the function returns POINTPROTO_CANCELLED within about 100 ms
 * plus the time of the pair or step under way; the callback is not called
 * again. The return value of the call at the end is ignored.
 */
typedef int32_t (*pointproto_progress_fn)(int64_t done, int64_t total, void *userData);

/* Run control; a NULL run means every core and no callback. */
typedef struct pointproto_run {
  int32_t nThreads;                /* 0: every core (std::thread::hardware_concurrency); otherwise at least 1 */
  pointproto_progress_fn progress; /* may be NULL */
  void *userData;                  /* passed to progress */
} pointproto_run;

/* ------------------------------------------------------------------------
 * The checked family
 * ------------------------------------------------------------------------ */

/*
 * pointproto_distance: the distance of x (first) to y (second) under a
 * metric of the registry, and its matching.
 *
 * x, y      the two items; both have the metric's nDims rule (1 for trains)
 *           and the same nDims.
 * match1    x->n entries, or NULL when not wanted: the 0-based partner in y
 *           of every point of x (in the caller's order of points), or -1.
 * match2    y->n entries, or NULL: the same for y.
 * dist      distCount doubles: 1, or for vp with the list setting
 *           shiftCosts (given instead of shiftCost) one distance per value,
 *           in the list's order, each vpAlg's distance at that cost (+inf:
 *           the limit as the cost grows, coincident times paired at no
 *           cost); match1 and match2 must then be NULL. For vp with
 *           banded = 1: the banded edit distance (vpDistanceBanded of the
 *           C++ core: the sum over the segments between gaps that no pair
 *           of an optimal alignment crosses; within a relative 2g/(1 - g)
 *           of vpAlg's, g = k eps / (1 - k eps), k = 2 (n1 + n2) + 2,
 *           eps = 2^-53, and its bits where every sum is exact), at one
 *           shift cost (shiftCosts refused) and without a matching
 *           (match1 and match2 must be NULL); matrices take it alike.
 *
 * vanrossum's timeStop (per train: 1 value for both trains, or 2, x's end
 * then y's; default +inf) compares the pair on (-inf, T], T the earlier of
 * the two ends: times at T or after are ignored and
 *   D^2 = D^2(times before T) - E^2 / 2,
 *   E = sum over those times of s_i exp(-(T - t_i) / tau),
 * s = +1 for x and -1 for y (the integral of the squared filtered
 * difference beyond T taken off). T = +inf is the whole line, the same
 * bits as without the setting; tau = +inf at a finite T gives 0; with
 * marks, the same T for every unit and for the pooled trains. Not NaN.
 *
 * The distance is the direct sum of the matching (see the top of this
 * file). Refused: an unknown metric; NULL x, y, dist; n < 0 or above
 * 2^31 - 1; values NULL while n > 0; nDims rule; NaN or infinite values;
 * a setting outside its range, of the wrong length, not of the metric or
 * given twice; sums that would overflow; a match pointer for a metric
 * without a matching. Out of memory is a status, with nothing written: also
 * before anything is allocated, when the working memory below exceeds what
 * the process can have (the least of the physical memory, the memory limit
 * of its control group and its address-space limit), with the bytes needed
 * in the refusal's value.
 *
 * Work and memory: those of the metric's routine (vp: a move table of two
 * bits per pair of times; stdist: see the stdist block of pointproto.h;
 * optimal: O(n1 + n2 + candidate pairs); msu: that of msuDist, and vp's
 * where msuDist would cap), plus O(n1 + n2) for the sorting.
 */
POINTPROTO_BATCH_API int32_t pointproto_distance(int32_t metric, const pointproto_points *x, const pointproto_points *y,
                                                 const pointproto_settings *settings, int32_t *match1, int32_t *match2,
                                                 double *dist, int64_t distCount, pointproto_refusal *refusal);

/*
 * pointproto_pairwise: the condensed distance matrix of one collection, in
 * the order of scipy.spatial.distance.pdist: for i < j, entry
 * count*i - i*(i+1)/2 + (j - i - 1) holds the distance from item i (first)
 * to item j (second). out has outCount = count * (count - 1) / 2 entries
 * (times the length of vp's shiftCosts when given: matrix after matrix, in
 * the list's order).
 *
 * pointproto_cross: rows rowBegin .. rowEnd - 1 of the m x n block from the
 * items of x (first) to those of y (second), row-major: entry
 * (i - rowBegin) * n + j. outCount = (rowEnd - rowBegin) * y->count (times
 * the length of shiftCosts, as above).
 *
 * Every entry equals pointproto_distance's distance of that pair, to the
 * bit, whatever the number of threads. Trains in any order are sorted
 * first. A per-train setting (vanrossum's timeStop) takes 1 value or one
 * per item: pointproto_pairwise count values, pointproto_cross x->count
 * then y->count values (x's items first, whatever rowBegin); entry (i, j)
 * is pointproto_distance of the pair with the values of items i and j.
 * Refused as pointproto_distance, plus: a metric without matrices;
 * count < 0 or above 2^31 - 1; offsets NULL, offsets[0] != 0, decreasing,
 * an item of more than 2^31 - 1 points; nThreads < 0; rows out of range;
 * outCount other than the matrix's; out NULL while entries exist.
 * POINTPROTO_TOO_LARGE: a matrix or a collection whose bytes cannot be
 * held, found by 64-bit arithmetic before any array is read or allocated.
 * POINTPROTO_OUT_OF_MEMORY, before the run: the working memory of one pair
 * per thread beyond what the process can have (see pointproto_distance).
 *
 * Work and memory: one distance per entry; besides the output, O(count)
 * memory, the sorted copies of unsorted trains, and the working memory of
 * one pair per thread.
 */
POINTPROTO_BATCH_API int32_t pointproto_pairwise(int32_t metric, const pointproto_collection *x,
                                                 const pointproto_settings *settings, const pointproto_run *run,
                                                 double *out, int64_t outCount, pointproto_refusal *refusal);
POINTPROTO_BATCH_API int32_t pointproto_cross(int32_t metric, const pointproto_collection *x,
                                              const pointproto_collection *y, int64_t rowBegin, int64_t rowEnd,
                                              const pointproto_settings *settings, const pointproto_run *run,
                                              double *out, int64_t outCount, pointproto_refusal *refusal);

/*
 * pointproto_pairwiseMarked, pointproto_crossMarked: the same matrices with
 * the marks of the points (the unit of a spike, the mark of a point):
 * marks, marksX, marksY hold one int32 per point of their collection, in
 * the order of its values (item p's marks from marks + offsets[p]), or are
 * NULL for none. pointproto_pairwise and pointproto_cross are these with
 * NULL marks.
 *
 * The marks are read as pointproto_distance reads those of its items:
 * multiunit needs them (a collection with points and NULL marks is
 * refused, reason NULL, argument x or y); optimal and vanrossum read them
 * when a collection with points gives them, and then need them on both
 * collections (refused as above); every other metric, and the first family,
 * ignores them. Every entry equals pointproto_distance's distance of that
 * pair with the marks of its two items, to the bit, whatever the number of
 * threads. Trains with marks are taken in the caller's order of times (the
 * distances with marks need none).
 *
 * Why separate entry points rather than a marks field at the end of
 * pointproto_collection: a longer struct would be read past its end by the
 * library when passed by programs built against the shorter one, and every
 * C++ caller that brace-initialises its four fields would get a
 * missing-initialiser warning (an error in builds with warnings as
 * errors). Separate pointers keep pointproto_collection, and every caller of
 * pointproto_pairwise, pointproto_cross and the first family, as they are;
 * the new names come under POINTPROTO_BATCH_3 (ABI 3).
 */
POINTPROTO_BATCH_API int32_t pointproto_pairwiseMarked(int32_t metric, const pointproto_collection *x,
                                                       const int32_t *marks, const pointproto_settings *settings,
                                                       const pointproto_run *run, double *out, int64_t outCount,
                                                       pointproto_refusal *refusal);
POINTPROTO_BATCH_API int32_t pointproto_crossMarked(int32_t metric, const pointproto_collection *x,
                                                    const int32_t *marksX, const pointproto_collection *y,
                                                    const int32_t *marksY, int64_t rowBegin, int64_t rowEnd,
                                                    const pointproto_settings *settings, const pointproto_run *run,
                                                    double *out, int64_t outCount, pointproto_refusal *refusal);

/*
 * pointproto_pairwiseSquare: pointproto_pairwiseMarked's matrix (marks NULL:
 * pointproto_pairwise's) as the square count x count matrix, row-major:
 * entry i * count + j and entry j * count + i (i < j) both hold the
 * condensed entry of (i, j), the distance from item i (first) to item j
 * (second); the diagonal is 0. outCount = count * count (times the length
 * of shiftCosts: square after square). The threads of the run write both
 * places, so no single-threaded pass spreads the matrix out afterwards.
 * Refused as pointproto_pairwiseMarked, with outCount other than
 * count * count. Added in ABI 4.
 */
POINTPROTO_BATCH_API int32_t pointproto_pairwiseSquare(int32_t metric, const pointproto_collection *x,
                                                       const int32_t *marks, const pointproto_settings *settings,
                                                       const pointproto_run *run, double *out, int64_t outCount,
                                                       pointproto_refusal *refusal);

/*
 * pointproto_vpProfile: the edit distance of x (first) and y (second) as a
 * function of the shift cost q >= 0: concave and piecewise linear, the least
 * over k of q * S_k + (n_y - k) * insertCost + (n_x - k) * deleteCost, S_k
 * the least total time difference of an alignment with k pairs. Piece r
 * holds for q in [pieces[r].from, pieces[r + 1].from) (the last to +inf):
 * distance = slope * q + intercept with slope = S_k, pairs = k; pieces in
 * increasing q, the first from 0, slopes strictly decreasing, the last
 * slope 0 (the value at q = +inf). Settings: vp's insertCost and deleteCost
 * (shiftCost is the variable). Trains in any order are sorted first.
 *
 * pieces    capacity entries; min(x->n, y->n) + 1 always suffice.
 * count     receives the number of pieces written.
 *
 * Refused as pointproto_distance for the items and settings, plus: pieces
 * or count NULL; capacity below the number of pieces (reason OUTPUT_SIZE,
 * nothing written; min(n1, n2) + 1 always suffice). POINTPROTO_TOO_LARGE
 * when n1 * n2 * (min(n1, n2) + 1) exceeds 2^36 (equal trains of about
 * 4 000 times) or the working memory, 16 * (n2 + 1) * (min(n1, n2) + 1)
 * bytes, exceeds 2^30. Work: about n1 * n2 * min(n1, n2) / 2 cells (eight
 * times the time when both trains double).
 */
typedef struct pointproto_profile_piece {
  double from;
  double slope;
  double intercept;
  int64_t pairs;
} pointproto_profile_piece;

POINTPROTO_BATCH_API int32_t pointproto_vpProfile(const pointproto_points *x, const pointproto_points *y,
                                                  const pointproto_settings *settings, pointproto_profile_piece *pieces,
                                                  int64_t capacity, int64_t *count, pointproto_refusal *refusal);

/* The sizes of a prototype's outputs, from pointproto_prototypeSize. */
typedef struct pointproto_prototype_size {
  int64_t maxPoints; /* the most points the prototype can get */
  int32_t nDims;
  int64_t protoCount; /* maxPoints * nDims: the doubles `proto` must hold */
  int64_t matchCount; /* nPoints for a builder with a matching, else 0 */
} pointproto_prototype_size;

/*
 * pointproto_prototypeSize: checks the collection and the settings as
 * pointproto_prototype does and gives the sizes of its outputs, without
 * allocating anything. maxPoints is the size setting (maxProto,
 * maxPatternSize; nPoints for grid) bounded by what the input can use:
 *   vp, msu    min(maxProto, nPoints), maxProto defaulting to the longest
 *              train (a greedy step adds a collection time; a prototype
 *              is not grown beyond the collection's number of times);
 *   grid       nPoints (the routine's own bound);
 *   marginal   min(maxPatternSize, nPoints), maxPatternSize defaulting to
 *              the largest pattern.
 * The candidate grid (grid) and the lattice (marginal) are counted here
 * too, in 64 bits, and refused above maxCandidates / maxLattice.
 */
POINTPROTO_BATCH_API int32_t pointproto_prototypeSize(int32_t builder, const pointproto_labelled *collection,
                                                      const pointproto_settings *settings,
                                                      pointproto_prototype_size *size, pointproto_refusal *refusal);

/*
 * pointproto_prototype: the prototype of a labelled collection by one of
 * the registry's builders, with progress and cancel.
 *
 * proto      protoCount doubles (from pointproto_prototypeSize): the
 *            prototype's *nProto points, point-major (coordinate d of point
 *            i at i * nDims + d), in order of addition; the rest untouched.
 * match      matchCount ints, or NULL when not wanted (and always for the
 *            train builders): the 0-based prototype partner of every point
 *            of the collection, or -1.
 * objective  the direct sum of the weighted distances of the returned
 *            prototype: sum over patterns p, in order, of
 *            patternWeights[p] * d_p, d_p the distance of the prototype
 *            (first) to pattern p as pointproto_distance reports it under
 *            the builder's metric and costs (vp: vpAlg's; msu: uncapped,
 *            every unmatched time at insertCost; marginal: stdist's matching
 *            of the returned match). For vp, and msu where nothing caps, this
 *            is the routine's own objective to the bit. grid keeps
 *            kernProto's objective, itself a direct sum (pair costs of the
 *            matched points unweighted, as kernProto defines it).
 *
 * The builder runs as its routine of pointproto.h does (the same
 * prototype, to the bit). With a progress callback it runs on a thread of
 * its own, on a copy of the collection, while the calling thread reports
 * the steps done (out of maxPoints). A cancel stops the builder at the end
 * of the step under way; the call returns POINTPROTO_CANCELLED within about
 * 50 ms of the callback's answer, with nothing written, and when the step
 * lasts longer the builder's thread ends on its own after it (it reads
 * nothing of the caller's). Without a callback it runs on the calling
 * thread.
 * Refused: as pointproto_prototypeSize, plus proto NULL while protoCount
 * > 0, protoCount or matchCount other than the sizes, nThreads < 0.
 */
POINTPROTO_BATCH_API int32_t pointproto_prototype(int32_t builder, const pointproto_labelled *collection,
                                                  const pointproto_settings *settings, const pointproto_run *run,
                                                  double *proto, int64_t protoCount, int64_t *nProto, int32_t *match,
                                                  int64_t matchCount, double *objective, pointproto_refusal *refusal);

/* The bytes of memory this process can have: the least of the machine's
 * physical memory, the memory limit of its control group (v1 or v2) and its
 * address-space limit (RLIMIT_AS); UINT64_MAX when none can be told. The
 * checked family refuses working memory beyond it (status OUT_OF_MEMORY);
 * hosts compare the outputs they allocate with it, so that a matrix that
 * cannot fit is refused before it is allocated rather than killed when
 * touched. */
POINTPROTO_BATCH_API uint64_t pointproto_availableMemory(void);

/* POINTPROTO_BATCH_ABI of the library loaded. */
POINTPROTO_BATCH_API int32_t pointproto_abiVersion(void);

/* ------------------------------------------------------------------------
 * The first family
 * ------------------------------------------------------------------------ */

/* Its metric and settings in one struct; fields a metric does not use are
 * not read. The rules of every field are the table's. */
typedef struct pointproto_metric {
  int32_t kind;             /* POINTPROTO_METRIC_* */
  double shiftCost;         /* vp, msu */
  double insertCost;        /* vp, stdist, optimal: an unmatched point of the second item */
  double deleteCost;        /* vp, stdist, optimal: an unmatched point of the first item */
  double unmatchedCost;     /* msu */
  const double *dimWeights; /* stdist, optimal; NULL: weight 1 in every coordinate */
  const int32_t *dimKinds;  /* stdist, optimal; NULL: kind 1 (Euclidean group) in every coordinate */
  double power;             /* stdist, optimal */
  double tolerance;         /* stdist */
  int32_t searchDepth;      /* stdist */
  int32_t greedyOnly;       /* stdist */
} pointproto_metric;

/*
 * Messages: `message` receives the refusal's text (NUL-terminated, at most
 * messageSize - 1 bytes), or "" on success; it may be NULL when messageSize
 * is 0.
 *
 * Every entry of a matrix is bit-identical to the single routine of
 * pointproto.h called on that pair in that order (vpAlg's distance, msuDist
 * with its cap, stdist, pointproto_optimalDistance), whatever the number of
 * threads; every metric, optimal included, has matrices but multiunit
 * (no marks here: marks are never read by this family). Trains must be
 * ascending (refused otherwise). Refused as pointproto_pairwise, with the
 * table's rules for the fields of pointproto_metric (a greedyOnly other
 * than 1 is read as 0, as stdist reads it), but without the overflow rule:
 * only the optimal metric's insertCost + deleteCost must be finite.
 */
POINTPROTO_BATCH_API int32_t pointproto_pdist(const pointproto_collection *x, const pointproto_metric *metric,
                                              const pointproto_run *run, double *out, int64_t outCount, char *message,
                                              int64_t messageSize);

POINTPROTO_BATCH_API int32_t pointproto_cdist(const pointproto_collection *x, const pointproto_collection *y,
                                              int64_t rowBegin, int64_t rowEnd, const pointproto_metric *metric,
                                              const pointproto_run *run, double *out, int64_t outCount, char *message,
                                              int64_t messageSize);

/*
 * pointproto_optimalDistance: the least-cost matching of two patterns under
 * stdist's cost model (the point-pair cost of dimWeights, dimKinds and power;
 * deleteCost for an unmatched point of the first pattern, insertCost for one
 * of the second), and deterministic: the same matching every run. dist is
 * the direct sum of the matching (see src/optimal/optimal.h), as
 * pointproto_distance with POINTPROTO_METRIC_OPTIMAL gives it.
 *
 * points1, points2  n1 x nDims and n2 x nDims doubles, column-major.
 * Outputs: match1 (n1 entries), match2 (n2 entries) in stdist's conventions
 * (0-based partner or -1), dist. Nothing is written on a refused input.
 */
POINTPROTO_BATCH_API int32_t pointproto_optimalDistance(const double *points1, int64_t n1, const double *points2,
                                                        int64_t n2, int32_t nDims, const double *dimWeights,
                                                        const int32_t *dimKinds, double power, double insertCost,
                                                        double deleteCost, int32_t *match1, int32_t *match2,
                                                        double *dist, char *message, int64_t messageSize);

/* The library's version, "MAJOR.MINOR.PATCH" (that of pointproto.h). */
POINTPROTO_BATCH_API const char *pointproto_version(void);

#ifdef __cplusplus
}
#endif

#endif /* POINTPROTO_BATCH_H */
