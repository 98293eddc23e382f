# The optimal matching distance of the batch library.

optimalDist <- function(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1, dimKinds = 1L,
                        power = 1) {
  pair <- asPatternPair(x, y)
  p1 <- pair[[1L]]
  p2 <- pair[[2L]]
  nDims <- ncol(p1)
  s <- optimalSettings(nDims, dimWeights, insertCost, deleteCost, dimKinds, power)
  n1 <- nrow(p1)
  n2 <- nrow(p2)
  checkSums(n1 * s$deleteCost + n2 * s$insertCost +
              largestPairCost(list(p1, p2), s$dimWeights, s$dimKinds, s$power) * min(n1, n2),
            "optimalDist")
  r <- .Call(C_pp_optimalDist, p1, p2, nDims, s$dimWeights, s$dimKinds,
             c(s$power, s$insertCost, s$deleteCost))
  structure(list(dist = r[[1L]], match1 = oneBased(r[[2L]]), match2 = oneBased(r[[3L]]),
                 x = p1, y = p2, settings = s, method = "optimalDist"),
            class = "pointproto_stdist")
}
