# optimalDist: the least-cost matching, checked against brute force over
# every matching of tiny patterns and never above stdist.
library(pointproto)
set.seed(16)

r <- optimalDist(c(0, 4), c(3, 8), insertCost = 5, deleteCost = 5)
expect_identical(r$dist, 7)
expect_identical(r$match1, c(1L, 2L))
expect_identical(r$match2, c(1L, 2L))
expect_identical(optimalDist(matrix(0, 0, 2), cbind(1:3, 1:3), insertCost = 2)$dist, 6)
expect_identical(optimalDist(0, 2)$match1, NA_integer_)

# The cheapest matching by enumeration: point i of x takes partner p[i] of
# y, or none (0); partners are distinct.
bruteForce <- function(x, y, cost, ins, del) {
  n1 <- nrow(x); n2 <- nrow(y)
  best <- Inf
  walk <- function(i, used, sum) {
    if (i > n1) {
      best <<- min(best, sum + (n2 - sum(used)) * ins)
      return(invisible())
    }
    walk(i + 1L, used, sum + del)
    for (j in which(!used)) {
      u <- used; u[j] <- TRUE
      walk(i + 1L, u, sum + cost(x[i, ], y[j, ]))
    }
  }
  walk(1L, rep(FALSE, n2), 0)
  best
}

for (trial in 1:40) {
  d <- sample(1:2, 1L)
  x <- matrix(as.double(sample(0:4, 4 * d, replace = TRUE)), ncol = d)[seq_len(sample(0:4, 1L)), , drop = FALSE]
  y <- matrix(as.double(sample(0:4, 4 * d, replace = TRUE)), ncol = d)[seq_len(sample(0:4, 1L)), , drop = FALSE]
  ins <- sample(c(0.5, 1, 2, 3), 1L); del <- sample(c(0.5, 1, 2, 3), 1L)
  power <- sample(c(1, 2), 1L)
  cost <- function(a, b) sqrt(sum((a - b)^2))^power
  o <- optimalDist(x, y, insertCost = ins, deleteCost = del, power = power)
  info <- sprintf("optimal trial %d", trial)
  expect_equal(o$dist, bruteForce(x, y, cost, ins, del), tolerance = 1e-12, info = info)
  # The matching is consistent and prices to the distance.
  m <- which(!is.na(o$match1))
  expect_identical(o$match2[o$match1[m]], m, info = info)
  priced <- sum(vapply(m, function(i) cost(x[i, ], y[o$match1[i], ]), 0)) +
    (nrow(x) - length(m)) * del + (nrow(y) - length(m)) * ins
  expect_equal(o$dist, priced, tolerance = 1e-12, info = info)
  for (depth in 0:2) for (greedy in 0:1)
    expect_true(o$dist <= stdist(x, y, insertCost = ins, deleteCost = del, power = power,
                                 searchDepth = depth, greedyOnly = greedy)$dist + 1e-12, info = info)
}

expect_error(optimalDist(cbind(1, 2), 1), pattern = "y has 1 coordinates; x has 2")
expect_error(optimalDist(1, 2, insertCost = -1), pattern = "insertCost is -1")
expect_error(optimalDist(c(1, NaN), 2), pattern = "x: point 2, coordinate 1 is NaN")
expect_error(optimalDist(1, 2, dimWeights = -1), pattern = "dimWeights is -1; it must not be negative")

# Marks as categories: with labelCost = Inf no pair of different marks is
# made, so the distance is the sum of the distances within each mark; with
# labelCost = 0 the marks are ignored; in between, the direct sum counts
# labelCost per mixed pair.
set.seed(31)
a <- matrix(round(runif(24), 1), ncol = 2)
b <- matrix(round(runif(20), 1), ncol = 2)
ma <- sample(c("on", "off"), 12, replace = TRUE)
mb <- sample(c("on", "off"), 10, replace = TRUE)
within <- sum(vapply(c("on", "off"), function(k)
  optimalDist(a[ma == k, , drop = FALSE], b[mb == k, , drop = FALSE], insertCost = 0.2,
              deleteCost = 0.3)$dist, numeric(1)))
inf <- optimalDist(a, b, insertCost = 0.2, deleteCost = 0.3, labelCost = Inf, marks = list(ma, mb))
expect_equal(inf$dist, within, tolerance = 1e-12)
paired <- which(!is.na(inf$match1))
expect_true(all(ma[paired] == mb[inf$match1[paired]]))
expect_identical(optimalDist(a, b, insertCost = 0.2, deleteCost = 0.3, labelCost = 0, marks = list(ma, mb))$dist,
                 optimalDist(a, b, insertCost = 0.2, deleteCost = 0.3)$dist)
mid <- optimalDist(a, b, insertCost = 0.2, deleteCost = 0.3, labelCost = 0.1, marks = list(ma, mb))
paired <- which(!is.na(mid$match1))
direct <- sum(sqrt(rowSums((a[paired, , drop = FALSE] - b[mid$match1[paired], , drop = FALSE])^2))) +
  0.1 * sum(ma[paired] != mb[mid$match1[paired]]) + 0.3 * sum(is.na(mid$match1)) + 0.2 * sum(is.na(mid$match2))
expect_equal(mid$dist, direct, tolerance = 1e-12)
expect_error(optimalDist(a, b, marks = list(ma, NULL)), "y has no marks")
expect_error(optimalDist(a, b, marks = list(ma, mb[-1])), "the marks of y have 9 entries for 10 points")
if (requireNamespace("spatstat.geom", quietly = TRUE) && requireNamespace("spatstat.data", quietly = TRUE)) {
  am <- spatstat.data::amacrine
  X <- am[1:60]
  Y <- am[61:130]
  byPpp <- optimalDist(X, Y, insertCost = 0.05, deleteCost = 0.05, labelCost = Inf)
  byList <- optimalDist(X, Y, insertCost = 0.05, deleteCost = 0.05, labelCost = Inf,
                        marks = list(spatstat.geom::marks(X), spatstat.geom::marks(Y)))
  expect_identical(byPpp$dist, byList$dist)
  expect_identical(byPpp$marks[[1]], as.character(spatstat.geom::marks(X)))
}
