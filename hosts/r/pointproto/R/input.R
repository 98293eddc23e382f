# Converting the inputs of the package's functions for the library's checked
# layer: vectors, matrices, data frames, spatstat objects, labels of any
# kind. Only the conversion is done here (a type R cannot hand over, a shape
# that is not a train or a pattern); every rule on the values is the layer's.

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

# One whole number within the range of a 32-bit int.
scalarInt <- function(v, name, min = -.int32Max) {
  if (!is.numeric(v) || length(v) != 1L) fail("%s must be one whole number", name)
  if (!is.finite(v)) fail("%s is %s; it must be a whole number", name, firstNotFinite(v)$what)
  if (v != trunc(v)) fail("%s is %s; it must be a whole number", name, format(v))
  if (abs(v) > .int32Max) fail("%s is %s, beyond 32-bit", name, format(v, scientific = FALSE))
  if (v < min) fail("%s is %s; it must %s", name, format(v),
                    if (min == 0) "not be negative" else sprintf("be at least %d", min))
  as.integer(v)
}

# --- spike trains --------------------------------------------------------------

# A spike train: a numeric vector of times, as given (with the identity
# permutation of its times).
asTrain <- function(x, name) {
  if (is.matrix(x) || is.data.frame(x)) {
    if (NCOL(x) != 1L) fail("%s: a spike train has one column of times, not %d", name, NCOL(x))
    x <- x[, 1L, drop = TRUE]
  }
  if (!is.numeric(x)) fail("%s must be a numeric vector of times, not %s", name, class(x)[1L])
  x <- as.double(as.vector(x))
  # The checked layer sorts the times itself and names a bad time by its
  # position as given.
  list(times = x, order = seq_along(x))
}

# A collection of spike trains: a list of numeric vectors, or a data.frame
# with a label column and one column of times, or times with `labels`.
# Returns the trains (each sorted), the flat times, their labels and the
# names of the trains (NULL when the collection has none).
asTrainCollection <- function(x, labels = NULL, nPatterns = NULL, name = "x", label = "label") {
  names <- NULL
  rows <- NULL
  if (!is.null(labels)) {
    if (is.list(x) && !is.data.frame(x)) fail("%s: give either a list of trains or times with labels, not both", name)
    times <- asTrain(x, name)
    lab <- asLabels(labels, length(times$times), nPatterns, "labels")
    lab$labels <- lab$labels[times$order]
    groups <- factor(lab$labels, levels = seq_len(lab$nPatterns))
    trains <- split(times$times, groups)
    names(trains) <- NULL
    # The rows of the caller's times in every train.
    rows <- unname(split(times$order, groups))
    names <- lab$names
  } else if (is.data.frame(x)) {
    if (!label %in% names(x)) fail("%s: a data.frame collection needs a label column named '%s'", name, label)
    other <- setdiff(names(x), label)
    if (length(other) != 1L) fail("%s: a data.frame of trains has a label column and one column of times, not %d", name, length(other))
    return(asTrainCollection(x[[other]], labels = x[[label]], nPatterns = nPatterns,
                             name = sprintf("%s$%s", name, other)))
  } else if (is.list(x)) {
    if (!is.null(nPatterns)) fail("nPatterns is set by the list of trains; leave it out")
    trains <- vector("list", length(x))
    for (p in seq_along(x)) trains[[p]] <- asTrain(x[[p]], sprintf("%s[[%d]]", name, p))$times
    names <- listNames(x)
  } else {
    fail("%s must be a list of spike trains (numeric vectors), or a data.frame with a '%s' column, or times with labels", name, label)
  }
  if (!length(trains)) fail("%s: the collection is empty (no trains)", name)
  checkCount(length(trains), sprintf("%s: the number of trains", name))
  sizes <- lengths(trains)
  nPoints <- sum(as.double(sizes))
  checkCount(nPoints, sprintf("%s: the number of times", name))
  list(trains = trains, points = as.double(unlist(trains, use.names = FALSE)),
       labels = rep.int(seq_along(trains), sizes), nPatterns = length(trains), sizes = sizes,
       names = names, rows = rows, name = name)
}

# The names of a list, or NULL when it has none (or not all of them).
listNames <- function(x) {
  n <- names(x)
  if (is.null(n) || anyNA(n) || !all(nzchar(n))) NULL else n
}

# Labels of a collection given point by point, as pattern numbers 1 ...
# nPatterns with the names of the patterns:
#  - a factor: its levels are the patterns, in their order (a level without
#    points is an empty pattern);
#  - character or logical labels: each distinct value a pattern, in order of
#    first appearance;
#  - numbers: the pattern numbers themselves, whole numbers in 1 ...
#    nPatterns (default: the largest label), without names.
asLabels <- function(labels, nPoints, nPatterns, name) {
  if (length(labels) != nPoints) fail("%s has %d entries for %d points", name, length(labels), nPoints)
  names <- NULL
  if (is.factor(labels) || is.character(labels) || is.logical(labels)) {
    if (anyNA(labels)) fail("%s: element %d is NA", name, which(is.na(labels))[1L])
    if (!is.factor(labels)) labels <- factor(labels, levels = unique(labels))
    names <- levels(labels)
    if (is.null(nPatterns)) nPatterns <- nlevels(labels)
    labels <- as.integer(labels)
  }
  if (!is.numeric(labels)) fail("%s must be numbers, characters or a factor, not %s", name, class(labels)[1L])
  bad <- firstNotFinite(labels)
  if (!is.null(bad)) fail("%s: element %d is %s", name, bad$index, bad$what)
  big <- which(abs(labels) > .int32Max)
  if (length(big)) fail("%s: element %d is %s, beyond 32-bit", name, big[1L], format(labels[big[1L]], scientific = FALSE))
  if (is.null(nPatterns)) nPatterns <- if (nPoints) max(labels) else 0
  nPatterns <- scalarInt(nPatterns, "nPatterns", min = 0L)
  out <- which(labels < 1 | labels > nPatterns | labels != trunc(labels))
  if (length(out)) fail("%s: element %d is %s; labels are whole numbers in 1 ... nPatterns = %d", name, out[1L], format(labels[out[1L]]), nPatterns)
  if (!is.null(names) && length(names) != nPatterns) names <- NULL
  list(labels = as.integer(labels), nPatterns = nPatterns, names = names)
}

# --- point patterns -------------------------------------------------------------

# The categories of the points of a multitype spatstat pattern (factor
# marks) as character strings, or NULL.
spatstatMarks <- function(x) {
  if (!inherits(x, c("ppp", "pp3", "ppx")) || !requireNamespace("spatstat.geom", quietly = TRUE)) return(NULL)
  if (!spatstat.geom::is.multitype(x)) return(NULL)
  as.character(spatstat.geom::marks(x))
}

# The categories of two patterns as integer codes over the union of their
# values; NULL when neither has any.
markCodes <- function(m1, m2, n1, n2) {
  if (is.null(m1) && is.null(m2)) return(NULL)
  check <- function(m, n, name) {
    if (is.null(m)) fail("%s has no marks while the other pattern has: give both or neither", name)
    if (is.factor(m)) m <- as.character(m)
    if (!is.atomic(m) || length(m) != n) fail("the marks of %s have %d entries for %d points", name, length(m), n)
    if (anyNA(m)) fail("the marks of %s: element %d is NA", name, which(is.na(m))[1L])
    as.character(m)
  }
  m1 <- check(m1, n1, "x")
  m2 <- check(m2, n2, "y")
  levels <- unique(c(m1, m2))
  list(match(m1, levels), match(m2, levels))
}

# Coordinates of a spatstat object, or NULL for anything else.
spatstatCoords <- function(x) {
  if (!inherits(x, c("ppp", "pp3", "ppx"))) return(NULL)
  if (requireNamespace("spatstat.geom", quietly = TRUE)) {
    return(asNumericMatrix(as.data.frame(spatstat.geom::coords(x))))
  }
  if (inherits(x, "ppp")) return(cbind(x = x$x, y = x$y))
  fail("spatstat.geom is needed to read a %s object", class(x)[1L])
}

# A data.frame of numeric columns as a double matrix (also with no rows,
# where as.matrix() would give a logical matrix).
asNumericMatrix <- function(df) {
  matrix(as.double(unlist(df, use.names = FALSE)), nrow = nrow(df), ncol = length(df))
}

# The point patterns of a spatstat hyperframe: its one column of patterns.
hyperframePatterns <- function(x, name) {
  if (!inherits(x, "hyperframe")) return(x)
  cols <- names(x)
  isPatterns <- vapply(cols, function(k) {
    v <- x[, k, drop = TRUE]
    is.list(v) && length(v) > 0L && all(vapply(v, function(p) !is.null(spatstatCoords(p)), logical(1)))
  }, logical(1))
  if (sum(isPatterns) != 1L)
    fail("%s: a hyperframe with %d columns of point patterns; give the column, as %s$name",
         name, sum(isPatterns), name)
  x[, cols[isPatterns], drop = TRUE]
}

# A point pattern: a numeric matrix with one row per point, a data.frame of
# numeric coordinate columns, a numeric vector (one coordinate), or a
# spatstat ppp / pp3. A pattern may have no points. Returns the matrix of
# doubles.
asPattern <- function(x, name) {
  sp <- spatstatCoords(x)
  if (!is.null(sp)) x <- sp
  if (is.data.frame(x)) {
    num <- vapply(x, is.numeric, logical(1))
    if (!all(num)) fail("%s: column '%s' is not numeric", name, names(x)[which(!num)[1L]])
    if (!ncol(x)) fail("%s: a pattern needs at least one coordinate column", name)
    x <- asNumericMatrix(x)
  }
  if (is.null(dim(x))) {
    if (!is.numeric(x)) fail("%s must be a numeric matrix (one row per point), not %s", name, class(x)[1L])
    x <- matrix(x, ncol = 1L)
  }
  if (!is.numeric(x) || length(dim(x)) != 2L) fail("%s must be a numeric matrix (one row per point), not %s", name, class(x)[1L])
  if (ncol(x) < 1L) fail("%s: a pattern needs at least one coordinate", name)
  storage.mode(x) <- "double"
  dimnames(x) <- NULL
  x
}

# Two patterns of one distance: a pattern without points takes the other's
# number of coordinates (a numeric(0) is a pattern of any dimension).
asPatternPair <- function(x, y) {
  p1 <- asPattern(x, "x")
  p2 <- asPattern(y, "y")
  if (ncol(p2) != ncol(p1)) {
    if (!nrow(p1)) p1 <- matrix(0, 0L, ncol(p2))
    else if (!nrow(p2)) p2 <- matrix(0, 0L, ncol(p1))
    else fail("y has %d coordinates; x has %d", ncol(p2), ncol(p1))
  }
  list(p1, p2)
}

# A collection of point patterns: a list (also a spatstat solist or anylist,
# or a hyperframe with one column of patterns) of patterns, a data.frame with
# a label column and the coordinate columns, or one pattern with `labels`.
# Returns the points column-major in collection order, their labels,
# nPatterns, nDims, the patterns as matrices and their names.
asPatternCollection <- function(x, labels = NULL, nPatterns = NULL, name = "x", label = "label") {
  x <- hyperframePatterns(x, name)
  if (!is.null(labels)) {
    if (is.list(x) && !is.data.frame(x)) fail("%s: give either a list of patterns or points with labels, not both", name)
    points <- asPattern(x, name)
    lab <- asLabels(labels, nrow(points), nPatterns, "labels")
    return(patternCollection(points, lab$labels, lab$nPatterns, name, lab$names, fromList = FALSE))
  }
  if (is.data.frame(x)) {
    if (!label %in% names(x)) fail("%s: a data.frame collection needs a label column named '%s'", name, label)
    return(asPatternCollection(x[setdiff(names(x), label)], labels = x[[label]], nPatterns = nPatterns,
                               name = name))
  }
  if (!is.null(spatstatCoords(x))) fail("%s: one pattern is not a collection; give a list of patterns (solist) or labels", name)
  if (!is.list(x)) fail("%s must be a list of point patterns, or a data.frame with a '%s' column, or points with labels", name, label)
  if (!is.null(nPatterns)) fail("nPatterns is set by the list of patterns; leave it out")
  if (!length(x)) fail("%s: the collection is empty (no patterns)", name)
  checkCount(length(x), sprintf("%s: the number of patterns", name))
  pats <- vector("list", length(x))
  for (p in seq_along(x)) pats[[p]] <- asPattern(x[[p]], sprintf("%s[[%d]]", name, p))
  # The coordinates of the first pattern with points; a pattern without
  # points takes them.
  sizes <- vapply(pats, nrow, integer(1))
  first <- if (any(sizes > 0L)) which(sizes > 0L)[1L] else 1L
  nDims <- ncol(pats[[first]])
  for (p in seq_along(pats)) {
    if (ncol(pats[[p]]) == nDims) next
    if (!sizes[p]) pats[[p]] <- matrix(0, 0L, nDims)
    else fail("%s[[%d]] has %d coordinates; %s[[%d]] has %d", name, p, ncol(pats[[p]]), name, first, nDims)
  }
  checkCount(sum(as.double(sizes)), sprintf("%s: the number of points", name))
  points <- do.call(rbind, pats)
  patternCollection(points, rep.int(seq_along(pats), sizes), length(pats), name, listNames(x))
}

patternCollection <- function(points, labels, nPatterns, name, names = NULL, fromList = TRUE) {
  if (nPatterns < 1L) fail("%s: the collection is empty (no patterns)", name)
  nPoints <- nrow(points)
  checkCount(as.double(nPoints) * ncol(points), sprintf("%s: the number of coordinates", name))
  labels <- as.integer(labels)
  rows <- split(seq_len(nPoints), factor(labels, levels = seq_len(nPatterns)))
  list(points = points, labels = labels, nPatterns = as.integer(nPatterns),
       nPoints = nPoints, nDims = ncol(points),
       sizes = tabulate(labels, nbins = nPatterns), names = names, fromList = fromList,
       patterns = unname(lapply(rows, function(i) points[i, , drop = FALSE])))
}

# Matchings from the library's 0-based / -1 form to R's 1-based / NA form.
oneBased <- function(m) {
  m <- as.integer(m)
  m[m < 0L] <- NA_integer_
  m + 1L
}
