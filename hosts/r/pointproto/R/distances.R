# The distances of the library and the distance matrices, through its
# checked layer: every setting's rule and default is the layer's table, and
# every distance is the direct sum of the matching returned.

stdist <- function(x, y, dimWeights = 1, insertCost = 1, deleteCost = 1, tolerance = 0,
                   searchDepth = 0L, dimKinds = 1L, power = 1, greedyOnly = 1L) {
  pair <- asPatternPair(x, y)
  s <- list(dimWeights = dimWeights, insertCost = insertCost, deleteCost = deleteCost,
            tolerance = tolerance, searchDepth = searchDepth, dimKinds = dimKinds, power = power,
            greedyOnly = greedyOnly)
  r <- checkedDistance("stdist", "stdist", pair[[1L]], pair[[2L]], ncol(pair[[1L]]), s)
  structure(list(dist = r$dist, match1 = r$match1, match2 = r$match2, x = pair[[1L]],
                 y = pair[[2L]], settings = settingValues(s), method = "stdist"),
            class = "pointproto_stdist")
}

vpAlg <- function(x, y, shiftCost = 1, insertCost = 1, deleteCost = 1, shiftCosts = NULL) {
  t1 <- asTrain(x, "x")$times
  t2 <- asTrain(y, "y")$times
  if (!is.null(shiftCosts)) {
    if (!missing(shiftCost)) fail("give shiftCost or shiftCosts, not both")
    return(vpSweep(t1, t2, shiftCosts, insertCost, deleteCost))
  }
  s <- list(shiftCost = shiftCost, insertCost = insertCost, deleteCost = deleteCost)
  r <- checkedDistance("vp", "vpAlg", t1, t2, 1L, s)
  structure(list(dist = r$dist, match1 = r$match1, match2 = r$match2, x = t1, y = t2,
                 settings = settingValues(s)),
            class = "pointproto_trains_match")
}

msuDist <- function(x, y, unmatchedCost = 1, shiftCost = 1) {
  t1 <- asTrain(x, "x")$times
  t2 <- asTrain(y, "y")$times
  s <- list(unmatchedCost = unmatchedCost, shiftCost = shiftCost)
  r <- checkedDistance("msu", "msuDist", t1, t2, 1L, s)
  structure(list(dist = r$dist, match1 = r$match1, match2 = r$match2, x = t1, y = t2,
                 settings = settingValues(s)),
            class = "pointproto_msudist")
}

# The items of a collection for the layer: a list of double vectors (a
# pattern column-major), with the collection's names and its patterns.
collectionItems <- function(x, patterns, name) {
  if (patterns) {
    c <- asPatternCollection(x, name = name)
    list(items = lapply(c$patterns, as.double), nDims = c$nDims, names = c$names)
  } else {
    c <- asTrainCollection(x, name = name)
    list(items = c$trains, nDims = 1L, names = c$names)
  }
}

distMatrix <- function(x, y = NULL, method = "vp", ..., threads = getOption("pointproto.threads", 0L),
                       errors = c("raise", "nan")) {
  cl <- match.call()
  # distMatrix(x, "vp") names the method in second place, as before the
  # cross matrix.
  if (is.character(y) && missing(method)) {
    method <- y
    y <- NULL
  }
  errors <- match.arg(errors)
  if (errors == "nan")
    return(finiteItemsMatrix(x, y, method, list(...), threads, cl))
  if (identical(method, "spa") || identical(method, "ace"))
    return(pppDistMatrix(x, y, method, ..., threads = threads))
  metrics <- Filter(function(m) m$hasMatrices, registry("metrics"))
  method <- match.arg(method, names(metrics))
  settings <- list(...)
  if ("nThreads" %in% names(settings)) {
    threads <- settings$nThreads
    settings$nThreads <- NULL
  }
  m <- metrics[[method]]
  unknown <- setdiff(names(settings), m$settings)
  if (length(unknown) || (length(settings) && is.null(names(settings))) || any(!nzchar(names(settings))))
    fail("unused argument (%s): the settings of %s are %s", paste(unknown, collapse = ", "), method,
         paste(m$settings, collapse = ", "))
  threads <- scalarInt(threads, "threads", min = 0L)
  patterns <- m$items == 2L
  # Trains whose times carry units (see sweeps.R).
  if (!patterns && (method == "multiunit" || unitTrains(x) || unitTrains(y)))
    return(unitMatrix(m, x, y, settings, threads, cl))
  a <- collectionItems(x, patterns, "x")
  b <- if (is.null(y)) a else collectionItems(y, patterns, "y")
  if (b$nDims != a$nDims) {
    if (!length(unlist(b$items))) b$nDims <- a$nDims
    else if (!length(unlist(a$items))) a$nDims <- b$nDims
    else fail("y has %d coordinates; x has %d", b$nDims, a$nDims)
  }
  # The factor marks of multitype patterns are categories (see sweeps.R).
  if (method == "optimal") {
    marksX <- patternMarks(x, "x")
    marksY <- if (is.null(y)) marksX else patternMarks(y, "y")
    if (!is.null(marksX) || !is.null(marksY))
      return(markedPatternMatrix(m, marksX, marksY, a, b, !is.null(y), settings, threads, cl))
  }
  # A list setting (several shift costs) gives one matrix per value.
  table <- settingTable()
  lists <- intersect(names(settings), table$name[table$shape == 4L])
  count <- if (length(lists)) max(1L, length(settings[[lists[1L]]])) else 1L
  d <- .Call(C_pp_matrix, m$id, a$items, if (is.null(y)) NULL else b$items, as.integer(a$nDims),
             settingValues(settings), threads, as.double(count))
  if (inherits(d, "pointproto_refusal"))
    refuse(d, "distMatrix", itemWhere(!patterns),
           list(nDims = a$nDims, nPatterns = length(a$items) + if (is.null(y)) 0L else length(b$items)))
  one <- function(v) {
    if (!is.null(y))
      return(matrix(v, nrow = length(a$items), ncol = length(b$items), byrow = TRUE,
                    dimnames = list(a$names, b$names)))
    structure(v, Size = length(a$items), Labels = a$names, Diag = FALSE, Upper = FALSE,
              method = method, call = cl, class = "dist")
  }
  if (!length(lists)) return(one(d))
  per <- length(d) / count
  out <- lapply(seq_len(count), function(k) one(d[(k - 1) * per + seq_len(per)]))
  names(out) <- as.character(settings[[lists[1L]]])
  out
}

# Whether every value of one item is finite: the coordinates of a spatstat
# pattern, the times of a train (of a data frame of times with units, or of
# a list of trains per unit), the numeric columns of a data frame of points.
itemFinite <- function(e) {
  sp <- spatstatCoords(e)
  v <- if (!is.null(sp)) sp
       else if (is.data.frame(e) && all(c("time", "unit") %in% names(e))) e$time
       else if (is.list(e)) unlist(e[vapply(e, is.numeric, NA)], use.names = FALSE)
       else e
  !is.numeric(v) || all(is.finite(v))
}

# The items of a collection for errors = "nan", as a list that distMatrix
# takes again once subset: a list as given (a solist or anylist, with its
# marks and units), the column of patterns of a hyperframe, or the trains
# or patterns of a data frame with a label column, named by their labels.
# Anything else is read as distMatrix reads it, which stops with its word.
nanItems <- function(v, name, patterns) {
  if (is.null(v)) return(NULL)
  v <- hyperframePatterns(v, name)
  if (is.list(v) && !is.data.frame(v) && is.null(spatstatCoords(v))) {
    if (!length(v)) fail("%s: the collection is empty", name)
    return(v)
  }
  c <- if (patterns) asPatternCollection(v, name = name) else asTrainCollection(v, name = name)
  items <- if (patterns) c$patterns else c$trains
  names(items) <- c$names
  items
}

# errors = "nan": the matrix of the items whose values are all finite,
# computed by distMatrix on those items alone, with NA_real_ in the rows
# (items of x) and columns (items of y) of the others.
finiteItemsMatrix <- function(x, y, method, settings, threads, cl) {
  patterns <- method %in% c("spa", "ace") ||
    registry("metrics")[[match.arg(method, names(Filter(function(m) m$hasMatrices, registry("metrics"))))]]$items == 2L
  x <- nanItems(x, "x", patterns)
  y <- nanItems(y, "y", patterns)
  kx <- vapply(x, itemFinite, NA)
  ky <- if (!is.null(y)) vapply(y, itemFinite, NA)
  cross <- !is.null(y)
  nx <- length(x)
  ny <- if (cross) length(y) else nx
  count <- if (!is.null(settings$shiftCosts)) length(settings$shiftCosts) else 0L
  # A per-train setting (timeStop): one value, or one per item of x then
  # of y, of which those of the items kept go on.
  table <- settingTable()
  for (name in intersect(names(settings), table$name[table$shape == 3L])) {
    v <- settings[[name]]
    if (length(v) == 1L) next
    if (length(v) != nx + if (cross) ny else 0L)
      fail("%s has %d entries; expected 1 or nPatterns = %d", name, length(v), nx + if (cross) ny else 0L)
    settings[[name]] <- v[c(kx, if (cross) ky)]
  }
  run <- any(kx) && (!cross || any(ky))
  d <- if (run) {
    args <- c(list(x[kx]), if (cross) list(y[ky]), list(method = method), settings, list(threads = threads))
    do.call(distMatrix, args)
  }
  expand <- function(r) {
    if (cross) {
      full <- matrix(NA_real_, nx, ny, dimnames = list(listNames(x), listNames(y)))
      if (run) full[kx, ky] <- unclass(r)
      return(full)
    }
    full <- matrix(NA_real_, nx, nx)
    if (run) full[kx, kx] <- as.matrix(r)
    structure(full[lower.tri(full)], Size = nx, Labels = listNames(x), Diag = FALSE, Upper = FALSE,
              method = method, call = cl, class = "dist")
  }
  if (!count) return(expand(d))
  out <- lapply(seq_len(count), function(k) expand(if (run) d[[k]]))
  names(out) <- as.character(settings$shiftCosts)
  out
}
