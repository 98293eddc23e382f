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

/*
 * Common to the grid routines: a labelled collection of nPoints points in
 * nDims coordinates, column-major (coordinate d of point i at
 * points[i + d*nPoints]), labels (nPoints values: the 1-based pattern of each
 * point), nPatterns and patternWeights (nPatterns values). A point whose
 * label lies outside 1 ... nPatterns belongs to no pattern: it is never a
 * partner and adds nothing to any cost. The point-pair cost is that of
 * stdist (dimWeights, dimKinds, power); insertCost is the cost of a
 * collection point left unmatched, deleteCost that of a prototype point left
 * unmatched in a pattern. protoMatch (nPoints values) holds, per collection
 * point, the 0-based index of its prototype point or -1.
 */

/*
 * makePTC: the candidate grid of a collection.
 *
 * Per coordinate d, column d of points is scanned point by point: the first
 * value is listed, a later one only when no listed value lies strictly closer
 * than dimTolerance[d] to it; the scan ends once the list holds
 * dimMaxValues[d] values. An entry of dimMaxValues of 0 or less sets no limit
 * (the list can then hold up to nPoints values). The grid is every
 * combination of one listed value per coordinate, in lexicographic order of
 * the value indices with the last coordinate changing fastest.
 *
 * points          nPoints x nDims doubles, column-major.
 * dimTolerance    nDims doubles.
 * dimMaxValues    nDims ints.
 * totalMaxValues  not read: the routine sizes its own value store from
 *                 nPoints and dimMaxValues, so every accepted value fits.
 * Outputs: nCandidates, the product of the list lengths (1 when nDims is 0),
 *   and grid, nCandidates x nDims doubles, column-major with nCandidates
 *   rows. grid must have room for M x nDims doubles, where M is the product
 *   over d of min(dimMaxValues[d], nPoints), nPoints taking the place of an
 *   entry of 0 or less.
 * Without working memory, or when the grid would hold more than 2^31 - 1
 * points: nCandidates = 0 and grid untouched.
 */
POINTPROTO_API void makePTC(const double *points, const int32_t *nPoints,
                            const int32_t *nDims, const double *dimTolerance,
                            double *grid, int32_t *nCandidates,
                            const int32_t *dimMaxValues,
                            const int32_t *totalMaxValues);

/*
 * kern: objective of one candidate point under the current matching.
 *
 * Per pattern p, best[p] is the smaller of deleteCost and, over the points of
 * p whose protoMatch entry is -1, pointCost(candidate, point) - insertCost;
 * delta = sum over p in order of patternWeights[p] * best[p]. A negative
 * delta means that appending the candidate lowers the weighted cost.
 *
 * candidate   nDims doubles.
 * Output: delta. Without working memory (one double per pattern): NaN.
 */
POINTPROTO_API void kern(const double *points, const int32_t *nPoints,
                         const int32_t *labels, const int32_t *protoMatch,
                         const int32_t *nPatterns, const int32_t *nDims,
                         const double *candidate, const double *dimWeights,
                         const double *insertCost, const double *deleteCost,
                         double *delta, const double *patternWeights,
                         const int32_t *dimKinds, const double *power);

/*
 * kernAddPt: one growth step of the grid prototype.
 *
 * Scores every grid point with kern, starting from the value
 * nPoints * deleteCost, and takes the first with the lowest objective. When
 * a candidate was chosen and its objective is strictly negative, it is
 * appended to proto as point nProto (proto is column-major with nProto rows
 * and is laid out anew for nProto + 1 rows), nProto grows by 1 and in every
 * pattern the first point with protoMatch -1 and the lowest value below
 * deleteCost becomes its partner. Otherwise nothing is written.
 *
 * protoMatch  nPoints ints, in and out: only -1 entries change.
 * proto       room for (nProto + 1) x nDims doubles, in and out.
 * nProto      in and out.
 * grid        nCandidates x nDims doubles, column-major (as makePTC writes).
 * Without working memory: nProto = 0 and every protoMatch entry -1.
 */
POINTPROTO_API void kernAddPt(const double *points, const int32_t *nPoints,
                              const int32_t *labels, int32_t *protoMatch,
                              const int32_t *nPatterns, const int32_t *nDims,
                              const double *dimWeights,
                              const double *insertCost,
                              const double *deleteCost,
                              const double *patternWeights,
                              const int32_t *dimKinds, const double *power,
                              double *proto, int32_t *nProto,
                              const double *grid, const int32_t *nCandidates);

/*
 * kernProto: prototype of a collection grown over its candidate grid.
 *
 * Builds the candidate grid as makePTC does, sets every protoMatch entry to
 * -1, starts from the empty prototype and repeats kernAddPt until a step
 * appends nothing or the prototype holds nPoints points. Then
 * objective = sum over matched points of the pair cost (not weighted)
 *           + sum over unmatched points of patternWeights[p] * insertCost
 *           + sum over patterns of patternWeights[p] * deleteCost
 *             * (nProto - matched points of p).
 *
 * dimTolerance, dimMaxValues  nDims values each, as for makePTC (an entry of
 *             0 or less sets no limit).
 * gridCapacity  not read: the grid lives in working storage sized from the
 *             grid itself.
 * Outputs: proto (room for nPoints x nDims doubles; nProto x nDims written,
 *   column-major with nProto rows), nProto, protoMatch, objective.
 * Without working memory: objective = NaN, nProto = 0, protoMatch all -1.
 */
POINTPROTO_API void kernProto(const double *points, const int32_t *nPoints,
                              const int32_t *labels, int32_t *protoMatch,
                              const int32_t *nPatterns, const int32_t *nDims,
                              const double *dimWeights,
                              const double *insertCost,
                              const double *deleteCost,
                              const double *patternWeights,
                              const int32_t *dimKinds, const double *power,
                              double *proto, int32_t *nProto,
                              const double *dimTolerance,
                              const int32_t *dimMaxValues,
                              const int32_t *gridCapacity, double *objective);

/* ------------------------------------------------------------------------
 * Prototype by marginal lattice search
 * ------------------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* POINTPROTO_H */
