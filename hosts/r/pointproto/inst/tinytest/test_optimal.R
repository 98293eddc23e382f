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
