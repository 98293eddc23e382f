\name{stdist}
\alias{stdist}
\title{Distance and Matching Between Two Point Patterns}
\description{
  The distance between two multi-dimensional point patterns and the
  matching that gives it, built one pair at a time: the cheapest pair
  first, then the cheapest pair of unmatched points (or, with a path
  search, a pair made cheaper by a chain of re-assignments), with an
  optional exchange improvement after each step.
}
\usage{
stdist(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1, tolerance = 0,
       searchDepth = 0L, dimKinds = 1L, power = 1, greedyOnly = 1L)
}
\arguments{
  \item{x, y}{the two patterns: numeric matrices with one row per point
    and one column per coordinate, data frames of numeric coordinate
    columns, numeric vectors (one coordinate), or \code{ppp} / \code{pp3}
    objects of \pkg{spatstat.geom}. Both need the same number of
    coordinates; a pattern may have no points (a matrix or data frame of
    no rows, \code{numeric(0)}, or an empty \code{ppp}), and then takes
    the other's number of coordinates.}
  \item{dimWeights}{weight of each coordinate: one number for all, or one
    per coordinate.}
  \item{insertCost}{cost of a point of \code{y} left unmatched (finite,
    not negative).}
  \item{deleteCost}{cost of a point of \code{x} left unmatched (finite,
    not negative).}
  \item{tolerance}{margin (not negative) by which a chain-based candidate
    or an exchange must beat what it replaces.}
  \item{searchDepth}{the greatest number of re-assignments in a chain of
    the path search (a whole number, not negative); 0: no path search.}
  \item{dimKinds}{kind of each coordinate: non-zero puts it into the
    Euclidean group, 0 gives it a power term of its own.}
  \item{power}{the exponent of the point-pair cost (finite, positive).}
  \item{greedyOnly}{with \code{searchDepth} 0, the value 1 (the default)
    gives the pure greedy matching; any other value adds the exchange
    improvement after every step.}
}
\details{
  A matched pair of points \eqn{x, y} costs
  \deqn{\Big(\sum_{k \in E} w_k^2 (x_k - y_k)^2\Big)^{p/2} + \sum_{k \notin E} w_k |x_k - y_k|^p}{(sum over Euclidean k of w_k^2 d_k^2)^(p/2) + sum over the others of w_k |d_k|^p}
  where \eqn{E} holds the coordinates of non-zero kind. The distance is
  the sum of the matched pair costs plus \code{deleteCost} per unmatched
  point of \code{x} and \code{insertCost} per unmatched point of \code{y}.
  A pair is made only when it costs strictly less than
  \code{insertCost + deleteCost}; on equal costs the lowest row, then the
  lowest column wins. The result is not an exact minimum-cost assignment.

  Costs, coordinates or weights so large that the distance's sums would
  overflow a double are refused, and so are pair costs of the form
  \eqn{0 \times \infty}{0 * Inf} (coordinates whose difference overflows,
  even in a coordinate of weight 0).

  Working memory: one \code{nrow(x)} x \code{nrow(y)} table of doubles,
  two with \code{searchDepth >= 2}. When it cannot be had the function
  stops with an error.
}
\value{
  A list of class \code{"pointproto_stdist"}:
  \item{dist}{the distance.}
  \item{match1}{for every point of \code{x}, the row of its partner in
    \code{y}, or \code{NA} when it is unmatched.}
  \item{match2}{for every point of \code{y}, the row of its partner in
    \code{x}, or \code{NA}.}
  \item{x, y}{the two patterns as matrices of doubles.}
  \item{settings}{the checked settings.}
  \item{method}{\code{"stdist"}.}
  \code{plot()} draws the two patterns (their first two coordinates) with
  a segment for every matched pair.
}
\seealso{\code{\link{distMatrix}}, \code{\link{margPT}},
  \code{\link{pointproto-results}}}
\examples{
# One coordinate: x at 0 and 4, y at 3 and 8.
r <- stdist(c(0, 4), c(3, 8), insertCost = 5, deleteCost = 5)
r$dist     # 9: the greedy matching pairs 4 with 3, then 0 with 8
r$match1   # 2 1
stdist(c(0, 4), c(3, 8), insertCost = 5, deleteCost = 5, greedyOnly = 0)$dist  # 7

# Two patterns in the plane.
set.seed(1)
a <- matrix(runif(20), ncol = 2)
b <- matrix(runif(16), ncol = 2)
m <- stdist(a, b, insertCost = 0.2, deleteCost = 0.2, searchDepth = 2)
m
plot(m)
}
\keyword{spatial}
