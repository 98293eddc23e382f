\name{multiunitDist}
\alias{multiunitDist}
\alias{print.pointproto_multiunit}
\alias{plot.pointproto_multiunit}
\title{Multi-Unit Edit Distance Between Two Spike Trains, With a Matching}
\description{
  The edit distance between two spike trains whose spikes carry the unit
  (neuron) that fired them: a matched pair of times costs
  \code{shiftCost} per unit of time difference, plus \code{labelCost}
  when the two spikes come from different units; a time of \code{x} left
  unmatched costs \code{deleteCost} and one of \code{y} costs
  \code{insertCost}. The distance is the exact least-cost matching, in
  polynomial time whatever the number of units.
}
\usage{
multiunitDist(x, y, unitsX = NULL, unitsY = NULL, shiftCost = 1, labelCost = 1,
              insertCost = 1, deleteCost = 1)

\method{print}{pointproto_multiunit}(x, ...)

\method{plot}{pointproto_multiunit}(x, main = "multiunitDist", ...)
}
\arguments{
  \item{x, y}{the two trains, each one of: a numeric vector of finite
    times with its units in \code{unitsX} (\code{unitsY}); a data frame
    with a \code{time} and a \code{unit} column; a list of trains, one
    per unit (the units are the names of the list, or else the positions,
    so that the first train of \code{x} and of \code{y} are the same
    unit). For the methods, \code{x} is the result.}
  \item{unitsX, unitsY}{the unit of every time of a train given as a
    vector: numbers, characters or a factor (compared by their values as
    text; \code{NA} refused).}
  \item{shiftCost}{cost per unit of time difference of a matched pair.}
  \item{labelCost}{cost a matched pair of different units adds: \code{0}
    pools the units (the edit distance of the merged trains), \code{Inf}
    never matches different units (the sum of the edit distances unit by
    unit).}
  \item{insertCost}{cost of a time of \code{y} left unmatched.}
  \item{deleteCost}{cost of a time of \code{x} left unmatched.}
  \item{main, ...}{passed to the plot of \code{\link{vpAlg}}.}
}
\value{
  A list of class \code{c("pointproto_multiunit",
  "pointproto_trains_match")}:
  \item{dist}{the distance: the direct sum of the matching's costs.}
  \item{match1}{for every time of \code{x} (in the order given; a list
    per unit is read unit after unit) the position in \code{y} of its
    partner, or \code{NA}.}
  \item{match2}{the same for every time of \code{y}.}
  \item{x, y}{the times.}
  \item{unitsX, unitsY}{the units of the times, as characters.}
  \item{settings}{the checked costs.}
}
\seealso{\code{\link{vpAlg}}, \code{\link{vanRossumDist}},
  \code{\link{optimalDist}} (multitype point patterns)}
\examples{
x <- c(0.1, 0.5, 0.9, 1.4)
y <- c(0.2, 0.55, 1.5)
r <- multiunitDist(x, y, unitsX = c("a", "b", "a", "b"), unitsY = c("b", "b", "a"),
                   shiftCost = 2, labelCost = 0.5)
r
# The same trains as data frames and as lists of trains per unit.
multiunitDist(data.frame(time = x, unit = c("a", "b", "a", "b")),
              data.frame(time = y, unit = c("b", "b", "a")), shiftCost = 2, labelCost = 0.5)$dist
multiunitDist(list(a = c(0.1, 0.9), b = c(0.5, 1.4)), list(a = 1.5, b = c(0.2, 0.55)),
              shiftCost = 2, labelCost = 0.5)$dist
# The two limits.
multiunitDist(x, y, c(1, 2, 1, 2), c(2, 2, 1), shiftCost = 2, labelCost = 0)$dist
vpAlg(x, y, shiftCost = 2)$dist
}
\keyword{ts}
