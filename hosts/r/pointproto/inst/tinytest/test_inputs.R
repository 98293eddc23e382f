# Other input forms give the same results as matrices and lists; spatstat
# objects when spatstat.geom is installed; print() and plot() run.
library(pointproto)

pat <- cbind(c(0, 1, 2, 4), c(0, 1, 0, 2))
pat2 <- cbind(c(0.2, 1.1, 3.8), c(0.1, 0.9, 2.2))
ref <- stdist(pat, pat2, insertCost = 0.7, deleteCost = 0.7)
df <- stdist(data.frame(x = pat[, 1], y = pat[, 2]), as.data.frame(pat2),
             insertCost = 0.7, deleteCost = 0.7)
expect_identical(df$dist, ref$dist)
expect_identical(df$match1, ref$match1)
# Integer coordinates are numbers too.
expect_identical(stdist(matrix(1:4, 2), matrix(c(1L, 3L), 1))$dist, stdist(matrix(c(1, 2, 3, 4), 2), matrix(c(1, 3), 1))$dist)

# A collection as a data.frame with a label column, or rows with labels,
# gives the list's result (the collection order follows the rows).
col <- list(pat, pat2, pat + 0.05)
k <- kernProto(col, insertCost = 0.6, deleteCost = 0.6, dimTolerance = 0.3)
all <- do.call(rbind, col)
labs <- rep(1:3, c(4, 3, 4))
k2 <- kernProto(data.frame(a = all[, 1], b = all[, 2], label = labs), insertCost = 0.6,
                deleteCost = 0.6, dimTolerance = 0.3)
k3 <- kernProto(all, labels = factor(c("a", "b", "c")[labs]), insertCost = 0.6,
                deleteCost = 0.6, dimTolerance = 0.3)
expect_identical(k2$proto, k$proto)
expect_identical(k3$protoMatch, k$protoMatch)
m <- margPT(col, insertCost = 0.6, deleteCost = 0.6)
m2 <- margPT(all, labels = labs, insertCost = 0.6, deleteCost = 0.6)
expect_identical(m2$proto, m$proto)
expect_identical(m2$objective, m$objective)

if (requireNamespace("spatstat.geom", quietly = TRUE)) {
  w <- spatstat.geom::owin(c(-1, 5), c(-1, 3))
  a <- spatstat.geom::ppp(pat[, 1], pat[, 2], window = w)
  b <- spatstat.geom::ppp(pat2[, 1], pat2[, 2], window = w)
  s <- stdist(a, b, insertCost = 0.7, deleteCost = 0.7)
  expect_identical(s$dist, ref$dist)
  expect_identical(s$match2, ref$match2)
  c3 <- spatstat.geom::ppp(col[[3]][, 1], col[[3]][, 2], window = w)
  sol <- spatstat.geom::solist(a, b, c3)
  expect_identical(kernProto(sol, insertCost = 0.6, deleteCost = 0.6, dimTolerance = 0.3)$proto, k$proto)
  expect_identical(margPT(spatstat.geom::as.anylist(list(a, b, c3)), insertCost = 0.6,
                          deleteCost = 0.6)$objective, m$objective)
  expect_identical(as.vector(distMatrix(sol, "stdist")), as.vector(distMatrix(col, "stdist")))
  box <- spatstat.geom::box3(c(-1, 5))
  p3 <- spatstat.geom::pp3(pat[, 1], pat[, 2], c(0, 1, 1, 0), box)
  q3 <- spatstat.geom::pp3(pat2[, 1], pat2[, 2], c(0, 1, 0), box)
  expect_identical(stdist(p3, q3)$dist, stdist(cbind(pat, c(0, 1, 1, 0)), cbind(pat2, c(0, 1, 0)))$dist)
  expect_error(kernProto(a), pattern = "one pattern is not a collection")
}

# print() and plot() of every result.
trains <- list(c(1, 2, 3.5), c(1.1, 2.2, 3.4, 5), c(0.9, 3.6))
results <- list(ref, vpAlg(trains[[1]], trains[[2]]), msuDist(trains[[1]], trains[[2]]),
                vpProto(trains), msuProto(trains), k, m, margPT(list(c(1, 5), c(1.2, 5.1))),
                stdist(c(0, 4), c(3, 8)))
grDevices::pdf(NULL)
for (r in results) {
  expect_stdout(print(r), info = class(r)[1])
  if (!inherits(r, "pointproto_msudist")) expect_silent(plot(r))
}
grDevices::dev.off()
