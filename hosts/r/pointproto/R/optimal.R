# The optimal matching distance of the batch library.

optimalDist <- function(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1, dimKinds = 1L,
                        power = 1) {
  p1 <- asPattern(x, "x")
  p2 <- asPattern(y, "y")
  if (ncol(p2) != ncol(p1)) fail("y has %d coordinates; x has %d", ncol(p2), ncol(p1))
  nDims <- ncol(p1)
  s <- list(dimWeights = perDim(dimWeights, nDims, "dimWeights", min = 0),
            insertCost = scalarDouble(insertCost, "insertCost", min = 0),
            deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0),
            dimKinds = perDim(dimKinds, nDims, "dimKinds", integer = TRUE),
            power = scalarDouble(power, "power", positive = TRUE))
  checkSums((as.double(nrow(p1)) + nrow(p2) + 1) * (s$insertCost + s$deleteCost), "optimalDist")
  r <- .Call(C_pp_optimalDist, p1, p2, nDims, s$dimWeights, s$dimKinds,
             c(s$power, s$insertCost, s$deleteCost))
  structure(list(dist = r[[1L]], match1 = oneBased(r[[2L]]), match2 = oneBased(r[[3L]]),
                 x = p1, y = p2, settings = s, method = "optimalDist"),
            class = "pointproto_stdist")
}
