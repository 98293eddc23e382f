# Extreme values (zero and huge costs, coordinates near the largest double,
# tiny exponents) give a result without NaN, or the refusal of costs whose
# sums would overflow; never a crash, a hang or another error.
library(pointproto)
set.seed(7)

big <- .Machine$double.xmax
values <- c(0, 1e-300, 1, 1e300, big)
coords <- c(-big, -1, 0, 1e-300, 1, big)
returns <- function(expr) {
  r <- tryCatch(expr, error = function(e) e)
  if (inherits(r, "error")) return(grepl("are too large for this input", conditionMessage(r)))
  value <- if (is.list(r)) c(r$dist, r$objective) else as.vector(r)
  !anyNA(value)
}

for (trial in 1:25) {
  cost <- sample(values, 3L, replace = TRUE)
  x <- matrix(sample(coords, 6L, replace = TRUE), 3L)
  y <- matrix(sample(coords, 4L, replace = TRUE), 2L)
  t1 <- sample(coords, 3L, replace = TRUE)
  t2 <- sample(coords, 4L, replace = TRUE)
  power <- sample(c(1e-300, 0.5, 1, 3), 1L)
  info <- sprintf("trial %d", trial)
  expect_true(returns(stdist(x, y, insertCost = cost[1], deleteCost = cost[2], tolerance = cost[3],
                             searchDepth = sample(0:3, 1L), greedyOnly = sample(0:1, 1L),
                             power = power, dimKinds = sample(0:1, 2L, replace = TRUE))), info = info)
  expect_true(returns(optimalDist(x, y, insertCost = cost[1], deleteCost = cost[2], power = power)),
              info = info)
  expect_true(returns(vpAlg(t1, t2, shiftCost = cost[1], insertCost = cost[2], deleteCost = cost[3])),
              info = info)
  expect_true(returns(msuDist(t1, t2, unmatchedCost = cost[1], shiftCost = cost[2])), info = info)
  expect_true(returns(vpProto(list(t1, t2), shiftCost = cost[1], insertCost = cost[2],
                              deleteCost = cost[3], candGap = sample(values, 1L))), info = info)
  expect_true(returns(msuProto(list(t1, t2), shiftCost = cost[1], insertCost = cost[2],
                               deleteCost = cost[3])), info = info)
  expect_true(returns(kernProto(list(x, y), insertCost = cost[1], deleteCost = cost[2],
                                patternWeights = sample(values, 2L, replace = TRUE),
                                dimTolerance = sample(values, 1L), power = power)), info = info)
  expect_true(returns(margPT(list(x, y), insertCost = cost[1], deleteCost = cost[2],
                             tolerance = cost[3], patternWeights = sample(values, 2L, replace = TRUE),
                             spacingFrac = sample(c(0, 0.1, 1), 1L), power = power)), info = info)
  expect_true(returns(distMatrix(list(x, y, x), "stdist", insertCost = cost[1],
                                 deleteCost = cost[2], threads = 2)), info = info)
}
