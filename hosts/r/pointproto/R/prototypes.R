# The four prototype builders of the library.

trainProto <- function(routine, name, x, labels, nPatterns, patternWeights, maxProto, shiftCost,
                       insertCost, deleteCost, tolerance, candGap) {
  col <- asTrainCollection(x, labels, nPatterns)
  weights <- asPatternWeights(patternWeights, col$nPatterns)
  if (is.null(maxProto)) maxProto <- max(col$sizes)
  maxProto <- scalarInt(maxProto, "maxProto", min = 0L)
  s <- list(shiftCost = scalarDouble(shiftCost, "shiftCost", min = 0),
            insertCost = scalarDouble(insertCost, "insertCost", min = 0),
            deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0),
            tolerance = scalarDouble(tolerance, "tolerance", min = 0),
            candGap = scalarDouble(candGap, "candGap", min = 0))
  nPoints <- length(col$points)
  room <- as.integer(min(maxProto, nPoints))
  checkSums(prototypeBound(col$sizes, weights, s$insertCost, s$deleteCost,
                           room, s$shiftCost * trainSpan(col$trains)), name)
  # Each step adds a time of the collection: the prototype is not grown
  # beyond the collection's number of times, and its room is bounded by the
  # collection, not by the setting (2^31 - 1 times would ask for 16 GB).
  r <- .C(routine, col$points, nPoints, col$labels, col$nPatterns, room, s$shiftCost,
          s$insertCost, s$deleteCost, weights, proto = double(room), nProto = 0L,
          objective = double(1), s$tolerance, s$candGap, NAOK = FALSE)
  checkMemory(r$objective, name, "the collection's trains and candidates")
  structure(list(proto = r$proto[seq_len(r$nProto)], objective = r$objective,
                 trains = col$trains, names = col$names, patternWeights = weights,
                 maxProto = maxProto, settings = s, method = name),
            class = "pointproto_train_proto")
}

vpProto <- function(x, labels = NULL, nPatterns = NULL, patternWeights = NULL, maxProto = NULL,
                    shiftCost = 1, insertCost = 1, deleteCost = 1, tolerance = 0, candGap = 0) {
  trainProto(C_vpProto, "vpProto", x, labels, nPatterns, patternWeights, maxProto, shiftCost,
             insertCost, deleteCost, tolerance, candGap)
}

msuProto <- function(x, labels = NULL, nPatterns = NULL, patternWeights = NULL, maxProto = NULL,
                     shiftCost = 1, insertCost = 1, deleteCost = 1, tolerance = 0, candGap = 0) {
  trainProto(C_msuProto, "msuProto", x, labels, nPatterns, patternWeights, maxProto, shiftCost,
             insertCost, deleteCost, tolerance, candGap)
}

# Number of candidate values coordinate d lists: the values of the column
# scanned point by point, a value kept when no kept value lies strictly
# closer than the tolerance, the scan ending once `limit` values are kept
# (a limit of 0 or less sets none).
candidateCount <- function(column, tolerance, limit) {
  n <- length(column)
  cap <- if (limit <= 0) n else min(limit, n)
  if (tolerance <= 0 || cap <= 1L) return(cap)
  kept <- numeric(cap)
  k <- 0L
  for (v in column) {
    if (k == 0L || !any(abs(kept[seq_len(k)] - v) < tolerance)) {
      k <- k + 1L
      kept[k] <- v
      if (k == cap) break
    }
  }
  k
}

# The size of kernProto's candidate grid, in double: the product of the
# candidate counts of the coordinates. The exact counts are computed only
# when the bound from dimMaxValues alone exceeds the limit.
gridSize <- function(points, dimTolerance, dimMaxValues, maxCandidates) {
  n <- nrow(points)
  caps <- ifelse(dimMaxValues <= 0, n, pmin(dimMaxValues, n))
  counts <- as.double(caps)
  if (prod(counts) > maxCandidates)
    counts <- vapply(seq_len(ncol(points)), function(d)
      as.double(candidateCount(points[, d], dimTolerance[d], dimMaxValues[d])), numeric(1))
  list(size = prod(counts), counts = counts, bound = prod(as.double(caps)))
}

kernProto <- function(x, labels = NULL, nPatterns = NULL, patternWeights = NULL, dimWeights = 1,
                      dimKinds = 1L, power = 1, insertCost = 1, deleteCost = 1, dimTolerance = 0,
                      dimMaxValues = 0L, maxCandidates = 1e6) {
  col <- asPatternCollection(x, labels, nPatterns)
  nDims <- col$nDims
  nPoints <- col$nPoints
  weights <- asPatternWeights(patternWeights, col$nPatterns)
  s <- list(dimWeights = perDim(dimWeights, nDims, "dimWeights", min = 0),
            dimKinds = perDim(dimKinds, nDims, "dimKinds", integer = TRUE),
            power = scalarDouble(power, "power", positive = TRUE),
            insertCost = scalarDouble(insertCost, "insertCost", min = 0),
            deleteCost = scalarDouble(deleteCost, "deleteCost", min = 0),
            dimTolerance = perDim(dimTolerance, nDims, "dimTolerance"),
            dimMaxValues = perDim(dimMaxValues, nDims, "dimMaxValues", integer = TRUE))
  maxCandidates <- scalarDouble(maxCandidates, "maxCandidates", min = 0)
  grid <- gridSize(col$points, s$dimTolerance, s$dimMaxValues, maxCandidates)
  if (grid$size > maxCandidates)
    fail(paste0("kernProto: the candidate grid would hold %s points (%s candidate values per coordinate), ",
                "more than maxCandidates = %s; a larger dimTolerance or a smaller dimMaxValues ",
                "(a positive limit per coordinate) shrinks it, or raise maxCandidates"),
         format(grid$size, big.mark = ",", scientific = FALSE), paste(format(grid$counts), collapse = " x "),
         format(maxCandidates, scientific = FALSE, big.mark = ","))
  checkSums(prototypeBound(col$sizes, weights, s$insertCost, s$deleteCost, nPoints,
                           largestPairCost(list(col$points), s$dimWeights, s$dimKinds, s$power)),
            "kernProto")
  capacity <- as.integer(min(grid$bound, .int32Max))
  r <- .C(C_kernProto, col$points, nPoints, col$labels, protoMatch = rep(-1L, nPoints),
          col$nPatterns, nDims, s$dimWeights, s$insertCost, s$deleteCost, weights, s$dimKinds,
          s$power, proto = double(nPoints * nDims), nProto = 0L, s$dimTolerance, s$dimMaxValues,
          capacity, objective = double(1), NAOK = FALSE)
  checkMemory(r$objective, "kernProto", sprintf("a grid of %s points", format(grid$size)))
  k <- r$nProto
  # kernProto writes its prototype column-major with nProto rows.
  proto <- matrix(r$proto[seq_len(k * nDims)], nrow = k, ncol = nDims)
  structure(list(proto = proto, objective = r$objective, protoMatch = oneBased(r$protoMatch),
                 points = col$points, labels = col$labels, nPatterns = col$nPatterns,
                 patternWeights = weights, nCandidates = grid$size, settings = s,
                 method = "kernProto"),
            class = "pointproto_pattern_proto")
}

margPT <- function(x, labels = NULL, nPatterns = NULL, patternWeights = NULL,
                   maxPatternSize = NULL, dimWeights = 1, dimKinds = 1L, power = 1,
                   insertCost = 1, deleteCost = 1, tolerance = 0, searchDepth = 0L,
                   greedyOnly = 1L, latticeSizes = 3L, spacingFrac = 0.1, dimTolerance = 0,
                   maxLattice = 1e6) {
  col <- asPatternCollection(x, labels, nPatterns)
  nDims <- col$nDims
  nPoints <- col$nPoints
  weights <- asPatternWeights(patternWeights, col$nPatterns)
  m <- stdistSettings(nDims, dimWeights, insertCost, deleteCost, tolerance, searchDepth,
                      dimKinds, power, greedyOnly)
  s <- c(m, list(latticeSizes = perDim(latticeSizes, nDims, "latticeSizes", integer = TRUE, min = 1),
                 spacingFrac = perDim(spacingFrac, nDims, "spacingFrac"),
                 dimTolerance = perDim(dimTolerance, nDims, "dimTolerance")))
  if (is.null(maxPatternSize)) maxPatternSize <- max(col$sizes)
  maxPatternSize <- scalarInt(maxPatternSize, "maxPatternSize", min = 0L)
  # A prototype of more points than the collection holds has points matched
  # to no point of any pattern, which cannot lower the objective: the room
  # of the prototype is bounded by the collection, not by the setting.
  maxPatternSize <- min(maxPatternSize, nPoints)
  maxLattice <- scalarDouble(maxLattice, "maxLattice", min = 0)
  lattice <- prod(as.double(s$latticeSizes))
  if (lattice > maxLattice)
    fail(paste0("margPT: the search lattice would hold %s points (latticeSizes %s), more than ",
                "maxLattice = %s; smaller latticeSizes shrink it, or raise maxLattice"),
         format(lattice, big.mark = ",", scientific = FALSE), paste(s$latticeSizes, collapse = " x "),
         format(maxLattice, scientific = FALSE, big.mark = ","))
  checkSums(prototypeBound(col$sizes, weights, s$insertCost, s$deleteCost, maxPatternSize,
                           largestPairCost(list(col$points), s$dimWeights, s$dimKinds, s$power)),
            "margPT")
  r <- .C(C_margPT, col$points, nPoints, col$labels, nDims, col$nPatterns, as.integer(maxPatternSize),
          s$dimWeights, s$insertCost, s$deleteCost, weights, s$searchDepth, s$latticeSizes,
          s$spacingFrac, proto = double(maxPatternSize * nDims), nProto = 0L,
          objective = double(1), s$tolerance, s$dimTolerance, protoMatch = integer(nPoints),
          s$dimKinds, s$power, 0L, s$greedyOnly, NAOK = FALSE)
  checkMemory(r$objective, "margPT", sprintf("a lattice of %s points", format(lattice)))
  k <- r$nProto
  # margPT writes its prototype point-major: the coordinates of a point together.
  proto <- matrix(r$proto[seq_len(k * nDims)], nrow = k, ncol = nDims, byrow = TRUE)
  structure(list(proto = proto, objective = r$objective, protoMatch = oneBased(r$protoMatch),
                 points = col$points, labels = col$labels, nPatterns = col$nPatterns,
                 patternWeights = weights, maxPatternSize = maxPatternSize, settings = s,
                 method = "margPT"),
            class = "pointproto_pattern_proto")
}
