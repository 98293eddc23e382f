\name{kernProto}
\alias{kernProto}
\title{Prototype of a Collection of Point Patterns Grown Over a Candidate Grid}
\description{
  Builds a prototype pattern for a labelled collection of point patterns
  by greedy growth from the empty pattern over a fixed grid of candidate
  points: every combination of one candidate value per coordinate, the
  values taken from the collection's own coordinates. Each step appends
  the grid point that lowers the weighted cost most and matches it to at
  most one point per pattern, until no grid point helps.
}
\usage{
kernProto(x, labels = NULL, nPatterns = NULL, patternWeights = 1,
          dimWeights = 1, dimKinds = 1L, power = 1, insertCost = 1,
          deleteCost = 1, dimTolerance = 0, dimMaxValues = 0L,
          maxCandidates = 1e6)
}
\arguments{
  \item{x}{the collection: a list of patterns (numeric matrices with one
    row per point, data frames of coordinates, numeric vectors for one
    coordinate, or \pkg{spatstat.geom} \code{ppp} / \code{pp3} objects;
    a \code{solist} or \code{anylist} too); or a data frame with a column
    \code{label} and the coordinate columns; or one pattern with
    \code{labels}. Every pattern has the same number of coordinates.}
  \item{labels, nPatterns}{with one pattern \code{x}: the pattern (1
    \dots \code{nPatterns}) of every row, and the number of patterns
    (default the largest label).}
  \item{patternWeights}{weight of each pattern (finite, not negative;
    one value for every pattern, or one per pattern; default 1).}
  \item{dimWeights, dimKinds, power}{the point-pair cost, as for
    \code{\link{stdist}}.}
  \item{insertCost}{cost of a collection point left unmatched.}
  \item{deleteCost}{cost of a prototype point left unmatched in a
    pattern.}
  \item{dimTolerance}{per coordinate: a value is a candidate only when no
    earlier candidate of its coordinate lies strictly closer than this.
    With 0, every value of the collection is a candidate.}
  \item{dimMaxValues}{per coordinate: the most candidate values (0 or
    less: no limit).}
  \item{maxCandidates}{the largest candidate grid accepted. The grid size
    (the product of the numbers of candidate values) is computed before
    any work is done; a larger grid stops with an error saying its size.}
}
\details{
  The grid can hold up to \code{nrow ^ nDims} points; each growth step
  prices every grid point against every unmatched collection point, so
  the work grows with the grid. A larger \code{dimTolerance} or a smaller
  positive \code{dimMaxValues} shrinks it.

  The objective is the sum over matched collection points of the pair
  cost (not weighted), plus the pattern weight times \code{insertCost}
  for each unmatched collection point, plus the pattern weight times
  \code{deleteCost} for each prototype point without a partner in a
  pattern.
}
\value{
  A list of class \code{"pointproto_pattern_proto"}:
  \item{proto}{the prototype: a matrix with one row per point, in the
    order of addition.}
  \item{objective}{the prototype's cost against the collection.}
  \item{protoMatch}{for every collection point (in collection order:
    pattern after pattern, or the rows of \code{x} as given), the row of
    its partner in \code{proto}, or \code{NA}.}
  \item{points, labels, nPatterns}{the collection: its points as one
    matrix and the pattern of each.}
  \item{names}{the names of the patterns (of a named list, or the
    character or factor labels), or \code{NULL}.}
  \item{patternWeights, settings}{the settings, one weight per pattern.}
  \item{method}{\code{"kernProto"}.}
  \code{plot()} draws the collection (first two coordinates, one colour
  per pattern) with the prototype's points over it.
}
\seealso{\code{\link{margPT}}, \code{\link{stdist}}}
\examples{
# Two patterns of one point each, at 0 and at 1.
kernProto(list(0, 1), dimTolerance = 0.5, dimMaxValues = 2)

# Three noisy copies of a pattern in the plane.
set.seed(3)
base <- cbind(c(0.2, 0.5, 0.8), c(0.3, 0.7, 0.4))
pats <- replicate(3, base + rnorm(6, sd = 0.02), simplify = FALSE)
k <- kernProto(pats, insertCost = 0.2, deleteCost = 0.2, dimTolerance = 0.05)
k$proto
plot(k)
}
\keyword{spatial}
