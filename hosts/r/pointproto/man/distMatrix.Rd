\name{distMatrix}
\alias{distMatrix}
\title{Distances Between Every Pair of a Collection, or of Two Collections}
\description{
  The distance between every pair of a collection of spike trains or point
  patterns, as an R \code{"dist"} object; or, given a second collection,
  the matrix of distances from every item of the first to every item of
  the second. The pairs are computed in compiled code on every core.
}
\usage{
distMatrix(x, y = NULL, method = "vp", ...,
           threads = getOption("pointproto.threads", 0L),
           errors = c("raise", "nan"))
}
\arguments{
  \item{x}{for \code{"vp"} and \code{"msu"}: a collection of spike trains
    as for \code{\link{vpProto}}; for \code{"stdist"} and
    \code{"optimal"}: a collection of point patterns as for
    \code{\link{kernProto}} (a list, a \code{solist}, a \code{hyperframe}
    with one column of patterns, a data frame with a \code{label} column,
    or points with labels). It must hold at least one item; items may be
    empty. For \code{"multiunit"} (and \code{"vanrossum"} with units): a
    list of trains whose times carry units, each a data frame with
    \code{time} and \code{unit} columns or a list of trains per unit, as
    for \code{\link{multiunitDist}}.}
  \item{y}{\code{NULL} (the default) for the distances within \code{x};
    or a second collection of the same kind. For compatibility, a
    character string in this place is taken as \code{method}, so
    \code{distMatrix(x, "vp")} is the matrix of \code{x}.}
  \item{method}{the distance, one of the library's registry of metrics
    that have matrices: \code{"vp"} is \code{\link{vpAlg}}'s,
    \code{"msu"} is \code{\link{msuDist}}'s, \code{"stdist"} is
    \code{\link{stdist}}'s, \code{"optimal"} is
    \code{\link{optimalDist}}'s, \code{"vanrossum"} the van Rossum
    distance of spike trains (\code{\link{vanRossumDist}}: settings
    \code{timeConstant}, \code{timeStop}, one end of the observation
    window for every train or one per train, those of \code{x} then
    those of \code{y}, and \code{unitMixing} for trains with units),
    \code{"multiunit"} \code{\link{multiunitDist}}'s (for
    \code{"optimal"}, the factor marks of multitype \code{ppp} patterns
    are categories, as in \code{optimalDist}, with \code{labelCost}); a metric added
    to the registry is accepted here by its name. \code{"spa"} and
    \code{"ace"} are spatstat's distances of \code{\link{pppDist}}
    (settings \code{cutoff} and \code{q}), between planar patterns.}
  \item{\dots}{the settings of that distance, by name, with the same
    defaults: \code{shiftCost}, \code{insertCost}, \code{deleteCost} for
    \code{"vp"}; \code{unmatchedCost}, \code{shiftCost} for \code{"msu"};
    \code{dimWeights}, \code{insertCost}, \code{deleteCost},
    \code{tolerance}, \code{searchDepth}, \code{dimKinds}, \code{power},
    \code{greedyOnly} for \code{"stdist"}; \code{dimWeights},
    \code{insertCost}, \code{deleteCost}, \code{dimKinds}, \code{power}
    for \code{"optimal"}. \code{shiftCosts} (\code{"vp"}): several shift
    costs at once, giving a list of matrices, one per value, named by
    the costs (\code{Inf} included: the limit as the cost grows).}
  \item{threads}{the number of threads computing the pairs; 0 (the
    default unless the option \code{pointproto.threads} is set) uses every
    core. The result does not depend on it. \code{nThreads} is accepted
    under its former name.}
  \item{errors}{what an item with a non-finite value (\code{NA},
    \code{NaN}, \code{Inf}) does: \code{"raise"} (the default) stops
    with an error; \code{"nan"} leaves such items out of the computation
    and fills their rows and columns with \code{NA_real_}, R's missing
    value (for \code{as.matrix()} of a \code{"dist"} result, the diagonal
    entry of such an item is 0, as for every item). Every other entry is
    the same bits as \code{distMatrix} on the finite items alone. Every
    form of collection is taken (lists, \code{solist}s, \code{hyperframe}s,
    data frames with a \code{label} column, trains with units, multitype
    patterns), and in a cross matrix the items of \code{x} give
    \code{NA} rows and those of \code{y} \code{NA} columns.}
}
\details{
  For \eqn{i < j} the entry of the pair is the distance from item
  \eqn{i} (the routine's first argument) to item \eqn{j} (its second);
  in a cross matrix, entry \eqn{[i, j]} is the distance from item
  \eqn{i} of \code{x} to item \eqn{j} of \code{y}. The distances need not
  be symmetric (\code{insertCost} and \code{deleteCost} may differ, and
  \code{stdist}'s matching is built greedily), so \code{as.matrix()} of a
  \code{"dist"} result mirrors the entries computed for \eqn{i < j}.
  Trains are sorted ascending first.

  The work is cut into tiles of about equal cost (the cost of a pair
  grows with the product of the sizes of its two items), shared out among
  the threads. Every entry is the distance the single function gives on
  that pair (\code{vpAlg}, \code{msuDist}, \code{stdist},
  \code{optimalDist}): the direct sum of its matching, the same bits
  whatever the number of threads. The calling thread checks about every
  100 ms whether the user pressed Ctrl-C: the run then stops within about
  100 ms (plus the pair under way) and R's interrupt condition is
  signalled, which \code{tryCatch(interrupt = )} catches.

  \code{"spa"} and \code{"ace"} come from the optimal matrix with both
  unmatched costs \eqn{c^q/2}{c^q/2} and power \eqn{q}: an entry is
  \eqn{((D + c^q |n_1 - n_2| / 2) / \max(n_1, n_2))^{1/q}}{((D + c^q |n1 - n2| / 2) / max(n1, n2))^(1/q)},
  equal to \code{pppDist} up to rounding (its own form of the mean,
  bit for bit spatstat's, is kept for single pairs); \code{q = Inf} is
  computed pair by pair.

  Memory: the result, and the working memory of one pair per thread. When
  that working memory cannot be had, the function stops with an error.
}
\value{
  Without \code{y}: an object of class \code{"dist"} with \code{Size} the
  number of items, \code{Labels} the names of the collection (of a named
  list, or the character or factor labels) if any, and \code{method} the
  distance. With \code{y}: a numeric matrix of \code{length(x)} rows and
  \code{length(y)} columns, with the names of the two collections as
  dimnames. With \code{shiftCosts}: a list of those, one per value.
}
\seealso{\code{\link{vpAlg}}, \code{\link{msuDist}}, \code{\link{stdist}},
  \code{\link{optimalDist}}, \code{\link[stats]{hclust}}}
\examples{
set.seed(5)
trains <- replicate(6, sort(runif(20, 0, 10)), simplify = FALSE)
d <- distMatrix(trains, "vp", shiftCost = 0.5, threads = 2)
d
hc <- stats::hclust(d)

# From three trains to two others.
distMatrix(trains[1:3], trains[4:5], "vp", shiftCost = 0.5, threads = 1)

pats <- replicate(4, matrix(runif(30), ncol = 2), simplify = FALSE)
distMatrix(pats, method = "stdist", insertCost = 0.2, deleteCost = 0.2, threads = 1)
distMatrix(pats, method = "optimal", insertCost = 0.2, deleteCost = 0.2, threads = 1)

# One matrix per shift cost, and the van Rossum distance.
sweep <- distMatrix(trains, "vp", shiftCosts = c(0.5, 2, Inf), threads = 1)
names(sweep)
distMatrix(trains, "vanrossum", timeConstant = 0.1, threads = 1)

# Trains of two units each.
cells <- lapply(1:4, function(p) data.frame(time = sort(runif(10, 0, 10)),
                                            unit = sample(c("u1", "u2"), 10, replace = TRUE)))
distMatrix(cells, "multiunit", shiftCost = 0.5, labelCost = 0.3, threads = 1)

# A train with a missing time: NA in its row and column.
gaps <- list(c(1, 2.5), c(0.3, NA), c(2, 3, 4))
distMatrix(gaps, "vp", errors = "nan", threads = 1)
}
\keyword{cluster}
