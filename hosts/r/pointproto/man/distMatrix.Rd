\name{distMatrix}
\alias{distMatrix}
\title{Distances Between Every Pair of a Collection}
\description{
  The distance between every pair of a list of spike trains or point
  patterns, as an R \code{"dist"} object. The pairs are computed in
  compiled code, one call of the library's routine per pair.
}
\usage{
distMatrix(x, method = c("vp", "msu", "stdist"), ...,
           nThreads = getOption("pointproto.threads", 0L))
}
\arguments{
  \item{x}{for \code{"vp"} and \code{"msu"}: a collection of spike trains
    as for \code{\link{vpProto}}; for \code{"stdist"}: a collection of
    point patterns as for \code{\link{kernProto}}. It must hold at least
    one item.}
  \item{method}{the distance: \code{"vp"} is \code{\link{vpAlg}}'s,
    \code{"msu"} is \code{\link{msuDist}}'s, \code{"stdist"} is
    \code{\link{stdist}}'s.}
  \item{\dots}{the settings of that distance, by name, with the same
    defaults: \code{shiftCost}, \code{insertCost}, \code{deleteCost} for
    \code{"vp"}; \code{unmatchedCost}, \code{shiftCost} for \code{"msu"};
    \code{dimWeights}, \code{insertCost}, \code{deleteCost},
    \code{tolerance}, \code{searchDepth}, \code{dimKinds}, \code{power},
    \code{greedyOnly} for \code{"stdist"}.}
  \item{nThreads}{the number of threads computing the pairs; 0 (the
    default unless the option \code{pointproto.threads} is set) uses every
    core. The result does not depend on it.}
}
\details{
  For \eqn{i < j} the entry of the pair is the distance from item
  \eqn{i} (the routine's first argument) to item \eqn{j} (its second).
  The three distances need not be symmetric (\code{insertCost} and
  \code{deleteCost} may differ, and \code{stdist}'s matching is built
  greedily), so \code{as.matrix()} of the result mirrors the entries
  computed for \eqn{i < j}. Trains are sorted ascending first.

  The pairs are shared out row by row among \code{nThreads} threads, each
  pair one call of the library's routine, so every entry is that
  routine's result to the last bit. The calling thread checks for a user
  interrupt about every 100 ms.
}
\value{
  An object of class \code{"dist"} with \code{Size} the number of items,
  \code{Labels} the names of the list (if any) and \code{method} the
  distance.
}
\seealso{\code{\link{vpAlg}}, \code{\link{msuDist}}, \code{\link{stdist}},
  \code{\link[stats]{hclust}}}
\examples{
set.seed(5)
trains <- replicate(6, sort(runif(20, 0, 10)), simplify = FALSE)
d <- distMatrix(trains, "vp", shiftCost = 0.5, nThreads = 2)
d
hc <- stats::hclust(d)

pats <- replicate(4, matrix(runif(30), ncol = 2), simplify = FALSE)
distMatrix(pats, "stdist", insertCost = 0.2, deleteCost = 0.2, nThreads = 1)
}
\keyword{cluster}
