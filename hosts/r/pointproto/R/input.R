# Checking and converting the inputs of the package's functions.
#
# Every function here either returns a value ready for a .C call (doubles,
# 32-bit integers, patterns column-major) or stops with a message that names
# the argument and the first bad element. Nothing reaches the compiled code
# before every check has passed.

.int32Max <- 2147483647

# stop() without the internal helper's call in the message.
fail <- function(...) stop(sprintf(...), call. = FALSE)

# The first position of a value that is not a finite number, with a word for
# what is wrong with it; NULL when every value is finite.
firstNotFinite <- function(v) {
  bad <- which(!is.finite(v))
  if (!length(bad)) return(NULL)
  i <- bad[1L]
  what <- if (is.nan(v[i])) "NaN" else if (is.na(v[i])) "NA" else "infinite"
  list(index = i, what = what)
}

# A count or a length that the compiled routines take as a 32-bit int.
checkCount <- function(n, name) {
  if (n > .int32Max) fail("%s: %s is beyond 32-bit (at most %d)", name, format(n, scientific = FALSE), .int32Max)
  as.integer(n)
}

# One number: finite, optionally not negative or positive.
scalarDouble <- function(v, name, min = -Inf, positive = FALSE) {
  if (!is.numeric(v) || length(v) != 1L) fail("%s must be one number", name)
  if (!is.finite(v)) fail("%s is %s; it must be a finite number", name, firstNotFinite(v)$what)
  if (v < min) fail("%s is %s; it must not be negative", name, format(v))
  if (positive && v <= 0) fail("%s is %s; it must be positive", name, format(v))
  as.double(v)
}

# One whole number within the range of a 32-bit int.
scalarInt <- function(v, name, min = -.int32Max) {
  if (!is.numeric(v) || length(v) != 1L) fail("%s must be one whole number", name)
  if (!is.finite(v)) fail("%s is %s; it must be a whole number", name, firstNotFinite(v)$what)
  if (v != trunc(v)) fail("%s is %s; it must be a whole number", name, format(v))
  if (abs(v) > .int32Max) fail("%s is %s, beyond 32-bit", name, format(v, scientific = FALSE))
  if (v < min) fail("%s is %s; it must be at least %d", name, format(v), min)
  as.integer(v)
}

# A per-coordinate setting: one value for every coordinate or nDims values.
perDim <- function(v, nDims, name, integer = FALSE, min = -Inf) {
  if (!is.numeric(v)) fail("%s must be numeric, not %s", name, class(v)[1L])
  if (length(v) == 1L) v <- rep(v, nDims)
  if (length(v) != nDims) fail("%s has %d entries; expected 1 or nDims = %d", name, length(v), nDims)
  bad <- firstNotFinite(v)
  if (!is.null(bad)) fail("%s: element %d is %s", name, bad$index, bad$what)
  low <- which(v < min)
  if (length(low)) fail("%s: element %d is %s; it must be at least %s", name, low[1L], format(v[low[1L]]), format(min))
  if (integer) {
    frac <- which(v != trunc(v))
    if (length(frac)) fail("%s: element %d is %s; it must be a whole number", name, frac[1L], format(v[frac[1L]]))
    big <- which(abs(v) > .int32Max)
    if (length(big)) fail("%s: element %d is %s, beyond 32-bit", name, big[1L], format(v[big[1L]], scientific = FALSE))
    return(as.integer(v))
  }
  as.double(v)
}

# --- spike trains --------------------------------------------------------------

# A spike train: a numeric vector of finite times, returned sorted ascending
# (with the permutation that sorts it, so matchings can be given back in the
# caller's order).
asTrain <- function(x, name) {
  if (is.matrix(x) || is.data.frame(x)) {
    if (NCOL(x) != 1L) fail("%s: a spike train has one column of times, not %d", name, NCOL(x))
    x <- x[, 1L, drop = TRUE]
  }
  if (!is.numeric(x)) fail("%s must be a numeric vector of times, not %s", name, class(x)[1L])
  x <- as.vector(x)
  bad <- firstNotFinite(x)
  if (!is.null(bad)) fail("%s: time %d is %s", name, bad$index, bad$what)
  checkCount(length(x), sprintf("%s: the number of times", name))
  o <- order(x, method = "radix")
  list(times = as.double(x[o]), order = o)
}

# A collection of spike trains: a list of numeric vectors, or a data.frame
# with a label column and one column of times, or times with `labels`.
# Returns the trains (each sorted), the flat times and their labels.
asTrainCollection <- function(x, labels = NULL, nPatterns = NULL, name = "x", label = "label") {
  if (!is.null(labels)) {
    if (is.list(x) && !is.data.frame(x)) fail("%s: give either a list of trains or times with labels, not both", name)
    times <- asTrain(x, name)
    lab <- asLabels(labels, length(times$times), nPatterns, "labels")
    lab$labels <- lab$labels[times$order]
    trains <- split(times$times, factor(lab$labels, levels = seq_len(lab$nPatterns)))
    names(trains) <- NULL
  } else if (is.data.frame(x)) {
    if (!label %in% names(x)) fail("%s: a data.frame collection needs a label column named '%s'", name, label)
    other <- setdiff(names(x), label)
    if (length(other) != 1L) fail("%s: a data.frame of trains has a label column and one column of times, not %d", name, length(other))
    return(asTrainCollection(x[[other]], labels = x[[label]], nPatterns = nPatterns, name = sprintf("%s$%s", name, other)))
  } else if (is.list(x)) {
    if (!is.null(nPatterns)) fail("nPatterns is set by the list of trains; leave it out")
    trains <- vector("list", length(x))
    for (p in seq_along(x)) trains[[p]] <- asTrain(x[[p]], sprintf("%s[[%d]]", name, p))$times
  } else {
    fail("%s must be a list of spike trains (numeric vectors), or a data.frame with a '%s' column, or times with labels", name, label)
  }
  if (!length(trains)) fail("%s: the collection is empty (no trains)", name)
  checkCount(length(trains), sprintf("%s: the number of trains", name))
  sizes <- lengths(trains)
  nPoints <- sum(as.double(sizes))
  checkCount(nPoints, sprintf("%s: the number of times", name))
  list(trains = trains, points = as.double(unlist(trains, use.names = FALSE)),
       labels = rep.int(seq_along(trains), sizes), nPatterns = length(trains), sizes = sizes)
}

# Labels of a collection given point by point: whole numbers in
# 1 ... nPatterns (a factor counts its levels). nPatterns defaults to the
# largest label.
asLabels <- function(labels, nPoints, nPatterns, name) {
  if (is.factor(labels)) {
    if (is.null(nPatterns)) nPatterns <- nlevels(labels)
    labels <- as.integer(labels)
  }
  if (!is.numeric(labels)) fail("%s must be numeric or a factor, not %s", name, class(labels)[1L])
  if (length(labels) != nPoints) fail("%s has %d entries for %d points", name, length(labels), nPoints)
  bad <- firstNotFinite(labels)
  if (!is.null(bad)) fail("%s: element %d is %s", name, bad$index, bad$what)
  big <- which(abs(labels) > .int32Max)
  if (length(big)) fail("%s: element %d is %s, beyond 32-bit", name, big[1L], format(labels[big[1L]], scientific = FALSE))
  if (is.null(nPatterns)) nPatterns <- if (nPoints) max(labels) else 0
  nPatterns <- scalarInt(nPatterns, "nPatterns", min = 0L)
  out <- which(labels < 1 | labels > nPatterns | labels != trunc(labels))
  if (length(out)) fail("%s: element %d is %s; labels are whole numbers in 1 ... nPatterns = %d", name, out[1L], format(labels[out[1L]]), nPatterns)
  list(labels = as.integer(labels), nPatterns = nPatterns)
}

# --- point patterns -------------------------------------------------------------

# Coordinates of a spatstat object, or NULL for anything else.
spatstatCoords <- function(x) {
  if (!inherits(x, c("ppp", "pp3", "ppx"))) return(NULL)
  if (requireNamespace("spatstat.geom", quietly = TRUE)) {
    return(as.matrix(as.data.frame(spatstat.geom::coords(x))))
  }
  if (inherits(x, "ppp")) return(cbind(x = x$x, y = x$y))
  fail("spatstat.geom is needed to read a %s object", class(x)[1L])
}

# A point pattern: a numeric matrix with one row per point, a data.frame of
# numeric coordinate columns, a numeric vector (one coordinate), or a
# spatstat ppp / pp3. Returns the matrix of doubles.
asPattern <- function(x, name) {
  sp <- spatstatCoords(x)
  if (!is.null(sp)) x <- sp
  if (is.data.frame(x)) {
    num <- vapply(x, is.numeric, logical(1))
    if (!all(num)) fail("%s: column '%s' is not numeric", name, names(x)[which(!num)[1L]])
    x <- as.matrix(x)
    if (!ncol(x)) fail("%s: a pattern needs at least one coordinate column", name)
  }
  if (is.null(dim(x))) {
    if (!is.numeric(x)) fail("%s must be a numeric matrix (one row per point), not %s", name, class(x)[1L])
    x <- matrix(x, ncol = 1L)
  }
  if (!is.numeric(x) || length(dim(x)) != 2L) fail("%s must be a numeric matrix (one row per point), not %s", name, class(x)[1L])
  if (ncol(x) < 1L) fail("%s: a pattern needs at least one coordinate", name)
  bad <- firstNotFinite(x)
  if (!is.null(bad)) {
    i <- (bad$index - 1L) %% nrow(x) + 1L
    k <- (bad$index - 1L) %/% nrow(x) + 1L
    fail("%s: point %d, coordinate %d is %s", name, i, k, bad$what)
  }
  checkCount(nrow(x), sprintf("%s: the number of points", name))
  checkCount(as.double(nrow(x)) * ncol(x), sprintf("%s: the number of coordinates", name))
  storage.mode(x) <- "double"
  dimnames(x) <- NULL
  x
}

# A collection of point patterns: a list (also a spatstat solist or anylist)
# of patterns, a data.frame with a label column and the coordinate columns,
# or one pattern with `labels`. Returns the points column-major in
# collection order, their labels, nPatterns and nDims.
asPatternCollection <- function(x, labels = NULL, nPatterns = NULL, name = "x", label = "label") {
  if (!is.null(labels)) {
    if (is.list(x) && !is.data.frame(x)) fail("%s: give either a list of patterns or points with labels, not both", name)
    points <- asPattern(x, name)
    lab <- asLabels(labels, nrow(points), nPatterns, "labels")
    return(patternCollection(points, lab$labels, lab$nPatterns, name))
  }
  if (is.data.frame(x)) {
    if (!label %in% names(x)) fail("%s: a data.frame collection needs a label column named '%s'", name, label)
    return(asPatternCollection(x[setdiff(names(x), label)], labels = x[[label]], nPatterns = nPatterns, name = name))
  }
  if (!is.null(spatstatCoords(x))) fail("%s: one pattern is not a collection; give a list of patterns (solist) or labels", name)
  if (!is.list(x)) fail("%s must be a list of point patterns, or a data.frame with a '%s' column, or points with labels", name, label)
  if (!is.null(nPatterns)) fail("nPatterns is set by the list of patterns; leave it out")
  if (!length(x)) fail("%s: the collection is empty (no patterns)", name)
  checkCount(length(x), sprintf("%s: the number of patterns", name))
  pats <- vector("list", length(x))
  for (p in seq_along(x)) {
    pats[[p]] <- asPattern(x[[p]], sprintf("%s[[%d]]", name, p))
    if (ncol(pats[[p]]) != ncol(pats[[1L]]))
      fail("%s[[%d]] has %d coordinates; %s[[1]] has %d", name, p, ncol(pats[[p]]), name, ncol(pats[[1L]]))
  }
  sizes <- vapply(pats, nrow, integer(1))
  checkCount(sum(as.double(sizes)), sprintf("%s: the number of points", name))
  points <- do.call(rbind, pats)
  patternCollection(points, rep.int(seq_along(pats), sizes), length(pats), name)
}

patternCollection <- function(points, labels, nPatterns, name) {
  if (nPatterns < 1L) fail("%s: the collection is empty (no patterns)", name)
  nPoints <- nrow(points)
  checkCount(as.double(nPoints) * ncol(points), sprintf("%s: the number of coordinates", name))
  list(points = points, labels = as.integer(labels), nPatterns = as.integer(nPatterns),
       nPoints = nPoints, nDims = ncol(points),
       sizes = tabulate(labels, nbins = nPatterns))
}

# Pattern weights: one finite, non-negative weight per pattern (default 1).
asPatternWeights <- function(w, nPatterns) {
  if (is.null(w)) return(rep(1, nPatterns))
  if (!is.numeric(w)) fail("patternWeights must be numeric, not %s", class(w)[1L])
  if (length(w) != nPatterns) fail("patternWeights has %d entries; expected nPatterns = %d", length(w), nPatterns)
  bad <- firstNotFinite(w)
  if (!is.null(bad)) fail("patternWeights: element %d is %s", bad$index, bad$what)
  neg <- which(w < 0)
  if (length(neg)) fail("patternWeights: element %d is %s; weights must not be negative", neg[1L], format(w[neg[1L]]))
  as.double(w)
}

# The sums of a distance or an objective stay finite: `bound` is an upper
# bound of every sum the routine forms (counts of points times the costs,
# times the largest pattern weight), computed in double. Costs so large that
# it overflows would turn the result into Inf - Inf = NaN.
checkSums <- function(bound, routine) {
  if (!is.finite(bound))
    fail(paste0("%s: the costs and weights are too large for this input: its sums would ",
                "overflow a double (the points times the costs, times the largest weight, ",
                "must stay below %s)"), routine, format(.Machine$double.xmax))
  invisible(bound)
}

# Matchings from the library's 0-based / -1 form to R's 1-based / NA form.
oneBased <- function(m) {
  m <- as.integer(m)
  m[m < 0L] <- NA_integer_
  m + 1L
}
