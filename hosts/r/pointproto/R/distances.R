# The three distances of the library and the pairwise distance matrix.

# Settings of the point-pair cost and of the matching of stdist, checked.
stdistSettings <- function(nDims, dimWeights = 1, insertCost = 1, deleteCost = 1, tolerance = 0,
                           searchDepth = 0L, dimKinds = 1L, power = 1, greedyOnly = 1L) {
  if (is.logical(greedyOnly) && length(greedyOnly) == 1L && !is.na(greedyOnly)) greedyOnly <- as.integer(greedyOnly)
  list(dimWeights = perDim(dimWeights, nDims, "dimWeights", min = 0),
       insertCost = scalarDouble(insertCost, "insertCost", min = 0),
       deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0),
       tolerance = scalarDouble(tolerance, "tolerance", min = 0),
       searchDepth = scalarInt(searchDepth, "searchDepth", min = 0L),
       dimKinds = perDim(dimKinds, nDims, "dimKinds", integer = TRUE),
       power = scalarDouble(power, "power", positive = TRUE),
       greedyOnly = scalarInt(greedyOnly, "greedyOnly"))
}

vpSettings <- function(shiftCost = 1, insertCost = 1, deleteCost = 1) {
  list(shiftCost = scalarDouble(shiftCost, "shiftCost", min = 0),
       insertCost = scalarDouble(insertCost, "insertCost", min = 0),
       deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0))
}

optimalSettings <- function(nDims, dimWeights = 1, insertCost = 1, deleteCost = 1, dimKinds = 1L,
                            power = 1) {
  list(dimWeights = perDim(dimWeights, nDims, "dimWeights", min = 0),
       insertCost = scalarDouble(insertCost, "insertCost", min = 0),
       deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0),
       dimKinds = perDim(dimKinds, nDims, "dimKinds", integer = TRUE),
       power = scalarDouble(power, "power", positive = TRUE))
}

msuSettings <- function(unmatchedCost = 1, shiftCost = 1) {
  list(unmatchedCost = scalarDouble(unmatchedCost, "unmatchedCost", min = 0),
       shiftCost = scalarDouble(shiftCost, "shiftCost", min = 0))
}

# A working-memory failure of the library comes back as a NaN distance.
checkMemory <- function(value, routine, what) {
  if (any(is.nan(value))) fail("%s: the working memory (%s) could not be had", routine, what)
  value
}

stdist <- function(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1, tolerance = 0,
                   searchDepth = 0L, dimKinds = 1L, power = 1, greedyOnly = 1L) {
  pair <- asPatternPair(x, y)
  p1 <- pair[[1L]]
  p2 <- pair[[2L]]
  nDims <- ncol(p1)
  s <- stdistSettings(nDims, dimWeights, insertCost, deleteCost, tolerance, searchDepth,
                      dimKinds, power, greedyOnly)
  n1 <- nrow(p1)
  n2 <- nrow(p2)
  checkSums(n1 * s$deleteCost + n2 * s$insertCost +
              largestPairCost(list(p1, p2), s$dimWeights, s$dimKinds, s$power) * min(n1, n2),
            "stdist")
  r <- .C(C_stdist, p1, p2, n1, n2, nDims, s$dimWeights, s$insertCost, s$deleteCost,
          s$tolerance, match1 = integer(n1), match2 = integer(n2), s$searchDepth,
          dist = double(1), 0L, s$dimKinds, s$power, s$greedyOnly, NAOK = FALSE)
  checkMemory(r$dist, "stdist", sprintf("tables of %s x %s doubles", n1, n2))
  structure(list(dist = r$dist, match1 = oneBased(r$match1), match2 = oneBased(r$match2),
                 x = p1, y = p2, settings = s, method = "stdist"),
            class = "pointproto_stdist")
}

vpAlg <- function(x, y, shiftCost = 1, insertCost = 1, deleteCost = 1) {
  t1 <- asTrain(x, "x")
  t2 <- asTrain(y, "y")
  s <- vpSettings(shiftCost, insertCost, deleteCost)
  n1 <- length(t1$times)
  n2 <- length(t2$times)
  checkSums(n1 * s$deleteCost + n2 * s$insertCost +
              s$shiftCost * trainSpan(list(t1$times, t2$times)) * min(n1, n2), "vpAlg")
  r <- .C(C_vpAlg, t1$times, t2$times, n1, n2, s$shiftCost, s$insertCost, s$deleteCost,
          match1 = integer(n1), match2 = integer(n2), dist = double(1), NAOK = FALSE)
  checkMemory(r$dist, "vpAlg", sprintf("a move table of %s x %s cells", n1, n2))
  structure(list(dist = r$dist,
                 match1 = unsortMatch(oneBased(r$match1), t1$order, t2$order),
                 match2 = unsortMatch(oneBased(r$match2), t2$order, t1$order),
                 x = t1$times[order(t1$order)], y = t2$times[order(t2$order)], settings = s),
            class = "pointproto_trains_match")
}

# A matching found on sorted trains, in the caller's order: entry i of the
# result belongs to time i as given, and names the partner as given.
unsortMatch <- function(m, ownOrder, otherOrder) {
  out <- integer(length(m))
  out[ownOrder] <- otherOrder[m]
  out
}

msuDist <- function(x, y, unmatchedCost = 1, shiftCost = 1) {
  t1 <- asTrain(x, "x")
  t2 <- asTrain(y, "y")
  s <- msuSettings(unmatchedCost, shiftCost)
  n1 <- length(t1$times)
  n2 <- length(t2$times)
  checkSums((as.double(n1) + n2) * s$unmatchedCost +
              s$shiftCost * trainSpan(list(t1$times, t2$times)) * min(n1, n2), "msuDist")
  r <- .C(C_msuDist, length(t1$times), length(t2$times), t1$times, t2$times,
          s$unmatchedCost, s$shiftCost, dist = double(1), NAOK = FALSE)
  checkMemory(r$dist, "msuDist", "arrays of the two trains")
  structure(list(dist = r$dist, x = t1$times[order(t1$order)], y = t2$times[order(t2$order)],
                 settings = s),
            class = "pointproto_msudist")
}

# The metrics of distMatrix, in the batch library's numbering.
matrixMethods <- c("vp", "msu", "stdist", "optimal")

# The items of a collection for the batch library: a list of double vectors
# (a pattern column-major), with the collection's names.
collectionItems <- function(x, patterns, name) {
  if (patterns) {
    c <- asPatternCollection(x, name = name)
    list(items = lapply(c$patterns, as.double), nDims = c$nDims, names = c$names,
         patterns = c$patterns)
  } else {
    c <- asTrainCollection(x, name = name)
    list(items = c$trains, nDims = 1L, names = c$names, patterns = c$trains)
  }
}

distMatrix <- function(x, y = NULL, method = c("vp", "msu", "stdist", "optimal"), ...,
                       threads = getOption("pointproto.threads", 0L)) {
  # distMatrix(x, "vp") names the method in second place, as before the
  # cross matrix.
  if (is.character(y) && missing(method)) {
    method <- y
    y <- NULL
  }
  method <- match.arg(method)
  dots <- list(...)
  if ("nThreads" %in% names(dots)) {
    threads <- dots$nThreads
    dots$nThreads <- NULL
  }
  threads <- scalarInt(threads, "threads", min = 0L)
  patterns <- method %in% c("stdist", "optimal")
  a <- collectionItems(x, patterns, "x")
  b <- if (is.null(y)) a else collectionItems(y, patterns, "y")
  if (b$nDims != a$nDims) fail("y has %d coordinates; x has %d", b$nDims, a$nDims)
  nDims <- a$nDims
  longestA <- max(0, lengths(a$items)) / nDims
  longestB <- max(0, lengths(b$items)) / nDims
  weights <- 1
  kinds <- 1L
  ints <- c(0L, 0L)
  if (method == "vp") {
    s <- do.call(vpSettings, dots)
    costs <- c(s$shiftCost, s$insertCost, s$deleteCost, 0)
    bound <- longestA * s$deleteCost + longestB * s$insertCost +
      s$shiftCost * trainSpan(c(a$items, b$items)) * min(longestA, longestB)
  } else if (method == "msu") {
    s <- do.call(msuSettings, dots)
    costs <- c(s$unmatchedCost, s$shiftCost, 0, 0)
    bound <- (longestA + longestB) * s$unmatchedCost +
      s$shiftCost * trainSpan(c(a$items, b$items)) * min(longestA, longestB)
  } else {
    s <- if (method == "stdist") do.call(stdistSettings, c(list(nDims), dots))
         else do.call(optimalSettings, c(list(nDims), dots))
    if (method == "stdist") {
      ints <- c(s$searchDepth, s$greedyOnly)
      tolerance <- s$tolerance
    } else {
      tolerance <- 0
    }
    costs <- c(s$insertCost, s$deleteCost, tolerance, s$power)
    weights <- s$dimWeights
    kinds <- s$dimKinds
    bound <- longestA * s$deleteCost + longestB * s$insertCost +
      largestPairCost(c(a$patterns, b$patterns), s$dimWeights, s$dimKinds, s$power) *
        min(longestA, longestB)
  }
  checkSums(bound, "distMatrix")
  kind <- match(method, matrixMethods)
  d <- .Call(C_pp_distMatrix, a$items, if (is.null(y)) NULL else b$items, kind, as.integer(nDims),
             as.double(costs), as.integer(ints), as.double(weights), as.integer(kinds), threads)
  if (!is.null(y)) {
    m <- matrix(d, nrow = length(a$items), ncol = length(b$items), byrow = TRUE,
                dimnames = list(a$names, b$names))
    return(m)
  }
  structure(d, Size = length(a$items), Labels = a$names, Diag = FALSE, Upper = FALSE,
            method = method, call = match.call(), class = "dist")
}
