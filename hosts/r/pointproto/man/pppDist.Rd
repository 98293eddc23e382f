\name{pppDist}
\alias{pppDist}
\alias{as.pppmatching}
\alias{as.pppmatching.pointproto_pppdist}
\alias{as.pppmatching.pointproto_stdist}
\title{spatstat's Matching Distances by the Optimal Matching}
\description{
  The distances of \code{spatstat.geom::pppdist} between two planar point
  patterns, types \code{"spa"} (subpattern assignment) and \code{"ace"}
  (assignment only if the cardinalities are equal), computed by the
  library's exact optimal matching; and matchings as spatstat's
  \code{"pppmatching"} objects, for its \code{plot}, \code{summary} and
  \code{matchingdist}.
}
\usage{
pppDist(X, Y, type = c("spa", "ace"), cutoff = 1, q = 1, matching = TRUE)
as.pppmatching(x, ...)
\method{as.pppmatching}{pointproto_stdist}(x, X = NULL, Y = NULL, type = "spa",
               cutoff = NULL, q = x$settings$power, ...)
}
\arguments{
  \item{X, Y}{the two patterns: \code{ppp} objects, or two-column
    coordinate matrices or data frames. Either may be empty.}
  \item{type}{\code{"spa"} or \code{"ace"}, as for \code{pppdist}
    (\code{as.pppmatching}: what spatstat records with the matching).}
  \item{cutoff}{the largest cost of a pair, and the cost of a point left
    over (finite, positive).}
  \item{q}{the order of the mean, at least 1; \code{Inf} gives the
    bottleneck distance.}
  \item{matching}{\code{TRUE}: return the matching as a
    \code{"pppmatching"} (needs \pkg{spatstat.geom}), with the distance as
    its \code{distance}; \code{FALSE}: the distance only.}
  \item{x}{the result of \code{\link{optimalDist}} or \code{\link{stdist}}
    on two planar patterns.}
  \item{\dots}{not used.}
}
\details{
  With \eqn{n = \max(n_1, n_2)}{n = max(n1, n2)}, the \code{"spa"}
  distance is
  \deqn{\Big(\frac{1}{n}\Big(\min_\pi \sum \min(d_{i\pi(i)}, c)^q + c^q |n_1 - n_2|\Big)\Big)^{1/q}}{(1/n (min over assignments of the sum of min(d, c)^q + c^q |n1 - n2|))^(1/q)}
  It is found as the least-cost matching in which a pair costs its
  distance to the power \code{q} and every point left over
  \eqn{c^q / 2}{c^q / 2} (\code{optimalDist(X, Y, insertCost = c^q/2,
  deleteCost = c^q/2, power = q)}): a pair is made exactly when it costs
  less than \eqn{c^q}{c^q}. The value is then computed from the assigned
  costs in spatstat's own form (the mean of the costs scaled by the
  largest), so where spatstat's rounding of the costs to integers does not
  change its matching the two agree to the last bit. \code{"ace"} is
  \code{"spa"} for patterns of equal size and the cutoff otherwise. For
  \code{q = Inf} the distance is the least threshold \eqn{t} among the
  capped pair costs for which a perfect matching uses pairs of cost at
  most \eqn{t} only (a bisection over the sorted costs, each step a
  bipartite matching in R, so meant for patterns of hundreds of points),
  and the cutoff for patterns of different sizes: the exact form
  (\code{pppdist(..., approximation = Inf)}), not spatstat's default
  approximation by \eqn{q = 10}.

  \code{as.pppmatching} pairs the points the matching left over in order:
  each such pair costs the cutoff, so \code{matchingdist} gives the same
  distance and finds every point of the smaller pattern matched.
}
\value{
  \code{pppDist}: a \code{"pppmatching"} object, or with \code{matching =
  FALSE} the distance. \code{as.pppmatching}: a \code{"pppmatching"}
  object.
}
\seealso{\code{\link{optimalDist}}, \code{\link{distMatrix}}}
\examples{
set.seed(4)
a <- cbind(runif(20), runif(20))
b <- cbind(runif(25), runif(25))
pppDist(a, b, cutoff = 0.2, q = 2, matching = FALSE)
pppDist(a, b, cutoff = 0.2, q = Inf, matching = FALSE)
if (requireNamespace("spatstat.geom", quietly = TRUE)) {
  m <- pppDist(spatstat.geom::ppp(a[, 1], a[, 2]), spatstat.geom::ppp(b[, 1], b[, 2]),
               cutoff = 0.2, q = 2)
  m$distance
  plot(m)
}
}
\keyword{spatial}
