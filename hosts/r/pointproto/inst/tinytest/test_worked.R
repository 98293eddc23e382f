# Worked cases whose numbers the library's own tests establish.
library(pointproto)

# stdist: first pattern at 0 and 4, second at 3 and 8 (cost table
# ((3, 8), (1, 4))), one Euclidean coordinate.
cases <- list(
  list(cost = 5, depth = 0L, greedy = 1L, dist = 9, m1 = c(2L, 1L), m2 = c(2L, 1L)),
  list(cost = 5, depth = 0L, greedy = 0L, dist = 7, m1 = c(1L, 2L), m2 = c(1L, 2L)),
  list(cost = 5, depth = 1L, greedy = 1L, dist = 7, m1 = c(1L, 2L), m2 = c(1L, 2L)),
  list(cost = 3.5, depth = 0L, greedy = 1L, dist = 8, m1 = c(NA, 1L), m2 = c(2L, NA)),
  list(cost = 3.5, depth = 1L, greedy = 1L, dist = 7, m1 = c(1L, 2L), m2 = c(1L, 2L)))
for (k in cases) {
  r <- stdist(c(0, 4), c(3, 8), insertCost = k$cost, deleteCost = k$cost,
              searchDepth = k$depth, greedyOnly = k$greedy)
  info <- sprintf("stdist cost %g depth %d greedy %d", k$cost, k$depth, k$greedy)
  expect_identical(r$dist, k$dist, info = info)
  expect_identical(r$match1, k$m1, info = info)
  expect_identical(r$match2, k$m2, info = info)
}
expect_inherits(stdist(c(0, 4), c(3, 8)), "pointproto_stdist")
# Empty patterns: the unmatched distance.
expect_identical(stdist(matrix(0, 0, 2), cbind(1:3, 1:3), insertCost = 2)$dist, 6)
expect_identical(stdist(matrix(0, 0, 2), cbind(1:3, 1:3))$match2, rep(NA_integer_, 3))
# A pair whose cost equals insertCost + deleteCost is never made.
expect_identical(stdist(0, 2)$match1, NA_integer_)

# vpAlg
vp <- list(
  list(x = 1, y = 1.5, ins = 1, del = 1, dist = 0.5, m1 = 1L, m2 = 1L),
  list(x = 0, y = 2, ins = 1, del = 1, dist = 2, m1 = NA_integer_, m2 = NA_integer_),
  list(x = c(0, 10), y = 10.25, ins = 1, del = 1, dist = 1.25, m1 = c(NA, 1L), m2 = 2L),
  list(x = c(0, 1), y = 0.5, ins = 0.5, del = 0.5, dist = 1, m1 = c(1L, NA), m2 = 1L),
  list(x = numeric(0), y = c(1, 2, 3), ins = 1, del = 1, dist = 3, m1 = integer(0),
       m2 = rep(NA_integer_, 3)))
for (k in vp) {
  r <- vpAlg(k$x, k$y, insertCost = k$ins, deleteCost = k$del)
  info <- sprintf("vpAlg %s / %s", paste(k$x, collapse = ","), paste(k$y, collapse = ","))
  expect_identical(r$dist, k$dist, info = info)
  expect_identical(r$match1, k$m1, info = info)
  expect_identical(r$match2, k$m2, info = info)
}
# Unsorted trains are sorted; the matching names positions as given.
r <- vpAlg(c(10, 0), 10.25)
expect_identical(r$dist, 1.25)
expect_identical(r$match1, c(1L, NA))
expect_identical(r$match2, 1L)
expect_identical(r$x, c(10, 0))

# msuDist
expect_identical(msuDist(numeric(0), c(1, 2, 3), unmatchedCost = 2, shiftCost = 7)$dist, 6)
expect_identical(msuDist(5, c(4.5, 9))$dist, 1.5)
expect_identical(msuDist(0, 3)$dist, 2)
expect_identical(msuDist(c(0, 10), c(0.5, 10.25))$dist, 0.75)
expect_identical(msuDist(c(10, 0), c(10.25, 0.5))$dist, 0.75)

# vpProto and msuProto
for (f in list(vpProto, msuProto)) {
  p <- f(list(c(1, 2)), candGap = 0.1, maxProto = 5)
  expect_identical(p$proto, c(1, 2))
  expect_identical(p$objective, 0)
  p <- f(list(c(0, 5, 10)), patternWeights = 10, candGap = 0.1, maxProto = 5)
  expect_identical(p$proto, numeric(0))
  expect_identical(p$objective, 30)
  p <- f(list(c(1, 2)), maxProto = 0)
  expect_identical(p$proto, numeric(0))
  expect_identical(p$objective, 2)
}
# The same collection given three ways.
tr <- list(c(3, 1, 2), c(2.1, 0.9), numeric(0), 3.2)
a <- vpProto(tr, candGap = 0.05)
b <- vpProto(unlist(tr), labels = rep(1:4, lengths(tr)))
c <- vpProto(data.frame(t = unlist(tr), label = rep(1:4, lengths(tr))))
expect_identical(b$proto, a$proto)
expect_identical(c$objective, a$objective)
expect_identical(a$trains[[1]], c(1, 2, 3))

# kernProto: two patterns of one point each, at 0 and 1.
k <- kernProto(list(0, 1), dimTolerance = 0.5, dimMaxValues = 2)
expect_identical(k$proto, matrix(0, 1, 1))
expect_identical(k$protoMatch, c(1L, 1L))
expect_identical(k$objective, 1)
# No grid point helps: the prototype stays empty.
k <- kernProto(list(c(0, 1), 2), insertCost = 0, deleteCost = 0)
expect_identical(nrow(k$proto), 0L)
expect_identical(k$protoMatch, rep(NA_integer_, 3))

# margPT: pattern 1 at 1 and 5, pattern 2 at 1.2 and 5.1.
m <- margPT(list(c(1, 5), c(1.2, 5.1)), latticeSizes = 3, spacingFrac = 0.1,
            dimTolerance = 0.01, maxPatternSize = 2)
expect_identical(m$proto, matrix(c(5, 1), 2, 1))
expect_equal(m$objective, 0.3, tolerance = 1e-12)
expect_identical(m$protoMatch, c(2L, 1L, 2L, 1L))
# A first attempt that is refused leaves the prototype empty.
m <- margPT(list(c(1, 5), c(1.2, 5.1)), insertCost = 0.01, deleteCost = 5)
expect_identical(nrow(m$proto), 0L)
expect_equal(m$objective, 0.04, tolerance = 1e-12)
expect_identical(m$protoMatch, rep(NA_integer_, 4))

# distMatrix: entry (i, j), i < j, is the distance from item i to item j.
d <- distMatrix(list(c(0, 10), 10.25, numeric(0)), "vp", insertCost = 2, deleteCost = 1)
expect_inherits(d, "dist")
expect_identical(attr(d, "Size"), 3L)
expect_identical(as.vector(d), c(vpAlg(c(0, 10), 10.25, insertCost = 2, deleteCost = 1)$dist, 2, 1))
expect_identical(attr(distMatrix(list(a = 1, b = 2, c = 3)), "Labels"), c("a", "b", "c"))
expect_identical(length(distMatrix(list(1), "msu")), 0L)
