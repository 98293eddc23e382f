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
\method{plot}{pointproto_train_proto}(x, main = x$method, ...)
\method{plot}{pointproto_pattern_proto}(x, main = x$method, ...)
}
\arguments{
  \item{x}{a result of \code{\link{stdist}}, \code{\link{vpAlg}},
    \code{\link{msuDist}}, \code{\link{vpProto}}, \code{\link{msuProto}},
    \code{\link{kernProto}} or \code{\link{margPT}}.}
  \item{main}{the plot's title.}
  \item{\dots}{further arguments, passed on to \code{plot()} by the plot
    methods.}
}
\value{\code{x}, invisibly, for \code{print()}; \code{NULL}, invisibly,
  for \code{plot()}.}
\examples{
r <- stdist(cbind(c(0, 1, 2), c(0, 1, 0)), cbind(c(0.1, 1.2), c(0.1, 0.8)))
print(r)
plot(r)
}
\keyword{hplot}
