\name{optimalDist}
\alias{optimalDist}
\title{Optimal Matching Distance Between Two Point Patterns}
\description{
  The least-cost matching of two multi-dimensional point patterns under
  the cost model of \code{\link{stdist}}: a matched pair costs the
  point-pair cost, an unmatched point of \code{x} costs \code{deleteCost}
  and one of \code{y} costs \code{insertCost}. Exact, and deterministic:
  the same matching every run. Only pairs cheaper than
  \code{insertCost + deleteCost} can be matched, and the work follows the
  number of such pairs rather than \code{nrow(x) * nrow(y)}.
}
\usage{
optimalDist(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1,
            dimKinds = 1L, power = 1, labelCost = 1, marks = NULL)
}
\arguments{
  \item{x, y}{the two patterns, as for \code{\link{stdist}}.}
  \item{dimWeights}{weight of each coordinate (finite, not negative).}
  \item{insertCost}{cost of a point of \code{y} left unmatched (finite,
    not negative).}
  \item{deleteCost}{cost of a point of \code{x} left unmatched (finite,
    not negative).}
  \item{dimKinds}{kind of each coordinate: non-zero for the Euclidean
    group, 0 for a power term of its own.}
  \item{power}{the exponent of the point-pair cost (finite, positive).}
  \item{labelCost}{with marks: what a matched pair of different marks
    costs more (not negative; \code{Inf}: such pairs are never made; 0:
    the marks are ignored).}
  \item{marks}{the categories of the points: \code{NULL} (the default)
    takes the factor marks of multitype spatstat patterns, if any; or a
    list of two vectors (character, factor or numbers), the marks of
    \code{x} and of \code{y}. Both patterns need marks, or neither.}
}
\value{
  A list of class \code{"pointproto_stdist"} as \code{\link{stdist}}
  returns (\code{dist}, \code{match1}, \code{match2} 1-based with
  \code{NA}, \code{x}, \code{y}, \code{settings}), with \code{method}
  \code{"optimalDist"}, and \code{marks} when marks were used. Its
  distance is never above that of \code{stdist} with the same costs. The
  distance is the direct sum of the matching (pair costs, with
  \code{labelCost} for each matched pair of different marks, then the
  unmatched points).
}
\seealso{\code{\link{stdist}}}
\examples{
# x at 0 and 4, y at 3 and 8: the greedy matching pairs 4 with 3 first
# (distance 9); the optimum pairs 0 with 3 and 4 with 8 (distance 7).
optimalDist(c(0, 4), c(3, 8), insertCost = 5, deleteCost = 5)

set.seed(6)
a <- matrix(runif(400), ncol = 2)
b <- matrix(runif(400), ncol = 2)
o <- optimalDist(a, b, insertCost = 0.03, deleteCost = 0.03)
g <- stdist(a, b, insertCost = 0.03, deleteCost = 0.03)
c(optimal = o$dist, greedy = g$dist)
plot(o)
}
\keyword{spatial}
