# The three distances of the library and the pairwise distance matrix.

# Settings of the point-pair cost and of the matching of stdist, checked.
stdistSettings <- function(nDims, dimWeights = 1, insertCost = 1, deleteCost = 1, tolerance = 0,
                           searchDepth = 0L, dimKinds = 1L, power = 1, greedyOnly = 1L) {
  if (is.logical(greedyOnly) && length(greedyOnly) == 1L && !is.na(greedyOnly)) greedyOnly <- as.integer(greedyOnly)
  list(dimWeights = perDim(dimWeights, nDims, "dimWeights", min = 0),
       insertCost = scalarDouble(insertCost, "insertCost", min = 0),
       deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0),
       tolerance = scalarDouble(tolerance, "tolerance", min = 0),
       searchDepth = scalarInt(searchDepth, "searchDepth"),
       dimKinds = perDim(dimKinds, nDims, "dimKinds", integer = TRUE),
       power = scalarDouble(power, "power", positive = TRUE),
       greedyOnly = scalarInt(greedyOnly, "greedyOnly"))
}

vpSettings <- function(shiftCost = 1, insertCost = 1, deleteCost = 1) {
  list(shiftCost = scalarDouble(shiftCost, "shiftCost", min = 0),
       insertCost = scalarDouble(insertCost, "insertCost", min = 0),
       deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0))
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
  p1 <- asPattern(x, "x")
  p2 <- asPattern(y, "y")
  if (ncol(p2) != ncol(p1)) fail("y has %d coordinates; x has %d", ncol(p2), ncol(p1))
  nDims <- ncol(p1)
  s <- stdistSettings(nDims, dimWeights, insertCost, deleteCost, tolerance, searchDepth,
                      dimKinds, power, greedyOnly)
  n1 <- nrow(p1)
  n2 <- nrow(p2)
  checkSums((as.double(n1) + n2 + 1) * (s$insertCost + s$deleteCost), "stdist")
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
  checkSums((as.double(n1) + n2 + 1) * (s$insertCost + s$deleteCost), "vpAlg")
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
  checkSums((as.double(length(t1$times)) + length(t2$times) + 1) * 2 * s$unmatchedCost, "msuDist")
  r <- .C(C_msuDist, length(t1$times), length(t2$times), t1$times, t2$times,
          s$unmatchedCost, s$shiftCost, dist = double(1), NAOK = FALSE)
  checkMemory(r$dist, "msuDist", "arrays of the two trains")
  structure(list(dist = r$dist, x = t1$times[order(t1$order)], y = t2$times[order(t2$order)],
                 settings = s),
            class = "pointproto_msudist")
}

# The patterns of a collection as a list of column-major double vectors.
patternItems <- function(x) {
  c <- asPatternCollection(x)
  rows <- split(seq_len(c$nPoints), factor(c$labels, levels = seq_len(c$nPatterns)))
  items <- lapply(rows, function(i) as.double(c$points[i, , drop = FALSE]))
  list(items = unname(items), nDims = c$nDims)
}

distMatrix <- function(x, method = c("vp", "msu", "stdist"), ...,
                       nThreads = getOption("pointproto.threads", 0L)) {
  method <- match.arg(method)
  nThreads <- scalarInt(nThreads, "nThreads", min = 0L)
  if (method == "stdist") {
    it <- patternItems(x)
    items <- it$items
    nDims <- it$nDims
    s <- stdistSettings(nDims, ...)
    if (s$searchDepth < 0L) fail("searchDepth is %d; distMatrix takes 0 or more", s$searchDepth)
    costs <- c(s$insertCost, s$deleteCost, s$tolerance, s$power)
    unmatched <- max(s$insertCost, s$deleteCost)
    ints <- c(s$searchDepth, s$greedyOnly)
    weights <- s$dimWeights
    kinds <- s$dimKinds
  } else {
    items <- asTrainCollection(x)$trains
    nDims <- 1L
    weights <- 1
    kinds <- 1L
    ints <- c(0L, 0L)
    if (method == "vp") {
      s <- vpSettings(...)
      costs <- c(s$shiftCost, s$insertCost, s$deleteCost, 0)
      unmatched <- max(s$insertCost, s$deleteCost)
    } else {
      s <- msuSettings(...)
      costs <- c(s$unmatchedCost, s$shiftCost, 0, 0)
      unmatched <- s$unmatchedCost
    }
  }
  largest <- max(0, lengths(items)) / nDims
  checkSums((2 * largest + 1) * 2 * unmatched, "distMatrix")
  kind <- match(method, c("vp", "msu", "stdist"))
  d <- .Call(C_pp_distMatrix, items, kind, as.integer(nDims), as.double(costs), as.integer(ints),
             as.double(weights), as.integer(kinds), nThreads)
  checkMemory(d, "distMatrix", sprintf("the working memory of the %s routine", method))
  labels <- names(x)
  if (is.data.frame(x) || !is.list(x) || is.null(labels) || length(labels) != length(items)) labels <- NULL
  structure(d, Size = length(items), Labels = labels, Diag = FALSE, Upper = FALSE,
            method = method, call = match.call(), class = "dist")
}
