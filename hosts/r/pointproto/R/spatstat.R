# spatstat's matching distances (pppdist's "spa" and "ace" types) through
# the library's optimal matching, and matchings as spatstat's "pppmatching".

# The value spatstat reports for a set of n assigned costs x (the matched
# pairs' distances capped at the cutoff, and the cutoff for every point left
# over): the q-mean, scaled by its largest term as spatstat scales it.
qMean <- function(x, q) {
  f <- max(x)
  if (f == 0) 0 else f * mean((x / f)^q)^(1 / q)
}

# The planar coordinates of a pattern given to pppDist.
pppCoords <- function(X, name) {
  p <- asPattern(X, name)
  if (nrow(p) && ncol(p) != 2L) fail("%s: spatstat's distances are for planar patterns, not %d coordinates", name, ncol(p))
  if (!nrow(p)) p <- matrix(0, 0L, 2L)
  p
}

# The point-to-point distances, as spatstat's crossdist computes them.
crossDistances <- function(a, b) {
  if (!nrow(a) || !nrow(b)) return(matrix(0, nrow(a), nrow(b)))
  dx <- outer(a[, 1L], b[, 1L], "-")
  dy <- outer(a[, 2L], b[, 2L], "-")
  sqrt(dx * dx + dy * dy)
}

# A perfect matching of the rows and columns of `allowed` (a logical n x n
# matrix), or NULL: augmenting paths from every row in turn.
perfectMatching <- function(allowed) {
  n <- nrow(allowed)
  rowOf <- rep(NA_integer_, n)  # the row matched to each column
  for (r in seq_len(n)) {
    seen <- logical(n)
    augment <- function(i) {
      for (j in which(allowed[i, ])) {
        if (seen[j]) next
        seen[j] <<- TRUE
        if (is.na(rowOf[j]) || augment(rowOf[j])) {
          rowOf[j] <<- i
          return(TRUE)
        }
      }
      FALSE
    }
    if (!augment(r)) return(NULL)
  }
  colOf <- integer(n)
  colOf[rowOf] <- seq_len(n)
  colOf
}

# The bottleneck matching of two patterns of n points each: the least
# threshold t among the capped pair costs for which a perfect matching
# uses pairs of cost at most t only, by bisection over the sorted costs.
bottleneck <- function(capped) {
  costs <- sort(unique(as.vector(capped)))
  lo <- 1L
  hi <- length(costs)
  best <- perfectMatching(capped <= costs[hi])
  while (lo < hi) {
    mid <- (lo + hi) %/% 2L
    m <- perfectMatching(capped <= costs[mid])
    if (is.null(m)) lo <- mid + 1L else { hi <- mid; best <- m }
  }
  list(dist = costs[hi], match1 = best)
}

pppDist <- function(X, Y, type = c("spa", "ace"), cutoff = 1, q = 1, matching = TRUE) {
  type <- match.arg(type)
  a <- pppCoords(X, "X")
  b <- pppCoords(Y, "Y")
  if (!is.numeric(cutoff) || length(cutoff) != 1L || !is.finite(cutoff) || cutoff <= 0)
    fail("cutoff must be one finite positive number")
  if (!isTRUE(matching) && !isFALSE(matching)) fail("matching must be TRUE or FALSE")
  if (!is.numeric(q) || length(q) != 1L || is.na(q) || q < 1)
    fail("q must be one number of at least 1 (Inf for the bottleneck distance)")
  n1 <- nrow(a)
  n2 <- nrow(b)
  n <- max(n1, n2)
  match1 <- rep(NA_integer_, n1)
  if (n == 0L) {
    dist <- 0
  } else if (n1 != n2 && (type == "ace" || is.infinite(q) || min(n1, n2) == 0L)) {
    # Patterns of different sizes: "ace" is the cutoff, and so is "spa" for
    # q = Inf (an unmatched point costs the cutoff) or an empty pattern.
    dist <- cutoff
    if (type == "spa" && min(n1, n2) > 0L) {
      capped <- pmin(crossDistances(a, b), cutoff)
      r <- optimalDist(a, b, insertCost = cutoff / 2, deleteCost = cutoff / 2)
      match1 <- r$match1
    }
  } else if (is.infinite(q)) {
    capped <- pmin(crossDistances(a, b), cutoff)
    r <- bottleneck(capped)
    dist <- r$dist
    match1 <- r$match1
    match1[capped[cbind(seq_len(n1), match1)] >= cutoff] <- NA_integer_
  } else {
    # The least-cost matching in which a pair costs its distance to the
    # power q and a point left over half the cutoff's: a pair is made
    # exactly when it costs less than the cutoff, so the sum is the least
    # sum of min(distance, cutoff)^q over the assignments.
    half <- cutoff^q / 2
    r <- optimalDist(a, b, insertCost = half, deleteCost = half, power = q)  # marks: none, as in pppdist
    match1 <- r$match1
    d <- crossDistances(a, b)
    # The n assigned costs in the order spatstat lists them: by the points
    # of Y, then the cutoff for every point of X left over.
    costs <- rep(cutoff, n)
    matched <- !is.na(r$match2)
    costs[which(matched)] <- pmin(d[cbind(r$match2[matched], which(matched))], cutoff)
    dist <- qMean(costs, q)
  }
  if (!matching) return(dist)
  m <- structure(list(dist = dist, match1 = match1, x = a, y = b, type = type, cutoff = cutoff, q = q),
                 class = "pointproto_pppdist")
  as.pppmatching(m, X, Y)
}

as.pppmatching <- function(x, ...) UseMethod("as.pppmatching")

# A matching of the library (or of pppDist) as spatstat's pppmatching: the
# pairs of the matching, and the points left over paired in order (each
# such pair costs the cutoff, so spatstat's matchingdist gives the same
# distance and sees every point of the smaller pattern matched).
as.pppmatching.pointproto_pppdist <- function(x, X = NULL, Y = NULL, ...) {
  pppmatchingOf(x$match1, x$x, x$y, X, Y, x$type, x$cutoff, x$q, x$dist)
}

as.pppmatching.pointproto_stdist <- function(x, X = NULL, Y = NULL, type = "spa", cutoff = NULL,
                                             q = x$settings$power, ...) {
  pppmatchingOf(x$match1, x$x, x$y, X, Y, type, cutoff, q, NULL)
}

pppmatchingOf <- function(match1, a, b, X, Y, type, cutoff, q, dist) {
  if (!requireNamespace("spatstat.geom", quietly = TRUE))
    fail("as.pppmatching needs the package spatstat.geom")
  asPpp <- function(P, p) {
    if (inherits(P, "ppp")) return(P)
    all <- rbind(a, b)
    w <- if (nrow(all)) spatstat.geom::owin(range(all[, 1L]) + c(-0.5, 0.5), range(all[, 2L]) + c(-0.5, 0.5))
         else spatstat.geom::owin()
    spatstat.geom::ppp(p[, 1L], p[, 2L], window = w)
  }
  X <- asPpp(X, a)
  Y <- asPpp(Y, b)
  n1 <- nrow(a)
  n2 <- nrow(b)
  am <- matrix(0, n1, n2)
  i <- which(!is.na(match1))
  am[cbind(i, match1[i])] <- 1
  leftX <- which(rowSums(am) == 0)
  leftY <- which(colSums(am) == 0)
  k <- min(length(leftX), length(leftY))
  if (k) am[cbind(leftX[seq_len(k)], leftY[seq_len(k)])] <- 1
  spatstat.geom::pppmatching(X, Y, am, type, cutoff, q, dist)
}

# distMatrix's "spa" and "ace": spatstat's distances between every pair of
# a collection (or of two), from the optimal matrix with both unmatched
# costs cutoff^q / 2 and power q: ((D + cutoff^q |n1 - n2| / 2) / max(n1,
# n2))^(1 / q), which equals pppDist's value up to the rounding of the two
# forms; q = Inf pair by pair.
pppDistMatrix <- function(x, y, type, cutoff = 1, q = 1, threads = 0L) {
  if (!is.numeric(cutoff) || length(cutoff) != 1L || !is.finite(cutoff) || cutoff <= 0)
    fail("cutoff must be one finite positive number")
  if (!is.numeric(q) || length(q) != 1L || is.na(q) || q < 1)
    fail("q must be one number of at least 1 (Inf for the bottleneck distance)")
  a <- collectionItems(x, TRUE, "x")
  b <- if (is.null(y)) a else collectionItems(y, TRUE, "y")
  for (it in list(a, b)) if (it$nDims != 2L && length(unlist(it$items)))
    fail("spatstat's distances are for planar patterns, not %d coordinates", it$nDims)
  sizesA <- lengths(a$items) / max(1L, a$nDims)
  sizesB <- lengths(b$items) / max(1L, b$nDims)
  pairValue <- function(n1, n2, d) {
    n <- max(n1, n2)
    if (n == 0) return(0)
    if (n1 != n2 && (type == "ace" || min(n1, n2) == 0)) return(cutoff)
    ((d + cutoff^q * abs(n1 - n2) / 2) / n)^(1 / q)
  }
  patternsOf <- function(it) lapply(it$items, function(v) matrix(v, ncol = 2L))
  if (is.infinite(q)) {
    pa <- patternsOf(a)
    pb <- patternsOf(b)
    one <- function(i, j) pppDist(pa[[i]], pb[[j]], type = type, cutoff = cutoff, q = Inf, matching = FALSE)
  } else {
    half <- cutoff^q / 2
    d <- distMatrix(lapply(a$items, matrix, ncol = 2L), if (!is.null(y)) lapply(b$items, matrix, ncol = 2L),
                    method = "optimal", insertCost = half, deleteCost = half, power = q, threads = threads)
    full <- if (is.null(y)) as.matrix(d) else d
    one <- function(i, j) pairValue(sizesA[i], sizesB[j], full[i, j])
  }
  if (!is.null(y)) {
    out <- outer(seq_along(sizesA), seq_along(sizesB), Vectorize(one))
    dimnames(out) <- list(a$names, b$names)
    return(out)
  }
  n <- length(sizesA)
  v <- unlist(lapply(seq_len(max(n - 1L, 0L)), function(i) vapply((i + 1L):n, function(j) one(i, j), 0)))
  structure(as.double(v), Size = n, Labels = a$names, Diag = FALSE, Upper = FALSE, method = type,
            class = "dist")
}
