\name{vpProfile}
\alias{vpProfile}
\alias{print.pointproto_vp_profile}
\alias{plot.pointproto_vp_profile}
\title{The Edit Distance of Two Spike Trains as a Function of the Shift Cost}
\description{
  The edit distance of \code{\link{vpAlg}} for every shift cost q at
  once. It is the least, over the number k of matched pairs, of
  \code{q * S_k + (length(y) - k) * insertCost + (length(x) - k) *
  deleteCost}, \code{S_k} the least total time difference of an alignment
  with k pairs: a concave, piecewise linear function of q with at most
  \code{min(length(x), length(y)) + 1} pieces, which this function returns
  exactly.
}
\usage{
vpProfile(x, y, insertCost = 1, deleteCost = 1)

\method{print}{pointproto_vp_profile}(x, ...)

\method{plot}{pointproto_vp_profile}(x, qmax = NULL, main = "vpProfile",
     xlab = "shift cost q", ylab = "distance", ...)
}
\arguments{
  \item{x, y}{for \code{vpProfile}, the two spike trains: numeric vectors
    of finite times (may be empty), in any order. For the methods,
    \code{x} is the profile.}
  \item{insertCost}{cost of a time of \code{y} left unmatched.}
  \item{deleteCost}{cost of a time of \code{x} left unmatched.}
  \item{qmax}{the largest shift cost drawn; by default a quarter beyond
    the last breakpoint.}
  \item{main, xlab, ylab, ...}{passed to \code{\link[graphics]{plot}}.}
}
\details{
  Piece r holds from \code{breakpoints[r]} to the next breakpoint (the
  last one on to infinity), where the distance is \code{slopes[r] * q +
  intercepts[r]}. The breakpoints increase from 0 (two of them may be
  equal where several lines cross at one point), the slopes strictly
  decrease to 0, and the last intercept is the distance as q grows
  without bound (coincident times paired, the others unmatched).

  Cost: about \code{n1 * n2 * min(n1, n2) / 2} steps, so eight times the
  time when both trains double; trains whose product
  \code{n1 * n2 * (min(n1, n2) + 1)} exceeds \eqn{2^{36}} (two trains of
  about 4 000 times) are refused. For a handful of shift costs,
  \code{vpAlg(x, y, shiftCosts = q)} is cheaper.
}
\value{
  A list of class \code{"pointproto_vp_profile"}:
  \item{breakpoints}{the shift cost where each piece starts (the first
    is 0).}
  \item{slopes}{the slope of each piece: the least total time difference
    of its number of pairs.}
  \item{intercepts}{the unmatched costs of each piece.}
  \item{pairs}{the number of matched pairs of each piece.}
  \item{x, y}{the trains as given (as doubles).}
  \item{settings}{the checked costs.}
  \code{print()} shows the pieces as a table; \code{plot()} draws the
  distance against q and marks the breakpoints.
}
\seealso{\code{\link{vpAlg}}, \code{\link{distMatrix}}}
\examples{
x <- c(0.1, 0.5, 0.9, 1.4)
y <- c(0.2, 0.55, 1.5)
p <- vpProfile(x, y)
p
plot(p)
# At each breakpoint the profile is vpAlg's distance.
q <- p$breakpoints
cbind(profile = p$slopes * q + p$intercepts,
      vpAlg = vpAlg(x, y, shiftCosts = q))
}
\keyword{ts}
