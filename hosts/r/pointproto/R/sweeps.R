# Spike-train distances beyond one number at one cost, through the library's
# checked layer: the edit distance at many shift costs at once and as a
# function of the shift cost, the multi-unit edit distance (spikes that
# carry the unit that fired them) and the van Rossum distance.

# Distances of one pair without a matching (count of them: one per value of
# a list setting), with the units of the times when given.
checkedValues <- function(metric, routine, x, y, settings, units = NULL, count = 1L) {
  m <- registry("metrics")[[metric]]
  r <- .Call(C_pp_distanceValues, m$id, as.double(x), as.double(y), settingValues(settings),
             units[[1L]], units[[2L]], as.integer(count))
  # A per-train setting takes one value, or x's then y's.
  if (inherits(r, "pointproto_refusal")) refuse(r, routine, pointWhere(TRUE), list(nPatterns = 2L))
  r
}

# vpAlg at every shift cost of q: a numeric vector named by the costs.
vpSweep <- function(t1, t2, q, insertCost, deleteCost) {
  if (!is.numeric(q) || !length(q) || is.object(q))
    fail("shiftCosts must be a numeric vector of one or more shift costs")
  d <- checkedValues("vp", "vpAlg", t1, t2,
                     list(shiftCosts = q, insertCost = insertCost, deleteCost = deleteCost),
                     count = length(q))
  names(d) <- as.character(q)
  d
}

# --- the edit distance as a function of the shift cost -------------------------

vpProfile <- function(x, y, insertCost = 1, deleteCost = 1) {
  t1 <- asTrain(x, "x")$times
  t2 <- asTrain(y, "y")$times
  s <- list(insertCost = insertCost, deleteCost = deleteCost)
  r <- .Call(C_pp_vpProfile, t1, t2, settingValues(s))
  if (inherits(r, "pointproto_refusal")) refuse(r, "vpProfile", pointWhere(TRUE))
  structure(list(breakpoints = r$from, slopes = r$slope, intercepts = r$intercept,
                 pairs = as.integer(r$pairs), x = t1, y = t2, settings = settingValues(s)),
            class = "pointproto_vp_profile")
}

# The profile's distance at shift costs q: the piece holding each q (at
# q = Inf the last piece, whose slope is 0).
profileValue <- function(object, q) {
  if (!is.numeric(q) || anyNA(q) || any(q < 0)) fail("q must be shift costs: numbers >= 0, not NA")
  piece <- findInterval(q, object$breakpoints)
  v <- object$intercepts[piece] + ifelse(is.infinite(q), 0, object$slopes[piece] * q)
  names(v) <- names(q)
  v
}

print.pointproto_vp_profile <- function(x, ...) {
  n <- length(x$breakpoints)
  cat(sprintf("vpProfile: the edit distance of trains of %d and %d times as a function of the shift cost q,\n",
              length(x$x), length(x$y)))
  cat(sprintf("  %d linear piece%s (distance = slope * q + intercept from q on):\n", n, if (n == 1L) "" else "s"))
  print(data.frame(from = x$breakpoints, to = c(x$breakpoints[-1L], Inf), slope = x$slopes,
                   intercept = x$intercepts, pairs = x$pairs), row.names = FALSE)
  invisible(x)
}

plot.pointproto_vp_profile <- function(x, qmax = NULL, main = "vpProfile", xlab = "shift cost q",
                                       ylab = "distance", ...) {
  b <- x$breakpoints
  if (is.null(qmax)) qmax <- if (b[length(b)] > 0) 1.25 * b[length(b)] else 1
  q <- c(b[b <= qmax], qmax)
  graphics::plot(q, profileValue(x, q), type = "l", xlim = c(0, qmax), main = main, xlab = xlab,
                 ylab = ylab, ...)
  inner <- b[b > 0 & b <= qmax]
  if (length(inner)) graphics::points(inner, profileValue(x, inner), pch = 19, col = "blue")
  invisible(NULL)
}

# --- trains whose times carry units ---------------------------------------------

# A train of times with their units: a numeric vector with `units` (one per
# time), a data.frame with a `time` and a `unit` column, or a list of trains,
# one per unit (named by the units, or by position).
unitTrain <- function(x, units, name, unitsName) {
  given <- !is.null(units)
  if (is.data.frame(x)) {
    if (given) fail("%s: the data.frame gives the units; leave %s out", name, unitsName)
    miss <- setdiff(c("time", "unit"), names(x))
    if (length(miss)) fail("%s: a data.frame of a multi-unit train needs a '%s' column", name, miss[1L])
    units <- x$unit
    x <- x$time
    name <- sprintf("%s$time", name)
  } else if (is.list(x)) {
    if (given) fail("%s: the list of trains per unit gives the units; leave %s out", name, unitsName)
    for (u in seq_along(x)) asTrain(x[[u]], sprintf("%s[[%d]]", name, u))
    units <- rep.int(if (is.null(listNames(x))) seq_along(x) else names(x), lengths(x))
    x <- unlist(x, use.names = FALSE)
    if (is.null(x)) x <- numeric(0)
  }
  t <- asTrain(x, name)$times
  if (!is.null(units)) {
    plain <- is.numeric(units) || is.character(units) || is.logical(units)
    if (!(is.factor(units) || plain && !is.object(units)))
      fail("%s must be numbers, characters or a factor, not %s", unitsName, class(units)[1L])
    if (length(units) != length(t))
      fail("%s has %d entries for %d times", unitsName, length(units), length(t))
    if (anyNA(units)) fail("%s: element %d is NA", unitsName, which(is.na(units))[1L])
  }
  list(times = t, units = if (!is.null(units)) as.character(units))
}

# Units of two trains as integer codes over the union of their values.
unitCodes <- function(u1, u2) {
  levels <- unique(c(u1, u2))
  list(match(u1, levels), match(u2, levels))
}

multiunitDist <- function(x, y, unitsX = NULL, unitsY = NULL, shiftCost = 1, labelCost = 1,
                          insertCost = 1, deleteCost = 1) {
  a <- unitTrain(x, unitsX, "x", "unitsX")
  b <- unitTrain(y, unitsY, "y", "unitsY")
  if (is.null(a$units)) fail("x: the units of its times are missing: give unitsX, a data.frame or a list per unit")
  if (is.null(b$units)) fail("y: the units of its times are missing: give unitsY, a data.frame or a list per unit")
  s <- list(shiftCost = shiftCost, labelCost = labelCost, insertCost = insertCost, deleteCost = deleteCost)
  r <- checkedDistance("multiunit", "multiunitDist", a$times, b$times, 1L, s, unitCodes(a$units, b$units))
  structure(list(dist = r$dist, match1 = r$match1, match2 = r$match2, x = a$times, y = b$times,
                 unitsX = a$units, unitsY = b$units, settings = settingValues(s)),
            class = c("pointproto_multiunit", "pointproto_trains_match"))
}

print.pointproto_multiunit <- function(x, ...) {
  cat(sprintf("multiunitDist: distance %s between trains of %d and %d times (%d units)\n",
              format(x$dist, digits = 15), length(x$x), length(x$y),
              length(unique(c(x$unitsX, x$unitsY)))))
  printMatching(x)
  invisible(x)
}

plot.pointproto_multiunit <- function(x, main = "multiunitDist", ...) {
  plot.pointproto_trains_match(x, main = main, ...)
}

vanRossumDist <- function(x, y, timeConstant = 1, unitsX = NULL, unitsY = NULL, unitMixing = 0, timeStop = Inf) {
  a <- unitTrain(x, unitsX, "x", "unitsX")
  b <- unitTrain(y, unitsY, "y", "unitsY")
  s <- list(timeConstant = timeConstant, timeStop = timeStop)
  units <- NULL
  if (!is.null(a$units) || !is.null(b$units)) {
    if (is.null(a$units) || is.null(b$units))
      fail("%s: the units of its times are missing while the other train has them", if (is.null(a$units)) "x" else "y")
    s$unitMixing <- unitMixing
    units <- unitCodes(a$units, b$units)
  }
  checkedValues("vanrossum", "vanRossumDist", a$times, b$times, s, units)
}

# --- matrices of trains with units ----------------------------------------------

# Whether a collection of trains holds trains with units: data frames with
# a unit column, or lists of trains per unit (a one-column data frame is a
# plain train).
unitTrains <- function(x) {
  withUnits <- function(t) is.list(t) && (!is.data.frame(t) || "unit" %in% names(t))
  is.list(x) && !is.data.frame(x) && any(vapply(x, withUnits, NA))
}

# A collection of trains with units: each item a data frame or a list of
# trains per unit (an empty numeric vector is a train without times).
unitCollection <- function(x, name) {
  if (!is.list(x) || is.data.frame(x))
    fail(paste0("%s must be a list of trains with units (data frames with 'time' and 'unit' columns, ",
                "or lists of trains per unit)"), name)
  if (!length(x)) fail("%s: the collection is empty (no trains)", name)
  lapply(seq_along(x), function(p) {
    item <- x[[p]]
    where <- sprintf("%s[[%d]]", name, p)
    if (is.numeric(item) && !length(item)) return(list(times = numeric(0), units = character(0)))
    if (!is.list(item))
      fail("%s: a train with units is a data frame with 'time' and 'unit' columns or a list of trains per unit", where)
    unitTrain(item, NULL, where, "units")
  })
}

# distMatrix over trains with units (metric m: multiunit, or vanrossum with
# unitMixing): the units of both collections coded over their union.
unitMatrix <- function(m, x, y, settings, threads, cl) {
  a <- unitCollection(x, "x")
  b <- if (is.null(y)) NULL else unitCollection(y, "y")
  levels <- unique(unlist(lapply(c(a, b), `[[`, "units"), use.names = FALSE))
  codes <- function(c) match(unlist(lapply(c, `[[`, "units"), use.names = FALSE), levels)
  times <- function(c) lapply(c, `[[`, "times")
  d <- .Call(C_pp_matrixUnits, m$id, times(a), codes(a), if (!is.null(b)) times(b), if (!is.null(b)) codes(b),
             1L, settingValues(settings), threads)
  if (inherits(d, "pointproto_refusal"))
    refuse(d, "distMatrix", itemWhere(TRUE), list(nPatterns = length(a) + if (is.null(b)) 0L else length(b)))
  if (!is.null(b))
    return(matrix(d, nrow = length(a), ncol = length(b), byrow = TRUE, dimnames = list(listNames(x), listNames(y))))
  structure(d, Size = length(a), Labels = listNames(x), Diag = FALSE, Upper = FALSE, method = m$name, call = cl,
            class = "dist")
}

# --- matrices of multitype point patterns ----------------------------------------

# The factor marks of every pattern of a collection of multitype spatstat
# patterns (a list, solist or hyperframe), or NULL when none has them.
patternMarks <- function(x, name) {
  if (is.null(x) || is.data.frame(x)) return(NULL)
  x <- hyperframePatterns(x, name)
  if (!is.list(x)) return(NULL)
  marks <- lapply(x, spatstatMarks)
  if (all(vapply(marks, is.null, NA))) return(NULL)
  for (p in seq_along(x)) if (is.null(marks[[p]]) && NROW(asPattern(x[[p]], name)))
    fail("%s[[%d]] has no marks while other patterns are multitype: give every pattern its marks, or none", name, p)
  marks
}

# distMatrix over patterns with marks (optimal): a and b the collections'
# items as distMatrix reads them, the marks coded over their union.
markedPatternMatrix <- function(m, marksX, marksY, a, b, cross, settings, threads, cl) {
  if (cross && (is.null(marksX) || is.null(marksY)))
    fail("%s has no marks while the other collection has: give both or neither", if (is.null(marksX)) "x" else "y")
  levels <- unique(unlist(c(marksX, marksY), use.names = FALSE))
  codes <- function(marks) match(unlist(marks, use.names = FALSE), levels)
  d <- .Call(C_pp_matrixUnits, m$id, a$items, codes(marksX), if (cross) b$items, if (cross) codes(marksY),
             as.integer(a$nDims), settingValues(settings), threads)
  if (inherits(d, "pointproto_refusal")) refuse(d, "distMatrix", itemWhere(FALSE), list(nDims = a$nDims))
  if (cross)
    return(matrix(d, nrow = length(a$items), ncol = length(b$items), byrow = TRUE, dimnames = list(a$names, b$names)))
  structure(d, Size = length(a$items), Labels = a$names, Diag = FALSE, Upper = FALSE, method = m$name, call = cl,
            class = "dist")
}
