# The optimal matching distance, through the library's checked layer.

optimalDist <- function(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1, dimKinds = 1L,
                        power = 1) {
  pair <- asPatternPair(x, y)
  s <- list(dimWeights = dimWeights, insertCost = insertCost, deleteCost = deleteCost,
            dimKinds = dimKinds, power = power)
  r <- checkedDistance("optimal", "optimalDist", pair[[1L]], pair[[2L]], ncol(pair[[1L]]), s)
  structure(list(dist = r$dist, match1 = r$match1, match2 = r$match2, x = pair[[1L]],
                 y = pair[[2L]], settings = settingValues(s), method = "optimalDist"),
            class = "pointproto_stdist")
}
