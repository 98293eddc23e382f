# The four prototype builders of the library, through its checked layer:
# every setting's rule and default is the layer's table, the size settings
# are bounded by the input there before anything is allocated, the
# objective is the direct sum of the weighted distances, and Ctrl-C stops a
# build with R's interrupt condition.

# Where a point of a labelled collection is, for a refusal that names the
# collection's point j: `origin[j]` says where the caller put it.
collectionWhere <- function(origin) function(argument, item, point, coordinate) {
  if (argument == "labels") return(if (is.na(point)) "labels" else sprintf("labels: element %d", point))
  if (is.na(point)) return(argument)
  head <- origin[point]
  if (is.na(coordinate)) head else sprintf("%s, coordinate %d", head, coordinate)
}

# Runs builder `name` of the registry on a labelled collection (points
# column-major, labels 1-based) with the given settings; stops with the
# refusal in R's words.
checkedPrototype <- function(name, routine, points, labels, nPatterns, nDims, settings, where) {
  b <- registry("builders")[[name]]
  r <- .Call(C_pp_prototype, b$id, as.double(points), as.integer(labels), as.double(nPatterns),
             as.integer(nDims), settingValues(settings), 0L)
  if (inherits(r, "pointproto_refusal"))
    refuse(r, routine, where, list(nDims = nDims, nPatterns = nPatterns))
  k <- r$nProto
  r$proto <- matrix(r$proto[seq_len(k * nDims)], nrow = k, ncol = nDims, byrow = TRUE)
  r
}

trainProto <- function(builder, name, x, labels, nPatterns, patternWeights, maxProto, shiftCost,
                       insertCost, deleteCost, tolerance, candGap) {
  col <- asTrainCollection(x, labels, nPatterns)
  # The trains are sorted, in collection order: the order in which the
  # candidates are tried.
  orders <- lapply(col$trains, order, method = "radix")
  trains <- Map(`[`, col$trains, orders)
  origin <- if (is.null(col$rows)) {
    unlist(Map(function(p, o) sprintf("x[[%d]]: time %d", p, o), seq_along(orders), orders))
  } else {
    sprintf("%s: time %d", col$name, unlist(Map(`[`, col$rows, orders)))
  }
  s <- list(maxProto = maxProto, shiftCost = shiftCost, insertCost = insertCost,
            deleteCost = deleteCost, patternWeights = patternWeights, tolerance = tolerance,
            candGap = candGap)
  r <- checkedPrototype(builder, name, unlist(trains, use.names = FALSE), col$labels, col$nPatterns,
                        1L, s, collectionWhere(origin))
  structure(list(proto = as.vector(r$proto), objective = r$objective, trains = trains,
                 names = col$names, patternWeights = rep_len(as.double(patternWeights), col$nPatterns),
                 maxProto = r$maxPoints, settings = settingValues(s), method = name),
            class = "pointproto_train_proto")
}

vpProto <- function(x, labels = NULL, nPatterns = NULL, patternWeights = 1, maxProto = NULL,
                    shiftCost = 1, insertCost = 1, deleteCost = 1, tolerance = 0, candGap = 0) {
  trainProto("vp", "vpProto", x, labels, nPatterns, patternWeights, maxProto, shiftCost,
             insertCost, deleteCost, tolerance, candGap)
}

msuProto <- function(x, labels = NULL, nPatterns = NULL, patternWeights = 1, maxProto = NULL,
                     shiftCost = 1, insertCost = 1, deleteCost = 1, tolerance = 0, candGap = 0) {
  trainProto("msu", "msuProto", x, labels, nPatterns, patternWeights, maxProto, shiftCost,
             insertCost, deleteCost, tolerance, candGap)
}

patternProto <- function(builder, name, x, labels, nPatterns, settings) {
  col <- asPatternCollection(x, labels, nPatterns)
  origin <- if (col$fromList) {
    sprintf("x[[%d]]: point %d", col$labels, sequence(col$sizes))
  } else {
    sprintf("x: point %d", seq_len(col$nPoints))
  }
  r <- checkedPrototype(builder, name, col$points, col$labels, col$nPatterns, col$nDims, settings,
                        collectionWhere(origin))
  structure(list(proto = r$proto, objective = r$objective, protoMatch = oneBased(r$match),
                 points = col$points, labels = col$labels, nPatterns = col$nPatterns,
                 names = col$names,
                 patternWeights = rep_len(as.double(settings$patternWeights), col$nPatterns),
                 maxPatternSize = if (builder == "marginal") r$maxPoints,
                 settings = settingValues(settings), method = name),
            class = "pointproto_pattern_proto")
}

kernProto <- function(x, labels = NULL, nPatterns = NULL, patternWeights = 1, dimWeights = 1,
                      dimKinds = 1L, power = 1, insertCost = 1, deleteCost = 1, dimTolerance = 0,
                      dimMaxValues = 0L, maxCandidates = 1e6) {
  patternProto("grid", "kernProto", x, labels, nPatterns,
               list(patternWeights = patternWeights, dimWeights = dimWeights, dimKinds = dimKinds,
                    power = power, insertCost = insertCost, deleteCost = deleteCost,
                    dimTolerance = dimTolerance, dimMaxValues = dimMaxValues,
                    maxCandidates = maxCandidates))
}

margPT <- function(x, labels = NULL, nPatterns = NULL, patternWeights = 1,
                   maxPatternSize = NULL, dimWeights = 1, dimKinds = 1L, power = 1,
                   insertCost = 1, deleteCost = 1, tolerance = 0, searchDepth = 0L,
                   greedyOnly = 1L, latticeSizes = 3L, spacingFrac = 0.1, dimTolerance = 0,
                   maxLattice = 1e6) {
  patternProto("marginal", "margPT", x, labels, nPatterns,
               list(patternWeights = patternWeights, maxPatternSize = maxPatternSize,
                    dimWeights = dimWeights, dimKinds = dimKinds, power = power,
                    insertCost = insertCost, deleteCost = deleteCost, tolerance = tolerance,
                    searchDepth = searchDepth, greedyOnly = greedyOnly, latticeSizes = latticeSizes,
                    spacingFrac = spacingFrac, dimTolerance = dimTolerance, maxLattice = maxLattice))
}
