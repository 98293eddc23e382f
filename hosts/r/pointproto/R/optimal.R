# The optimal matching distance, through the library's checked layer.

optimalDist <- function(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1, dimKinds = 1L,
                        power = 1, labelCost = 1, marks = NULL) {
  pair <- asPatternPair(x, y)
  p1 <- pair[[1L]]
  p2 <- pair[[2L]]
  # The categories of the points: the factor marks of multitype spatstat
  # patterns, or marks = list(marks of x, marks of y).
  if (!is.null(marks) && (!is.list(marks) || length(marks) != 2L))
    fail("marks must be a list of two vectors, the marks of x and of y")
  m <- if (is.null(marks)) list(spatstatMarks(x), spatstatMarks(y)) else marks
  codes <- markCodes(m[[1L]], m[[2L]], nrow(p1), nrow(p2))
  s <- list(dimWeights = dimWeights, insertCost = insertCost, deleteCost = deleteCost,
            dimKinds = dimKinds, power = power)
  if (!is.null(codes)) s$labelCost <- labelCost
  r <- checkedDistance("optimal", "optimalDist", p1, p2, ncol(p1), s, codes)
  structure(list(dist = r$dist, match1 = r$match1, match2 = r$match2, x = p1, y = p2,
                 marks = if (!is.null(codes)) m, settings = settingValues(s), method = "optimalDist"),
            class = "pointproto_stdist")
}
