\name{margPT}
\alias{margPT}
\title{Prototype of a Collection of Point Patterns by Marginal Lattice Search}
\description{
  Builds a prototype pattern for a labelled collection by adding one point
  at a time: each attempt searches a shrinking lattice of candidate points
  (built from per-coordinate scores of the collection's values) for the
  point whose addition gives the smallest weighted sum of
  \code{\link{stdist}} distances from the prototype to the patterns. A
  point is kept unless it raises that sum; the search stops at the first
  refused point or when the prototype holds \code{maxPatternSize} points.
}
\usage{
margPT(x, labels = NULL, nPatterns = NULL, patternWeights = 1,
       maxPatternSize = NULL, dimWeights = 1, dimKinds = 1L, power = 1,
       insertCost = 1, deleteCost = 1, tolerance = 0, searchDepth = 0L,
       greedyOnly = 1L, latticeSizes = 3L, spacingFrac = 0.1,
       dimTolerance = 0, maxLattice = 1e6)
}
\arguments{
  \item{x, labels, nPatterns}{the collection, as for \code{\link{kernProto}}.}
  \item{patternWeights}{weight of each pattern (finite, not negative;
    one value for every pattern, or one per pattern; default 1).}
  \item{maxPatternSize}{the most points the prototype may get (default:
    the size of the largest pattern). A value above the number of points
    of the collection is taken as that number (further prototype points
    would be matched to no point): the prototype's storage is bounded by
    the input, never by this setting alone.}
  \item{dimWeights, dimKinds, power, tolerance, searchDepth, greedyOnly}{the
    distance settings, as for \code{\link{stdist}}; the prototype is its
    first pattern.}
  \item{insertCost}{cost of a collection point left unmatched.}
  \item{deleteCost}{cost of a prototype point left unmatched.}
  \item{latticeSizes}{per coordinate: the values of the lattice (whole
    numbers, at least 1).}
  \item{spacingFrac}{per coordinate: the least spacing of the lattice's
    values, as a fraction of the search box's width.}
  \item{dimTolerance}{per coordinate: the tolerance of the candidate
    values.}
  \item{maxLattice}{the largest lattice accepted: the product of
    \code{latticeSizes}, whose points are all priced at every step of the
    search, must not exceed it.}
}
\value{
  A list of class \code{"pointproto_pattern_proto"} as for
  \code{\link{kernProto}} (\code{method} is \code{"margPT"},
  with \code{maxPatternSize}, the limit used: the setting bounded by the
  collection's number of points); \code{proto} holds the points in their
  order of addition, and \code{objective} the direct sum of the weighted
  distances of the prototype to the patterns, each the cost of the
  matching \code{protoMatch} gives.
}
\seealso{\code{\link{kernProto}}, \code{\link{stdist}}}
\examples{
# Pattern 1 at 1 and 5, pattern 2 at 1.2 and 5.1: the prototype is 5, then 1.
r <- margPT(list(c(1, 5), c(1.2, 5.1)), dimTolerance = 0.01)
r$proto        # 5 and 1, one row each
r$objective    # 0.3 up to rounding
r$protoMatch   # 2 1 2 1

set.seed(4)
base <- cbind(c(0.2, 0.5, 0.8), c(0.3, 0.7, 0.4))
pats <- replicate(4, base + rnorm(6, sd = 0.02), simplify = FALSE)
m <- margPT(pats, insertCost = 0.3, deleteCost = 0.3)
m
plot(m)
}
\keyword{spatial}
