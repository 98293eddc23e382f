\name{pointproto-package}
\alias{pointproto-package}
\alias{pointproto}
\docType{package}
\title{Distances and Prototypes of Point Patterns and Spike Trains}
\description{
  Distances between spike trains and between multi-dimensional point
  patterns that return the matching they found, prototype builders for
  labelled collections, and the distances of every pair of a collection.
  Results are defined to the last bit. Use these functions; each checks
  its whole input before any compiled code runs:
  \describe{
    \item{Spike trains}{\code{\link{vpAlg}} (edit distance with its
      alignment, also at many shift costs at once), \code{\link{msuDist}}
      (nearest-neighbour matching distance), \code{\link{vpProfile}} (the
      edit distance as a function of the shift cost),
      \code{\link{multiunitDist}} (spikes that carry their unit),
      \code{\link{vanRossumDist}} (the van Rossum distance).}
    \item{Point patterns}{\code{\link{stdist}} (greedy matching with path
      search and exchange improvement), \code{\link{optimalDist}} (the
      least-cost matching, exact).}
    \item{Prototypes}{\code{\link{vpProto}} and \code{\link{msuProto}}
      (spike trains), \code{\link{kernProto}} (growth over a grid of
      candidates) and \code{\link{margPT}} (marginal lattice search) for
      point patterns.}
    \item{Matrices}{\code{\link{distMatrix}}: every pair of a collection
      (a \code{"dist"} object) or of two collections, for every metric,
      on every core.}
    \item{spatstat}{\code{\link{pppDist}} (spatstat's \code{pppdist}
      distances by the optimal matching), \code{\link{as.pppmatching}}.}
    \item{Results}{\code{print()} and \code{plot()} methods, see
      \code{\link{pointproto-results}}.}
  }
}
\details{
  Every function goes through the library's checked layer, which holds
  one table of settings (every default and allowed range; the R arguments
  carry its names and defaults) and one set of rules. Distances are the
  direct sum of the matching returned (pair costs plus the costs of the
  unmatched points): never negative, exactly 0 for a pattern against
  itself, without cancellation at large costs; the nearest-neighbour
  distance is never capped; prototype objectives are the direct sum of the
  weighted distances. Every function stops with a message naming the
  argument and the first bad element: a value that is not numeric, \code{NA}, \code{NaN} or
  infinite, a negative cost or weight, a negative \code{tolerance} or
  \code{searchDepth}, a count beyond 32 bits, a label outside 1 \dots
  \code{nPatterns}, patterns with different numbers of coordinates, an
  empty collection, costs, times or coordinates so large that the sums of
  a distance or an objective would overflow a double. Size settings
  (\code{maxProto}, \code{maxPatternSize}) are bounded by what the input
  can use before anything is allocated. Spike trains are sorted ascending
  before use; trains and patterns may be empty. Matchings are 1-based,
  with \code{NA} for an unmatched point. Labels may be numbers, character
  strings or factors. Working memory that cannot be had is an error, and
  Ctrl-C during a matrix or a prototype stops it with R's interrupt
  condition.
}
\section{The raw routines}{
  The library's 21 routines are also registered for \code{.C} under
  their own names (for example \code{.C("vpAlg", \dots, PACKAGE =
  "pointproto")}), and give the routines' own bits. \code{.C} checks the
  types of the arguments, but trusts every length: a vector shorter than
  the library's header states, or a count larger than a vector, makes the
  routine read or write outside R's memory and can crash R or corrupt its
  data silently (for example \code{.C("vpAlg", c(0, 10), 10.25, 2000000L,
  \dots)} is a segmentation fault). Nothing is checked: no \code{NA},
  order, range or size. Use them only with vectors sized exactly as the
  header states; the functions above do that for you.
  \code{ppdist093004} and \code{findMin}, which take some arguments by
  value, are registered as adapters that take every argument by
  reference: \code{ppdist093004(n1, n2, train1, train2, shiftCost,
  unmatchedCost, dist)} and \code{findMin(valueA, valueB, valueC,
  minValue, minPos)}.
}
\examples{
vpAlg(c(0, 10), 10.25)$dist
stdist(cbind(c(0, 1), c(0, 1)), cbind(0.1, 0.2), insertCost = 0.5, deleteCost = 0.5)
}
\keyword{package}
