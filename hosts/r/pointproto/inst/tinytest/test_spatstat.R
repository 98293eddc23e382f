# pppDist against spatstat.geom::pppdist on the real patterns of
# spatstat.data: the same numbers to the bit (the optimal matching and
# spatstat's own form of the q-mean), the bottleneck distance for q = Inf,
# and the matching as spatstat's pppmatching for its summary, plot and
# matchingdist.
library(pointproto)

if (requireNamespace("spatstat.geom", quietly = TRUE) &&
    requireNamespace("spatstat.data", quietly = TRUE)) {
  ppp <- spatstat.geom::ppp
  pppdist <- spatstat.geom::pppdist
  unit <- spatstat.geom::owin()
  cells <- spatstat.data::cells
  pines <- spatstat.data::japanesepines
  redwood <- spatstat.data::redwood
  redwood <- ppp(redwood$x, redwood$y + 1, window = unit)  # into the unit square
  sub <- function(P, k) P[seq_len(k)]
  cases <- list(
    list(cells, pines, "spa", 0.1, 1), list(cells, pines, "spa", 0.2, 2),
    list(pines, redwood, "spa", 0.15, 1), list(redwood, cells, "spa", 0.3, 3),
    list(cells, sub(redwood, 42), "ace", 0.2, 1), list(sub(pines, 42), cells, "ace", 0.5, 2),
    list(cells, pines, "ace", 0.2, 1), list(sub(cells, 0), pines, "spa", 0.2, 1),
    list(sub(cells, 0), sub(pines, 0), "spa", 0.2, 2), list(cells, sub(pines, 10), "spa", 1, 1))
  for (k in cases) {
    info <- sprintf("%s, %d and %d points, cutoff %g, q %g", k[[3]], k[[1]]$n, k[[2]]$n, k[[4]], k[[5]])
    ours <- pppDist(k[[1]], k[[2]], type = k[[3]], cutoff = k[[4]], q = k[[5]], matching = FALSE)
    theirs <- suppressWarnings(pppdist(k[[1]], k[[2]], type = k[[3]], cutoff = k[[4]], q = k[[5]],
                                       matching = FALSE))
    expect_identical(ours, theirs, info = info)
    # The conversion through the optimal distance, to rounding.
    if (k[[3]] == "spa" && k[[1]]$n && k[[2]]$n) {
      c <- k[[4]]^k[[5]]
      o <- optimalDist(k[[1]], k[[2]], insertCost = c / 2, deleteCost = c / 2, power = k[[5]])$dist
      n1 <- k[[1]]$n
      n2 <- k[[2]]$n
      expect_equal(((o + c * abs(n1 - n2) / 2) / max(n1, n2))^(1 / k[[5]]), ours, tolerance = 1e-13, info = info)
    }
  }

  # q = Inf: the bottleneck matching, against spatstat's exact form on
  # patterns small enough for it; patterns of different sizes give the cutoff.
  for (k in list(list(sub(cells, 9), sub(pines, 9), 1), list(sub(pines, 10), sub(redwood, 10), 0.25),
                 list(sub(redwood, 8), sub(cells, 8), 0.05))) {
    ours <- pppDist(k[[1]], k[[2]], cutoff = k[[3]], q = Inf, matching = FALSE)
    theirs <- pppdist(k[[1]], k[[2]], type = "spa", cutoff = k[[3]], q = Inf, approximation = Inf,
                      matching = FALSE)
    expect_identical(ours, theirs, info = sprintf("q = Inf, cutoff %g", k[[3]]))
  }
  expect_identical(pppDist(cells, pines, cutoff = 0.2, q = Inf, matching = FALSE), 0.2)
  # The bottleneck distance on 42 points: no perfect matching under it, one at it.
  b <- pppDist(cells, sub(pines, 42), cutoff = 1, q = Inf)
  d <- spatstat.geom::crossdist(cells, sub(pines, 42))
  expect_true(b$distance %in% d)
  expect_identical(max(d[b$matrix > 0]), b$distance)

  # The matching for spatstat's own functions.
  m <- pppDist(cells, pines, cutoff = 0.2, q = 2)
  expect_inherits(m, "pppmatching")
  expect_equal(spatstat.geom::matchingdist(m), m$distance, tolerance = 1e-14)
  expect_identical(m$distance, pppDist(cells, pines, cutoff = 0.2, q = 2, matching = FALSE))
  expect_identical(sum(m$matrix), 42)
  expect_stdout(print(summary(m)))
  grDevices::pdf(NULL)
  expect_silent(plot(m))
  grDevices::dev.off()
  r <- optimalDist(cells, pines, insertCost = 0.02, deleteCost = 0.02, power = 2)
  pm <- as.pppmatching(r, cells, pines, cutoff = 0.2)
  expect_equal(spatstat.geom::matchingdist(pm), m$distance, tolerance = 1e-14)

  # Collections of spatstat patterns: a solist and a hyperframe column.
  sol <- spatstat.geom::solist(cells, pines, redwood)
  d1 <- distMatrix(sol, method = "optimal", insertCost = 0.05, deleteCost = 0.05)
  expect_identical(as.vector(d1), c(optimalDist(cells, pines, insertCost = 0.05, deleteCost = 0.05)$dist,
                                    optimalDist(cells, redwood, insertCost = 0.05, deleteCost = 0.05)$dist,
                                    optimalDist(pines, redwood, insertCost = 0.05, deleteCost = 0.05)$dist))
  h <- spatstat.geom::hyperframe(pattern = sol, group = c("a", "b", "c"))
  expect_identical(as.vector(distMatrix(h, method = "optimal", insertCost = 0.05, deleteCost = 0.05)),
                   as.vector(d1))
  expect_identical(as.vector(distMatrix(h$pattern, method = "optimal", insertCost = 0.05, deleteCost = 0.05)),
                   as.vector(d1))
}

# Matrices of spatstat's distances: each entry pppDist's value, to rounding.
if (requireNamespace("spatstat.geom", quietly = TRUE) &&
    requireNamespace("spatstat.data", quietly = TRUE)) {
  pats <- list(cells, sub(pines, 30), sub(redwood, 42), sub(cells, 0))
  for (k in list(list("spa", 0.1, 1), list("spa", 0.2, 2), list("ace", 0.3, 1), list("spa", 0.5, Inf))) {
    d <- as.matrix(distMatrix(spatstat.geom::as.solist(pats), method = k[[1]], cutoff = k[[2]], q = k[[3]]))
    cross <- distMatrix(pats[1:2], pats[3:4], method = k[[1]], cutoff = k[[2]], q = k[[3]])
    for (i in 1:4) for (j in 1:4) if (i != j)
      expect_equal(d[i, j], pppDist(pats[[i]], pats[[j]], type = k[[1]], cutoff = k[[2]], q = k[[3]],
                                    matching = FALSE), tolerance = 1e-13, info = paste(k, i, j))
    expect_equal(unname(cross), unname(d[1:2, 3:4]), tolerance = 1e-13)
  }
}
