\name{vanRossumDist}
\alias{vanRossumDist}
\title{Van Rossum Distance Between Two Spike Trains}
\description{
  The L2 distance between the two trains filtered by a causal exponential
  kernel \eqn{e^{-t/\tau}}{exp(-t / tau)}, scaled by \eqn{1/\tau}{1 / tau}:
  \eqn{D^2 = (K(x, x) + K(y, y) - 2 K(x, y)) / 2} with \eqn{K(x, y) =
  \sum_{i,j} e^{-|x_i - y_j| / \tau}}{K(x, y) = sum over i, j of
  exp(-|x_i - y_j| / tau)}, computed by a running sum in time linear in
  the number of spikes. With units, the multi-unit distance: the units
  are unit vectors at cosine \code{unitMixing} from each other. With
  \code{timeStop}, the trains are compared on an observation window
  ending at \eqn{T}{T}, the earlier of their two ends.
}
\usage{
vanRossumDist(x, y, timeConstant = 1, unitsX = NULL, unitsY = NULL, unitMixing = 0,
              timeStop = Inf)
}
\arguments{
  \item{x, y}{the two trains: numeric vectors of finite times (any
    order), or, for the multi-unit distance, vectors with their units in
    \code{unitsX} and \code{unitsY}, data frames with a \code{time} and a
    \code{unit} column, or lists of trains, one per unit (as in
    \code{\link{multiunitDist}}).}
  \item{timeConstant}{the time constant \eqn{\tau}{tau}, not negative:
    \code{0} counts the times without a coincident partner (\eqn{D^2} is
    half their number), \code{Inf} compares the spike counts
    (\eqn{D^2 = (n_1 - n_2)^2 / 2}{D^2 = (n1 - n2)^2 / 2}).}
  \item{unitsX, unitsY}{the unit of every time of a train given as a
    vector.}
  \item{unitMixing}{with units: the cosine between units, from \code{0}
    (each unit on its own, the labelled-line distance) to \code{1} (the
    units pooled into one population train).}
  \item{timeStop}{the end of the observation window: one number for both
    trains, or two, that of \code{x} then that of \code{y}; not
    \code{NA}. The pair is compared on \eqn{(-\infty, T]}{(-inf, T]}, \eqn{T}
    the earlier end: times at \eqn{T} or after are ignored, and
    \eqn{D^2 = D^2_{t < T} - E^2/2}{D^2 = D^2(times before T) - E^2 / 2}
    with \eqn{E = \sum_i s_i e^{-(T - t_i)/\tau}}{E = sum over those
    times of s_i exp(-(T - t_i) / tau)} (\eqn{s_i = 1}{s_i = 1} for the
    times of \code{x}, \eqn{-1}{-1} for those of \code{y}): the filtered
    difference beyond \eqn{T}{T} is not counted. \code{Inf} (the default)
    is the whole line; with \code{timeConstant = Inf} a finite end gives
    0. With units, every unit and the pooled trains take the same end.}
}
\details{
  \eqn{D^2} is clamped at 0 before the square root, so the distance is
  never \code{NaN}; it is exactly 0 for a train against itself. Rounding
  in the running sum leaves the distance without a correct digit below
  about \eqn{\sqrt{(n_1 + n_2) \epsilon}}{sqrt((n1 + n2) * eps)}
  (\eqn{\epsilon = 2^{-53}}{eps = 2^-53}; about \eqn{1.5 \times
  10^{-7}}{1.5e-7} for trains of 100 times), for trains that are close.
  \code{\link{distMatrix}(trains, "vanrossum", timeConstant = )} gives
  the single-unit matrix; its \code{timeStop} is one number or one per
  train (those of \code{x}, then those of \code{y} for a cross matrix).
}
\value{The distance, a number.}
\seealso{\code{\link{distMatrix}}, \code{\link{multiunitDist}}, \code{\link{vpAlg}}}
\examples{
x <- c(0.1, 0.2, 0.7)
y <- c(0.2, 0.75, 0.9)
vanRossumDist(x, y, timeConstant = 0.1)
vanRossumDist(x, y, timeConstant = 0)     # sqrt(4 / 2): two times of each unmatched
# Two units: apart (0), pooled (1) and in between.
sapply(c(0, 0.5, 1), function(m)
  vanRossumDist(x, y, 0.1, unitsX = c(1, 2, 1), unitsY = c(2, 2, 1), unitMixing = m))
# Observed up to 0.5 (x) and 0.8 (y): compared up to 0.5, later times ignored.
vanRossumDist(x, y, timeConstant = 0.1, timeStop = c(0.5, 0.8))
}
\keyword{ts}
