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
 * Counts: a negative count (of points, dimensions, patterns, candidates,
 * prototype points, values to choose...) is read as zero everywhere, and
 * every array sized by it is then empty. A sign mistake therefore gives a
 * plausible result, not a failure: stdist with n1 = -1 returns
 * n2 * insertCost. An array of no elements may be passed as a null pointer.
 *
 * When a routine cannot get the working memory it needs, it writes a
 * recognisable failure: NaN distances and objectives, -1 matchings, zero counts.
 */
#ifndef POINTPROTO_H
#define POINTPROTO_H

#include <stdint.h>

/* The library's version; the build takes its version number from these
 * lines. Macros only: the library exports no symbol for them. */
#define POINTPROTO_VERSION_MAJOR 0
#define POINTPROTO_VERSION_MINOR 1
#define POINTPROTO_VERSION_PATCH 0
#define POINTPROTO_VERSION "0.1.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if. */
#define POINTPROTO_VERSION_NUMBER \
  (POINTPROTO_VERSION_MAJOR * 10000 + POINTPROTO_VERSION_MINOR * 100 + POINTPROTO_VERSION_PATCH)

#if defined(POINTPROTO_BUILDING)
#define POINTPROTO_API __attribute__((visibility("default")))
#else
#define POINTPROTO_API
#endif

/* No routine lets an exception out; C++ callers see that in the type. */
#if defined(__cplusplus)
#define POINTPROTO_NOEXCEPT noexcept
#else
#define POINTPROTO_NOEXCEPT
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
 * dist starts from n1 * deleteCost + n2 * insertCost, so it is NaN (0 * inf)
 * when an empty pattern's own cost is infinite (n2 = 0 with an infinite
 * insertCost, or n1 = 0 with an infinite deleteCost).
 * Working memory: one n1 x n2 table of doubles (the pair costs); a second
 * one (the path table) when searchDepth >= 3, or when searchDepth = 2 and
 * a pair cost is not finite or above 1e290, or the tolerance is negative;
 * plus arrays of n1 and n2 entries. Without that memory: dist = NaN, every
 * match entry -1.
 */
POINTPROTO_API void stdist(const double *points1, const double *points2, const int32_t *n1, const int32_t *n2,
                           const int32_t *nDims, const double *dimWeights, const double *insertCost,
                           const double *deleteCost, const double *tolerance, int32_t *match1, int32_t *match2,
                           const int32_t *searchDepth, double *dist, const int32_t *reserved, const int32_t *dimKinds,
                           const double *power, const int32_t *greedyOnly) POINTPROTO_NOEXCEPT;

/*
 * fixMatching: one exchange of partners that lowers the matched cost most.
 *
 * costTable   n1 x n2 doubles, row-major (cost of row i, column j at i*n2+j).
 * match1, match2  consistent matching vectors (n1 and n2 entries), updated.
 * exchanged   set to 1 when a swap was made; left untouched otherwise.
 * tolerance   margin by which a couple must beat the one recorded before it.
 */
POINTPROTO_API void fixMatching(const double *costTable, const int32_t *n1, const int32_t *n2, int32_t *match1,
                                int32_t *match2, int32_t *exchanged, const double *tolerance) POINTPROTO_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Spike trains
 * ------------------------------------------------------------------------ */

/*
 * sortThis: sorts nVec doubles ascending in place.
 *
 * vec    *nVec doubles, replaced by the same values in ascending order. Equal
 *        values keep their input order; a NaN is placed exactly when it is the
 *        lowest-indexed unplaced element at the start of a selection pass.
 * nVec   number of elements; with *nVec <= 0 vec is not touched.
 * Without working memory vec is left unchanged.
 */
POINTPROTO_API void sortThis(double *vec, const int32_t *nVec) POINTPROTO_NOEXCEPT;

/*
 * findMin: the smallest of three values (by value) and its position.
 *
 * minValue  receives the smallest value.
 * minPos    receives its 1-based position; the earlier position wins on equal
 *           values, and a NaN in first place is never replaced.
 */
POINTPROTO_API void findMin(double valueA, double valueB, double valueC, double *minValue,
                            int32_t *minPos) POINTPROTO_NOEXCEPT;

/*
 * vpAlg: edit distance between two spike trains, with one optimal alignment.
 *
 * train1, train2  *n1 and *n2 event times, aligned in the order given.
 * shiftCost   cost per unit of time difference of a matched pair.
 * insertCost  cost of a time of train2 left unmatched.
 * deleteCost  cost of a time of train1 left unmatched.
 * Outputs: match1 (*n1 entries: partner in train2 or -1), match2 (*n2
 * entries), dist. On equal costs a deletion wins over an insertion and both
 * over a pair. Working memory: a move table of two bits per cell (n1 x n2)
 * and two rows of n2 + 1 doubles. Without it: dist = NaN, every match
 * entry -1.
 */
POINTPROTO_API void vpAlg(const double *train1, const double *train2, const int32_t *n1, const int32_t *n2,
                          const double *shiftCost, const double *insertCost, const double *deleteCost, int32_t *match1,
                          int32_t *match2, double *dist) POINTPROTO_NOEXCEPT;

/*
 * ppdist093004: distance between two ascending spike trains, every argument
 * but the trains by value; returns the distance.
 *
 * n1, n2         number of times in train1 and train2.
 * train1, train2 the times, ascending.
 * shiftCost      cost per unit of time difference of a matched pair.
 * unmatchedCost  cost of every unmatched time of either train.
 * When both trains have at least two times the result never exceeds
 * 99999999.9. Working arrays are sized from n1 and n2, so trains of any
 * length are accepted. Without working memory it returns NaN.
 */
POINTPROTO_API double ppdist093004(int32_t n1, int32_t n2, const double *train1, const double *train2, double shiftCost,
                                   double unmatchedCost) POINTPROTO_NOEXCEPT;

/*
 * msuDist: ppdist093004 with every argument by reference (note the order of
 * the two costs: unmatchedCost first). Writes the distance to dist (NaN
 * without working memory).
 */
POINTPROTO_API void msuDist(const int32_t *n1, const int32_t *n2, const double *train1, const double *train2,
                            const double *unmatchedCost, const double *shiftCost, double *dist) POINTPROTO_NOEXCEPT;

/*
 * vpProto: greedy prototype spike train of a labelled collection under the
 * edit distance of vpAlg; msuProto: the same under the distance of msuDist.
 *
 * points, labels  *nPoints times and their 1-based train numbers; the train
 *                 of pattern p is the times labelled p, sorted.
 * nPatterns       number of trains; patternWeights holds one weight each.
 * maxProto        most times the prototype may get.
 * shiftCost, insertCost, deleteCost  the costs of vpAlg (msuProto prices every
 *                 unmatched time with insertCost; deleteCost there only enters
 *                 empty trains and the start value of a step).
 * tolerance       least improvement that counts.
 * candGap         a time within this distance of an earlier candidate is not
 *                 a candidate.
 * Outputs: proto (room for *maxProto times, in order of addition), nProto,
 * objective (weighted sum of distances of the returned prototype). Working
 * storage is sized from the collection, so trains longer than *maxProto and
 * a negative candGap are accepted. Without working memory: *nProto = 0 and
 * *objective = NaN.
 */
POINTPROTO_API void vpProto(const double *points, const int32_t *nPoints, const int32_t *labels,
                            const int32_t *nPatterns, const int32_t *maxProto, const double *shiftCost,
                            const double *insertCost, const double *deleteCost, const double *patternWeights,
                            double *proto, int32_t *nProto, double *objective, const double *tolerance,
                            const double *candGap) POINTPROTO_NOEXCEPT;
POINTPROTO_API void msuProto(const double *points, const int32_t *nPoints, const int32_t *labels,
                             const int32_t *nPatterns, const int32_t *maxProto, const double *shiftCost,
                             const double *insertCost, const double *deleteCost, const double *patternWeights,
                             double *proto, int32_t *nProto, double *objective, const double *tolerance,
                             const double *candGap) POINTPROTO_NOEXCEPT;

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
POINTPROTO_API void makePTC(const double *points, const int32_t *nPoints, const int32_t *nDims,
                            const double *dimTolerance, double *grid, int32_t *nCandidates, const int32_t *dimMaxValues,
                            const int32_t *totalMaxValues) POINTPROTO_NOEXCEPT;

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
POINTPROTO_API void kern(const double *points, const int32_t *nPoints, const int32_t *labels, const int32_t *protoMatch,
                         const int32_t *nPatterns, const int32_t *nDims, const double *candidate,
                         const double *dimWeights, const double *insertCost, const double *deleteCost, double *delta,
                         const double *patternWeights, const int32_t *dimKinds,
                         const double *power) POINTPROTO_NOEXCEPT;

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
POINTPROTO_API void kernAddPt(const double *points, const int32_t *nPoints, const int32_t *labels, int32_t *protoMatch,
                              const int32_t *nPatterns, const int32_t *nDims, const double *dimWeights,
                              const double *insertCost, const double *deleteCost, const double *patternWeights,
                              const int32_t *dimKinds, const double *power, double *proto, int32_t *nProto,
                              const double *grid, const int32_t *nCandidates) POINTPROTO_NOEXCEPT;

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
POINTPROTO_API void kernProto(const double *points, const int32_t *nPoints, const int32_t *labels, int32_t *protoMatch,
                              const int32_t *nPatterns, const int32_t *nDims, const double *dimWeights,
                              const double *insertCost, const double *deleteCost, const double *patternWeights,
                              const int32_t *dimKinds, const double *power, double *proto, int32_t *nProto,
                              const double *dimTolerance, const int32_t *dimMaxValues, const int32_t *gridCapacity,
                              double *objective) POINTPROTO_NOEXCEPT;

/* ------------------------------------------------------------------------
 * Prototype by marginal lattice search
 * ------------------------------------------------------------------------ */

/*
 * Layout of the marginal search: the collection is one column-major pattern
 * of nPoints points with labels (1-based pattern number per point; a label
 * outside 1 ... nPatterns puts the point in no pattern) and patternWeights
 * (nPatterns entries). Prototypes and lattices are point-major: coordinate d
 * of point i at index i*nDims + d. protoMatch holds per collection point the
 * 0-based index of its prototype partner, or -1. The candidate value table is
 * candValues (nCandValues values: coordinate 0's, then coordinate 1's, ...)
 * with candStart (nDims entries, the position of each coordinate's first
 * value).
 */

/*
 * getPTC: the candidate value table of a collection.
 *
 * points       nPoints x nDims doubles, column-major.
 * dimTolerance nDims doubles: a value is dropped when the tolerance is
 *              strictly greater than its distance to a value already kept
 *              for its coordinate; values keep their order of first appearance.
 * Outputs: candValues (room for nPoints*nDims), nCandValues, candStart (nDims).
 * With no points every coordinate is empty (nCandValues 0, candStart all 0).
 */
POINTPROTO_API void getPTC(const double *points, const int32_t *nPoints, const int32_t *nDims, double *candValues,
                           int32_t *nCandValues, int32_t *candStart, const double *dimTolerance) POINTPROTO_NOEXCEPT;

/*
 * margKernWMatch: one-coordinate score of every candidate value.
 *
 * For value c of coordinate d, per pattern the smaller of deleteCost and
 * dimWeights[d]*|c - x| - insertCost over the pattern's points x not matched
 * in protoMatch (nPoints entries), weighted by patternWeights and summed over
 * the patterns. Lower is better.
 * Output: candScores (nCandValues doubles). Without working memory: all NaN.
 */
POINTPROTO_API void margKernWMatch(const double *points, const int32_t *nPoints, const int32_t *labels,
                                   const int32_t *protoMatch, const int32_t *nPatterns, const int32_t *nDims,
                                   const double *candValues, const int32_t *nCandValues, const int32_t *candStart,
                                   const double *dimWeights, const double *insertCost, const double *deleteCost,
                                   double *candScores, const double *patternWeights) POINTPROTO_NOEXCEPT;

/*
 * sample: greedy farthest-point choice inside the open interval (lower, upper).
 *
 * values       nValues doubles to choose from.
 * chosen       indexes into values chosen so far (nChosen of them, in order of
 *              choice), room for the larger of nToChoose, nChosen and 1.
 * With nChosen 0 the first value inside is chosen first; then, up to
 * nToChoose, the inside value farthest from its nearest chosen value is
 * appended (lowest index on a tie) while that distance is positive.
 * Outputs: chosen and nChosen, updated.
 */
POINTPROTO_API void sample(const double *values, const int32_t *nValues, const double *lower, const double *upper,
                           int32_t *chosen, int32_t *nChosen, const int32_t *nToChoose) POINTPROTO_NOEXCEPT;

/*
 * findLattice: the candidate lattice of a search box.
 *
 * boxLower, boxUpper  nDims doubles each.
 * candValues, nCandValues, candStart: the candidate value table;
 * candScores   nCandValues scores (lower is better).
 * latticeSizes nDims ints: values to choose per coordinate (at most that many
 *              are ever chosen).
 * maxPerDim    at least the largest latticeSize; the routine needs no more.
 * spacingFrac  nDims doubles: least spacing of chosen values, as a fraction
 *              of the box width.
 * Outputs: lattice (room for the product of latticeSizes points, point-major,
 * last coordinate turning fastest) and nLattice. A coordinate without any
 * chosen value, or a latticeSize below 1, gives nLattice 0 with nothing
 * written; so does a lack of working memory.
 */
POINTPROTO_API void findLattice(const double *boxLower, const double *boxUpper, const int32_t *nDims,
                                const double *candValues, const int32_t *nCandValues, const int32_t *candStart,
                                const double *candScores, const int32_t *latticeSizes, const int32_t *maxPerDim,
                                const double *spacingFrac, double *lattice, int32_t *nLattice) POINTPROTO_NOEXCEPT;

/*
 * checkLattice: objective of every lattice point as the next prototype point.
 *
 * lattice      nLattice points, point-major.
 * workProto    nWorkProto points, point-major: the prototype so far.
 * For lattice point t, latticeObjectives[t] is the sum over the patterns of
 * patternWeights[p] times the distance (as stdist computes it, the prototype
 * first) from workProto plus point t to pattern p; an empty pattern costs
 * what stdist gives for an empty second pattern,
 * (nWorkProto + 1) * deleteCost + 0 * insertCost, which is NaN when
 * insertCost is infinite.
 * maxPatternSize is not relied on: working patterns are sized from the
 * patterns present. reserved is not read.
 * Output: latticeObjectives (nLattice doubles). Without working memory: NaN.
 */
POINTPROTO_API void checkLattice(const double *points, const int32_t *nPoints, const int32_t *labels,
                                 const int32_t *nPatterns, const int32_t *maxPatternSize, const int32_t *nDims,
                                 const double *lattice, const int32_t *nLattice, double *latticeObjectives,
                                 const double *dimWeights, const double *insertCost, const double *deleteCost,
                                 const double *patternWeights, const int32_t *searchDepth, const double *workProto,
                                 const int32_t *nWorkProto, const double *tolerance, const int32_t *dimKinds,
                                 const double *power, const void *reserved,
                                 const int32_t *greedyOnly) POINTPROTO_NOEXCEPT;

/*
 * adjustMatch: the matching of a whole collection against a prototype.
 *
 * proto        nProto points, point-major.
 * Every pattern is matched separately with stdist (the prototype first);
 * protoMatch (nPoints entries) gets each point's prototype partner or -1.
 * maxPatternSize is not relied on; patternWeights is not read.
 * Without working memory: protoMatch all -1.
 */
POINTPROTO_API void adjustMatch(const double *points, const int32_t *nPoints, const int32_t *labels,
                                int32_t *protoMatch, const int32_t *nDims, const int32_t *nPatterns,
                                const int32_t *maxPatternSize, const double *proto, const int32_t *nProto,
                                const double *dimWeights, const double *insertCost, const double *deleteCost,
                                const int32_t *searchDepth, const double *patternWeights, const double *tolerance,
                                const int32_t *dimKinds, const double *power,
                                const int32_t *greedyOnly) POINTPROTO_NOEXCEPT;

/*
 * addPTPt: search for the next prototype point by a shrinking lattice.
 *
 * workProto    nWorkProto points, point-major, with room for one more: the
 *              found point is written after the last one (nWorkProto is not
 *              changed).
 * boxLower, boxUpper  nDims doubles each, the search box; shrunk in place.
 * latticeSizes, spacingFrac: as for findLattice. latticeCapacity is not relied
 * on: the routine computes the product of latticeSizes itself, in 64 bits.
 * The search scores the candidate values against protoMatch, then evaluates
 * the lattice of the box, shrinks the box around its best point and rebuilds
 * the lattice, until the lattice is one point or 21 lattices have been
 * evaluated; it writes the first point of the last lattice.
 * Output: newObjective, the best objective of the last evaluation. When the
 * lattice is empty no point is written and newObjective is NaN; NaN too
 * without working memory. maxPatternSize is not relied on; reserved is not
 * read.
 */
POINTPROTO_API void addPTPt(const double *points, const int32_t *nPoints, const int32_t *labels,
                            const int32_t *protoMatch, const int32_t *nPatterns, const int32_t *nDims,
                            const int32_t *maxPatternSize, const double *candValues, const int32_t *nCandValues,
                            const int32_t *candStart, const double *dimWeights, const double *insertCost,
                            const double *deleteCost, const double *patternWeights, const int32_t *searchDepth,
                            double *workProto, const int32_t *nWorkProto, const double *tolerance,
                            const int32_t *latticeSizes, const int32_t *latticeCapacity, const double *spacingFrac,
                            double *boxLower, double *boxUpper, double *newObjective, const int32_t *dimKinds,
                            const double *power, const void *reserved, const int32_t *greedyOnly) POINTPROTO_NOEXCEPT;

/*
 * margPT: prototype of a labelled collection by marginal lattice search.
 *
 * points, labels, nPatterns, patternWeights: the collection.
 * maxPatternSize  most points the prototype may get.
 * dimWeights, dimKinds, power, insertCost, deleteCost, tolerance,
 * searchDepth, greedyOnly: the distance settings, as for stdist.
 * latticeSizes, spacingFrac: the lattice settings, as for findLattice;
 * dimTolerance: the candidate values, as for getPTC. reserved is not read.
 * Outputs: proto (room for maxPatternSize points, point-major, in order of
 * addition), nProto (set to 0 first), objective and protoMatch (nPoints
 * entries, the matching against the prototype). A point is kept unless it
 * raises the objective; the search stops at the first refused point or when
 * the prototype is full. objective is what addPTPt reported for the last
 * kept point (the empty prototype's objective when none was kept): the best
 * objective of the last lattice it evaluated. The point it returns is the
 * first point of the lattice it built last, which need not be that best
 * point (when the search stops at its pass limit, or rebuilds a lattice of
 * one other point), so objective can differ from the cost of the returned
 * prototype. With no points, no patterns or
 * no coordinates: nProto 0, objective 0, protoMatch all -1. Without working
 * memory: nProto 0, objective NaN, protoMatch all -1.
 */
POINTPROTO_API void margPT(const double *points, const int32_t *nPoints, const int32_t *labels, const int32_t *nDims,
                           const int32_t *nPatterns, const int32_t *maxPatternSize, const double *dimWeights,
                           const double *insertCost, const double *deleteCost, const double *patternWeights,
                           const int32_t *searchDepth, const int32_t *latticeSizes, const double *spacingFrac,
                           double *proto, int32_t *nProto, double *objective, const double *tolerance,
                           const double *dimTolerance, int32_t *protoMatch, const int32_t *dimKinds,
                           const double *power, const void *reserved, const int32_t *greedyOnly) POINTPROTO_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* POINTPROTO_H */
