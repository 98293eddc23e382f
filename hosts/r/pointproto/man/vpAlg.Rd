\name{vpAlg}
\alias{vpAlg}
\title{Edit Distance Between Two Spike Trains, With an Alignment}
\description{
  The edit distance between two spike trains by dynamic programming: a
  matched pair of times costs \code{shiftCost} per unit of time
  difference, a time of \code{x} left unmatched costs \code{deleteCost}
  and one of \code{y} costs \code{insertCost}. Returns one optimal
  alignment with the distance.
}
\usage{
vpAlg(x, y, shiftCost = 1, insertCost = 1, deleteCost = 1, shiftCosts = NULL)
}
\arguments{
  \item{x, y}{the two spike trains: numeric vectors of finite times (may
    be empty). Unsorted trains are sorted ascending first.}
  \item{shiftCost}{cost per unit of time difference of a matched pair
    (finite, not negative).}
  \item{insertCost}{cost of a time of \code{y} left unmatched.}
  \item{deleteCost}{cost of a time of \code{x} left unmatched.}
  \item{shiftCosts}{several shift costs at once (not negative;
    \code{Inf} is the limit as the cost grows: coincident times paired at
    no cost, every other time unmatched), instead of \code{shiftCost}.
    The result is then the distances alone, one per cost, each the same
    number, to the bit, as a call with that \code{shiftCost}.}
}
\details{
  The trains are aligned in ascending order of their times. On equal
  costs an unmatched time of \code{x} wins over one of \code{y}, and both
  over a pair: a pair is made only where it is strictly cheaper.
  Working memory: a move table of two bits per pair of times.
}
\value{
  A list of class \code{"pointproto_trains_match"}:
  \item{dist}{the distance.}
  \item{match1}{for every time of \code{x}, in the order given, the
    position in \code{y} (as given) of its partner, or \code{NA}.}
  \item{match2}{the same for every time of \code{y}.}
  \item{x, y}{the trains as given (as doubles).}
  \item{settings}{the checked costs.}
  \code{plot()} draws the two trains as rows with a segment per matched
  pair.

  With \code{shiftCosts}: a numeric vector of the distances, named by the
  costs (\code{"1"}, \code{"Inf"}).
}
\seealso{\code{\link{vpProfile}} (the distance for every shift cost), \code{\link{multiunitDist}}, \code{\link{msuDist}}, \code{\link{vpProto}}, \code{\link{distMatrix}}}
\examples{
r <- vpAlg(c(0, 10), 10.25)
r$dist    # 1.25: 10 is shifted to 10.25, 0 is left unmatched
r$match1  # NA 1
vpAlg(1, 1.5)$dist   # 0.5
vpAlg(0, 2)$dist     # 2: the pair would cost as much as two unmatched times
plot(vpAlg(c(1, 2.5, 4, 7), c(1.2, 4.4, 6.1, 9)))
# A sweep over the shift cost in one call.
vpAlg(c(1, 2.5, 4, 7), c(1.2, 4.4, 6.1, 9), shiftCosts = c(0, 1, 2, 5, Inf))
}
\keyword{ts}
