# Collections as users hold them: empty patterns and trains, character and
# factor labels, cross matrices and the optimal matrix (entry by entry the
# single distance), size settings bounded by the input.
library(pointproto)
set.seed(11)

# Empty patterns in every form give the distance of unmatched points.
pat <- cbind(c(0, 1, 2, 4), c(0, 1, 0, 2))
empties <- list(matrix(0, 0, 2), data.frame(x = numeric(0), y = numeric(0)), numeric(0))
for (e in empties) {
  expect_identical(stdist(e, pat, insertCost = 2)$dist, 8, info = class(e)[1])
  expect_identical(optimalDist(pat, e, deleteCost = 0.5)$dist, 2, info = class(e)[1])
  expect_identical(stdist(e, pat)$match2, rep(NA_integer_, 4), info = class(e)[1])
}
if (requireNamespace("spatstat.geom", quietly = TRUE) &&
    requireNamespace("spatstat.data", quietly = TRUE)) {
  cells <- spatstat.data::cells
  expect_identical(stdist(cells[integer(0)], cells)$dist, as.double(spatstat.geom::npoints(cells)))
  expect_identical(stdist(cells, cells[integer(0)], deleteCost = 0.5)$dist, 21)
}
# An empty pattern in a collection takes the collection's coordinates.
d <- distMatrix(list(pat, numeric(0), pat + 0.1), "stdist")
expect_identical(as.vector(d)[1:2], c(stdist(pat, matrix(0, 0, 2))$dist, stdist(pat, pat + 0.1)$dist))

# Character labels are patterns in order of first appearance; a factor's
# levels are the patterns in their order; both name the patterns.
times <- c(1, 2, 3, 1.1, 2.2, 0.9)
labs <- c("b", "a", "b", "a", "c", "c")
byChar <- vpProto(times, labels = labs, shiftCost = 2)
byNum <- vpProto(times, labels = match(labs, c("b", "a", "c")), shiftCost = 2)
expect_identical(byChar$proto, byNum$proto)
expect_identical(byChar$objective, byNum$objective)
expect_identical(byChar$names, c("b", "a", "c"))
byFactor <- msuProto(data.frame(t = times, label = factor(labs, levels = c("c", "b", "a"))))
expect_identical(byFactor$names, c("c", "b", "a"))
expect_identical(byFactor$objective,
                 msuProto(times, labels = match(labs, c("c", "b", "a")))$objective)
pts <- rbind(pat, pat + 0.2)
k1 <- kernProto(pts, labels = rep(c("u", "v"), each = 4), dimTolerance = 0.3)
k2 <- kernProto(list(pat, pat + 0.2), dimTolerance = 0.3)
expect_identical(k1$proto, k2$proto)
expect_identical(margPT(pts, labels = rep(c(TRUE, FALSE), each = 4))$objective,
                 margPT(list(pat, pat + 0.2))$objective)

# Matrices against the single distances: pairs of the square matrix, and
# every entry of a cross matrix (x first, y second), on trains and patterns
# with ties and empty items.
trains <- c(replicate(5, round(sort(runif(sample(0:6, 1), 0, 5)), 1), simplify = FALSE), list(numeric(0)))
names(trains) <- letters[seq_along(trains)]
others <- replicate(3, round(sort(runif(4, 0, 5)), 1), simplify = FALSE)
patterns <- replicate(4, matrix(round(runif(8), 1), ncol = 2), simplify = FALSE)
patterns[[5]] <- matrix(0, 0, 2)
single <- list(
  vp = function(a, b) vpAlg(a, b, shiftCost = 2, insertCost = 0.7, deleteCost = 1.3)$dist,
  msu = function(a, b) msuDist(a, b, unmatchedCost = 0.8, shiftCost = 2)$dist,
  stdist = function(a, b) stdist(a, b, insertCost = 0.3, deleteCost = 0.4, searchDepth = 1L)$dist,
  optimal = function(a, b) optimalDist(a, b, insertCost = 0.3, deleteCost = 0.4, power = 2)$dist)
settings <- list(vp = list(shiftCost = 2, insertCost = 0.7, deleteCost = 1.3),
                 msu = list(unmatchedCost = 0.8, shiftCost = 2),
                 stdist = list(insertCost = 0.3, deleteCost = 0.4, searchDepth = 1L),
                 optimal = list(insertCost = 0.3, deleteCost = 0.4, power = 2))
for (m in names(single)) {
  items <- if (m %in% c("vp", "msu")) trains else patterns
  ys <- if (m %in% c("vp", "msu")) others else patterns[2:3]
  d <- do.call(distMatrix, c(list(items, method = m, threads = 2), settings[[m]]))
  full <- as.matrix(d)
  n <- length(items)
  for (i in seq_len(n - 1)) for (j in (i + 1):n)
    expect_identical(full[j, i], single[[m]](items[[i]], items[[j]]), info = sprintf("%s (%d, %d)", m, i, j))
  cross <- do.call(distMatrix, c(list(items, ys, method = m), settings[[m]]))
  expect_identical(dim(cross), c(n, length(ys)), info = m)
  oracle <- outer(seq_len(n), seq_along(ys), Vectorize(function(i, j) single[[m]](items[[i]], ys[[j]])))
  expect_identical(matrix(as.vector(cross), n), oracle, info = m)
}
expect_identical(attr(distMatrix(trains, "vp"), "Labels"), names(trains))
expect_identical(dimnames(distMatrix(trains, others, "vp")), list(names(trains), NULL))
# One spelling of the threads (nThreads still accepted), the result the same.
expect_identical(as.vector(distMatrix(trains, "vp", threads = 1)),
                 as.vector(distMatrix(trains, "vp", nThreads = 3)))

# Size settings beyond what the input can use give the prototype of the
# largest setting the input can use.
tr <- list(c(0.1, 0.5, 0.9), c(0.3, 0.55), c(0.12, 0.5, 0.88, 0.95))
for (f in list(vpProto, msuProto)) {
  a <- f(tr, maxProto = .Machine$integer.max, deleteCost = 0.1)
  b <- f(tr, maxProto = 9L, deleteCost = 0.1)
  expect_identical(a$proto, b$proto)
  expect_identical(a$objective, b$objective)
}
ps <- list(cbind(c(1, 5), 0), cbind(c(1.2, 5.1), 0.1))
a <- margPT(ps, maxPatternSize = .Machine$integer.max, deleteCost = 0)
b <- margPT(ps, maxPatternSize = 4L, deleteCost = 0)
expect_identical(a$proto, b$proto)
expect_identical(a$objective, b$objective)
