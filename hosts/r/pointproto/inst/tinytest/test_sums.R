# Distances are the direct sum of the matching they return (pair costs plus
# the costs of the unmatched points): no cancellation at large costs, never
# negative, exactly 0 for a pattern against itself; the nearest-neighbour
# distance is never capped. The oracle sums the returned matching in R.
library(pointproto)
set.seed(19)

pairCost <- function(a, b, w, kinds, power) {
  e <- kinds != 0
  sqrt(sum((w[e] * (a[e] - b[e]))^2))^power + sum(w[!e] * abs(a[!e] - b[!e])^power)
}
directSum <- function(r, ins, del, w = 1, kinds = 1L, power = 1) {
  d <- ncol(r$x)
  w <- rep_len(w, d)
  kinds <- rep_len(kinds, d)
  sum <- 0
  for (i in which(!is.na(r$match1))) sum <- sum + pairCost(r$x[i, ], r$y[r$match1[i], ], w, kinds, power)
  sum + sum(is.na(r$match1)) * del + sum(is.na(r$match2)) * ins
}

x <- rbind(c(0, 0), c(1, 1), c(2, 0.5))
y <- rbind(c(0.1, 0.1), c(1.5, 1))
for (ins in c(1, 1e9, 1e15, 1e17)) {
  for (f in list(stdist, optimalDist)) {
    r <- f(x, y, insertCost = ins)
    expect_identical(r$dist, directSum(r, ins, 1), info = sprintf("cost %g", ins))
    expect_equal(r$dist, 1 + sqrt(0.02) + 0.5, tolerance = 1e-15, info = sprintf("cost %g", ins))
  }
}

# Random patterns with ties and costs of every size: the direct sum, and 0
# for a pattern against itself.
for (trial in 1:40) {
  n1 <- sample(0:7, 1)
  n2 <- sample(0:7, 1)
  a <- matrix(round(runif(2 * n1), 1), ncol = 2)
  b <- matrix(round(runif(2 * n2), 1), ncol = 2)
  ins <- sample(c(0.05, 0.3, 1e9), 1)
  del <- sample(c(0.05, 0.3, 1e15), 1)
  w <- sample(c(1, 0.5, 2), 2, replace = TRUE)
  kinds <- sample(0:1, 2, replace = TRUE)
  power <- sample(c(1, 2), 1)
  info <- sprintf("trial %d", trial)
  s <- stdist(a, b, insertCost = ins, deleteCost = del, dimWeights = w, dimKinds = kinds, power = power,
              searchDepth = sample(0:2, 1))
  expect_identical(s$dist, directSum(s, ins, del, w, kinds, power), info = info)
  o <- optimalDist(a, b, insertCost = ins, deleteCost = del, dimWeights = w, dimKinds = kinds, power = power)
  expect_identical(o$dist, directSum(o, ins, del, w, kinds, power), info = info)
  expect_true(o$dist <= s$dist, info = info)
  expect_identical(stdist(a, a, insertCost = 0.05, deleteCost = 0.05)$dist, 0, info = info)
  expect_identical(optimalDist(b, b, insertCost = 0.05, deleteCost = 0.05)$dist, 0, info = info)
  # Matrices give the same sums.
  d <- distMatrix(list(a, b), method = "optimal", insertCost = ins, deleteCost = del, dimWeights = w,
                  dimKinds = kinds, power = power)
  expect_identical(as.vector(d), o$dist, info = info)
}

# The nearest-neighbour distance without its cap: the equal edit distance.
t1 <- seq(0, 2999)
m <- msuDist(t1, t1 + 0.5, shiftCost = 1e5, unmatchedCost = 1e5)
expect_identical(m$dist, vpAlg(t1, t1 + 0.5, shiftCost = 1e5, insertCost = 1e5, deleteCost = 1e5)$dist)
expect_true(m$dist > 99999999.9)
expect_identical(as.vector(distMatrix(list(t1, t1 + 0.5), "msu", shiftCost = 1e5, unmatchedCost = 1e5)),
                 m$dist)
# Below the cap msuDist keeps the routine's own bits.
r <- .C("msuDist", 3L, 2L, c(0, 1, 5), c(0.2, 4), 1, 1, d = double(1), PACKAGE = "pointproto")
expect_identical(msuDist(c(0, 1, 5), c(0.2, 4))$dist, r$d)
