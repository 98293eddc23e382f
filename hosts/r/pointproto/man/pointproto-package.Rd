\name{pointproto-package}
\alias{pointproto-package}
\alias{pointproto}
\docType{package}
\title{Distances and Prototypes of Point Patterns and Spike Trains}
\description{
  Distances between spike trains (\code{\link{vpAlg}}, \code{\link{msuDist}})
  and multi-dimensional point patterns (\code{\link{stdist}}) that return
  the matching they found, prototype builders for labelled collections
  (\code{\link{vpProto}}, \code{\link{msuProto}}, \code{\link{kernProto}},
  \code{\link{margPT}}), and the distances of every pair of a collection
  (\code{\link{distMatrix}}). Results are defined to the last bit.
}
\details{
  Every function checks its input before the compiled routine is called
  and stops with a message naming the argument and the first bad element
  (a value that is not numeric, \code{NA}, \code{NaN} or infinite, a
  negative cost or weight, a count beyond 32 bits, a label outside 1
  \dots \code{nPatterns}, patterns with different numbers of coordinates,
  an empty collection, costs so large that the sums of a distance or an
  objective would overflow a double). Spike trains are sorted ascending
  before use. A result that comes back as \code{NaN} (the routine could
  not get its working memory) is raised as an error too.
  Matchings are 1-based, with \code{NA} for an unmatched point.

  The package's compiled routines are registered for \code{.C} under the
  library's 21 names (for example \code{.C("vpAlg", \dots, PACKAGE =
  "pointproto")}), with the types of their arguments checked. Such a raw
  call must size every vector as the library's header states; the
  functions above do that for you. \code{ppdist093004} and
  \code{findMin}, which take some arguments by value, are registered as
  adapters that take every argument by reference:
  \code{ppdist093004(n1, n2, train1, train2, shiftCost, unmatchedCost,
  dist)} and \code{findMin(valueA, valueB, valueC, minValue, minPos)}.
}
\keyword{package}
