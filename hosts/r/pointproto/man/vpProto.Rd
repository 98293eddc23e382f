\name{vpProto}
\alias{vpProto}
\alias{msuProto}
\title{Greedy Prototype of a Collection of Spike Trains}
\description{
  Grows a prototype spike train for a collection of trains, one time per
  step: each step adds the candidate time that gives the smallest weighted
  sum of distances from the prototype to every train, until no candidate
  lowers that sum by more than \code{tolerance} or the prototype holds
  \code{maxProto} times. \code{vpProto} measures distances with
  \code{\link{vpAlg}}, \code{msuProto} with \code{\link{msuDist}}.
}
\usage{
vpProto(x, labels = NULL, nPatterns = NULL, patternWeights = NULL,
        maxProto = NULL, shiftCost = 1, insertCost = 1, deleteCost = 1,
        tolerance = 0, candGap = 0)
msuProto(x, labels = NULL, nPatterns = NULL, patternWeights = NULL,
         maxProto = NULL, shiftCost = 1, insertCost = 1, deleteCost = 1,
         tolerance = 0, candGap = 0)
}
\arguments{
  \item{x}{the collection: a list of spike trains (numeric vectors of
    finite times, possibly empty); or a data frame with a column
    \code{label} and one column of times; or a numeric vector of times
    with \code{labels}. It must hold at least one train.}
  \item{labels}{with a vector \code{x}: the train of every time, as a
    number (1 \dots \code{nPatterns}), a character string (each distinct
    string a train, in order of first appearance) or a factor (its levels
    are the trains, in their order). \code{NA} is refused.}
  \item{nPatterns}{with \code{labels}: the number of trains (default: the
    largest label, or the number of levels of a factor).}
  \item{patternWeights}{weight of each train (finite, not negative;
    default 1 each).}
  \item{maxProto}{the most times the prototype may get (default: the
    size of the largest train). Each step adds a time of the collection,
    so a larger value than the number of times in the collection is taken
    as that number: the prototype's storage is bounded by the input, never
    by this setting alone.}
  \item{shiftCost}{cost per unit of time difference of a matched pair.}
  \item{insertCost}{cost of a time of a train left unmatched;
    \code{msuProto} prices every unmatched time with it.}
  \item{deleteCost}{cost of a prototype time left unmatched;
    \code{msuProto} uses it only for empty trains and for the start value
    of a step.}
  \item{tolerance}{the least improvement (not negative) that counts.}
  \item{candGap}{a time within this distance (not negative) of an earlier
    candidate is not a candidate.}
}
\details{
  Every train is sorted ascending first. The candidates are the times of
  the collection, taken train by train in ascending order, without those
  within \code{candGap} of an earlier candidate; a candidate can enter the
  prototype more than once. All costs must be finite and not negative.
}
\value{
  A list of class \code{"pointproto_train_proto"}:
  \item{proto}{the prototype's times in the order they were added.}
  \item{objective}{the weighted sum of distances of the prototype to the
    trains.}
  \item{trains}{the collection's trains, sorted.}
  \item{names}{the names of the trains (of a named list, or the character
    or factor labels), or \code{NULL}.}
  \item{patternWeights, maxProto, settings}{the checked settings.}
  \item{method}{\code{"vpProto"} or \code{"msuProto"}.}
  \code{plot()} draws the trains as a raster with the prototype as its
  own row, at the top.
}
\seealso{\code{\link{vpAlg}}, \code{\link{msuDist}}, \code{\link{kernProto}}}
\examples{
# One train at 1 and 2: the prototype is that train, objective 0.
vpProto(list(c(1, 2)), candGap = 0.1, maxProto = 5)

# Five noisy copies of a train.
set.seed(2)
base <- c(1, 3, 4.5, 7, 9)
trains <- replicate(5, sort(base + rnorm(5, sd = 0.1)), simplify = FALSE)
p <- vpProto(trains, shiftCost = 2, candGap = 0.05)
p
plot(p)
msuProto(trains, shiftCost = 2, candGap = 0.05)$proto

# The same collection as times with labels.
d <- data.frame(time = unlist(trains), label = rep(1:5, each = 5))
vpProto(d, shiftCost = 2, candGap = 0.05)$objective
}
\keyword{ts}
