\name{msuDist}
\alias{msuDist}
\title{Nearest-Neighbour Matching Distance Between Two Spike Trains}
\description{
  The least total cost of a matching of two spike trains in which a
  matched pair costs \code{shiftCost} per unit of time difference and
  every unmatched time of either train costs \code{unmatchedCost}. Mutual
  nearest neighbours that are cheap enough are matched first, times too
  far from their nearest neighbour are left out, and the rest is decided
  exactly.
}
\usage{
msuDist(x, y, unmatchedCost = 1, shiftCost = 1)
}
\arguments{
  \item{x, y}{the two spike trains: numeric vectors of finite times (may
    be empty). Unsorted trains are sorted ascending first.}
  \item{unmatchedCost}{cost of every unmatched time (finite, not
    negative).}
  \item{shiftCost}{cost per unit of time difference of a matched pair
    (finite, not negative).}
}
\details{
  On sorted trains the distance equals that of \code{\link{vpAlg}} with
  \code{insertCost = deleteCost = unmatchedCost}, up to the order of the
  sums. The library's routine caps its result at 99999999.9 when both
  trains have at least two times; this function never does: where the
  routine would return its cap it returns the equal edit distance (that of
  \code{vpAlg} with both unmatched costs \code{unmatchedCost}), and its
  matching is then that alignment.
}
\value{
  A list of class \code{"pointproto_msudist"} with the distance
  \code{dist}, a matching of that cost (\code{match1}, \code{match2}:
  1-based partners or \code{NA}, in the order of the times as given), the
  trains \code{x} and \code{y} as given, and the \code{settings}.
}
\seealso{\code{\link{vpAlg}}, \code{\link{msuProto}}, \code{\link{distMatrix}}}
\examples{
msuDist(c(0, 10), c(0.5, 10.25))$dist   # 0.75
msuDist(5, c(4.5, 9))$dist              # 1.5
msuDist(numeric(0), c(1, 2, 3), unmatchedCost = 2)$dist   # 6
}
\keyword{ts}
