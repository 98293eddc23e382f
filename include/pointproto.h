/*
 * pointproto: distances between point patterns and prototypes of labelled
 * collections of patterns.
 *
 * Every routine takes its arguments by reference, as a host such as R's .C
 * interface passes them: pointers to 32-bit signed integers and to 64-bit
 * doubles, all owned by the caller and sized as each block below states.
 * Results come back only through the output pointers. No routine keeps state
 * between calls, starts a thread, prints or reads anything.
 *
 * Layouts: a pattern of n points with nDims coordinates is column-major
 * (coordinate k of point i at index i + k*n). Matching vectors hold the
 * 0-based index of the partner, or -1 for an unmatched point.
 *
 * When a routine cannot get the working memory it needs, it writes a
 * recognisable failure: NaN distances and objectives, -1 matchings, zero counts.
 */
#ifndef POINTPROTO_H
#define POINTPROTO_H

#include <stdint.h>

#if defined(POINTPROTO_BUILDING)
#define POINTPROTO_API __attribute__((visibility("default")))
#else
#define POINTPROTO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Distance with matching between two multi-dimensional patterns
 * ------------------------------------------------------------------------ */

/*
 * stdist: distance between two patterns and the matching that gives it.
 *
 * points1     n1 x nDims doubles, column-major: the first pattern.
 * points2     n2 x nDims doubles, column-major: the second pattern.
 * dimWeights, dimKinds, power: the point-pair cost (nDims entries each).
 *             A coordinate of non-zero kind joins the Euclidean group
 *             (sum of w^2 d^2, rooted, then raised to power); a coordinate
 *             of kind 0 adds w |d|^power on its own.
 * insertCost  cost of an unmatched point of the second pattern.
 * deleteCost  cost of an unmatched point of the first pattern.
 * tolerance   margin by which a chain-based candidate or an exchange must win.
 * searchDepth greatest number of re-assignments in a chain (<= 0: none).
 * greedyOnly  with searchDepth 0, the value 1 turns the exchange step off.
 * reserved    not read.
 * Outputs: match1 (n1 entries), match2 (n2 entries), dist.
 * Working memory: three n1 x n2 tables of doubles when a path search runs,
 * one otherwise. Without that memory: dist = NaN, every match entry -1.
 */
POINTPROTO_API void stdist(const double *points1, const double *points2,
                           const int32_t *n1, const int32_t *n2,
                           const int32_t *nDims, const double *dimWeights,
                           const double *insertCost, const double *deleteCost,
                           const double *tolerance, int32_t *match1,
                           int32_t *match2, const int32_t *searchDepth,
                           double *dist, const int32_t *reserved,
                           const int32_t *dimKinds, const double *power,
                           const int32_t *greedyOnly);

/*
 * fixMatching: one exchange of partners that lowers the matched cost most.
 *
 * costTable   n1 x n2 doubles, row-major (cost of row i, column j at i*n2+j).
 * match1, match2  consistent matching vectors (n1 and n2 entries), updated.
 * exchanged   set to 1 when a swap was made; left untouched otherwise.
 * tolerance   margin by which a couple must beat the one recorded before it.
 */
POINTPROTO_API void fixMatching(const double *costTable, const int32_t *n1,
                                const int32_t *n2, int32_t *match1,
                                int32_t *match2, int32_t *exchanged,
                                const double *tolerance);

/* ------------------------------------------------------------------------
 * Spike trains
 * ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------
 * Prototype by candidate grid
 * ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------
 * Prototype by marginal lattice search
 * ------------------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* POINTPROTO_H */
