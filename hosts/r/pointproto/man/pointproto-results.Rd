\name{pointproto-results}
\alias{pointproto-results}
\alias{print.pointproto_stdist}
\alias{print.pointproto_trains_match}
\alias{print.pointproto_msudist}
\alias{print.pointproto_train_proto}
\alias{print.pointproto_pattern_proto}
\alias{plot.pointproto_stdist}
\alias{plot.pointproto_trains_match}
\alias{plot.pointproto_train_proto}
\alias{plot.pointproto_pattern_proto}
\title{Printing and Plotting the Results of pointproto}
\description{
  \code{print()} shows a short summary of a result; \code{plot()} draws
  it with base graphics: two patterns with their matched pairs, two
  trains with theirs, a collection of trains as a raster with the
  prototype as its own row, or a collection of patterns with the
  prototype's points drawn over it.
}
\usage{
\method{print}{pointproto_stdist}(x, ...)
\method{print}{pointproto_trains_match}(x, ...)
\method{print}{pointproto_msudist}(x, ...)
\method{print}{pointproto_train_proto}(x, ...)
\method{print}{pointproto_pattern_proto}(x, ...)
\method{plot}{pointproto_stdist}(x, main = x$method, ...)
\method{plot}{pointproto_trains_match}(x, main = "vpAlg", ...)
\method{plot}{pointproto_train_proto}(x, main = x$method, labels = TRUE, ...)
\method{plot}{pointproto_pattern_proto}(x, main = x$method, labels = TRUE, ...)
}
\arguments{
  \item{x}{a result of \code{\link{stdist}}, \code{\link{vpAlg}},
    \code{\link{msuDist}}, \code{\link{vpProto}}, \code{\link{msuProto}},
    \code{\link{kernProto}} or \code{\link{margPT}}.}
  \item{main}{the plot's title.}
  \item{labels}{the row labels of a raster: \code{TRUE} (the names of the
    trains or patterns, or their numbers), \code{FALSE} (none) or a
    character vector, one label per row (the prototype's row first). With
    many rows only every k-th label is drawn, so that they do not
    overlap.}
  \item{\dots}{further arguments, passed on to \code{plot()} by the plot
    methods.}
}
\details{
  The plots make room for what they write: the left margin grows with the
  longest row label of a raster, and the legend, which says which colour
  and symbol is which pattern, stands in the right margin, outside the
  data. Patterns get up to eight colours, combined with symbols beyond
  eight patterns, so that no two look the same; a legend names as many
  patterns as fit and counts the others. Spatial patterns are drawn with
  equal aspect.
}
\value{\code{x}, invisibly, for \code{print()}. For \code{plot()},
  invisibly: for a raster the rows labelled (\code{at}, counted from the
  top) and their labels (\code{text}); for a pattern plot the legend's
  box (as \code{legend()} gives it); \code{NULL} for two trains.}
\examples{
r <- stdist(cbind(c(0, 1, 2), c(0, 1, 0)), cbind(c(0.1, 1.2), c(0.1, 0.8)))
print(r)
plot(r)

# A raster of 50 trains: labels thinned, or none.
set.seed(3)
trains <- replicate(50, sort(runif(8, 0, 10)), simplify = FALSE)
p <- vpProto(trains[1:5], shiftCost = 0.5)
plot(p)
plot(vpProto(trains, shiftCost = 0.5, maxProto = 3), labels = FALSE)
}
\keyword{hplot}
