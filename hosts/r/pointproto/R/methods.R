# print() and plot() methods of the results.

formatMatch <- function(m, max = 20L) {
  s <- ifelse(is.na(m), "NA", as.character(m))
  if (length(s) > max) s <- c(s[seq_len(max)], sprintf("... (%d more)", length(s) - max))
  paste(s, collapse = " ")
}

# The pairs of a matching and both matching vectors, under a result's line.
printMatching <- function(x) {
  cat(sprintf("  %d matched pairs\n", sum(!is.na(x$match1))))
  cat("  match1:", formatMatch(x$match1), "\n")
  cat("  match2:", formatMatch(x$match2), "\n")
}

print.pointproto_stdist <- function(x, ...) {
  cat(sprintf("%s: distance %s between %d and %d points in %d coordinates\n", x$method,
              format(x$dist, digits = 15), nrow(x$x), nrow(x$y), ncol(x$x)))
  printMatching(x)
  invisible(x)
}

print.pointproto_trains_match <- function(x, ...) {
  cat(sprintf("vpAlg: distance %s between trains of %d and %d times\n",
              format(x$dist, digits = 15), length(x$x), length(x$y)))
  printMatching(x)
  invisible(x)
}

print.pointproto_msudist <- function(x, ...) {
  cat(sprintf("msuDist: distance %s between trains of %d and %d times\n",
              format(x$dist, digits = 15), length(x$x), length(x$y)))
  printMatching(x)
  invisible(x)
}

print.pointproto_train_proto <- function(x, ...) {
  cat(sprintf("%s: prototype of %d times for %d trains, objective %s\n", x$method,
              length(x$proto), length(x$trains), format(x$objective, digits = 15)))
  if (length(x$proto)) cat("  times in order of addition:", formatMatch(x$proto), "\n")
  invisible(x)
}

print.pointproto_pattern_proto <- function(x, ...) {
  cat(sprintf("%s: prototype of %d points in %d coordinates for %d patterns, objective %s\n",
              x$method, nrow(x$proto), ncol(x$proto), x$nPatterns,
              format(x$objective, digits = 15)))
  if (nrow(x$proto)) {
    shown <- x$proto[seq_len(min(nrow(x$proto), 10L)), , drop = FALSE]
    print(shown)
    if (nrow(x$proto) > 10L) cat(sprintf("  ... (%d more points)\n", nrow(x$proto) - 10L))
  }
  cat(sprintf("  %d of %d collection points matched\n", sum(!is.na(x$protoMatch)), length(x$protoMatch)))
  invisible(x)
}

# --- plots ------------------------------------------------------------------------

# The labels shown for n rows: `labels` TRUE (the given names, thinned so
# that they do not overlap: every k-th row at the current device's text
# height), FALSE (none) or a character vector of n labels (thinned alike).
# Returns the indexes of the rows labelled and their labels.
rowLabels <- function(labels, names, n, rowInches) {
  if (isFALSE(labels) || n == 0L) return(list(at = integer(0), text = character(0)))
  text <- if (isTRUE(labels)) names else as.character(labels)
  if (length(text) != n) fail("labels has %d entries for %d rows", length(text), n)
  height <- graphics::strheight("Mg", units = "inches", cex = graphics::par("cex.axis"))
  step <- max(1L, ceiling(1.2 * height / rowInches))
  at <- unique(c(seq(1L, n, by = step)))
  list(at = at, text = text[at])
}

# Margins (in lines) wide enough for the row labels on the left and, with
# `legend`, for a legend of those entries on the right; restored on exit by
# the caller through the returned old settings.
widenMargins <- function(left = character(0), legend = character(0)) {
  old <- graphics::par("mar")
  mar <- old
  line <- graphics::par("csi")  # the height of a line of text, in inches
  if (length(left))
    mar[2L] <- max(old[2L], max(graphics::strwidth(left, units = "inches")) / line + 1.5)
  if (length(legend))
    mar[4L] <- max(old[4L], max(graphics::strwidth(legend, units = "inches")) / line + 4)
  graphics::par(mar = mar)
  old
}

# A legend in the right margin, outside the data; returns its box.
outerLegend <- function(...) {
  usr <- graphics::par("usr")
  x <- usr[2L] + 0.02 * (usr[2L] - usr[1L])
  graphics::legend(x, usr[4L], xpd = NA, bty = "n", ...)$rect
}

# Spike trains as rows of ticks, the first row at the top.
trainRaster <- function(trains, rowNames, main, protoRow = NULL, xlab = "time", labels = TRUE, ...) {
  n <- length(trains)
  times <- unlist(trains, use.names = FALSE)
  xlim <- if (length(times)) range(times) else c(0, 1)
  shown <- rowLabels(labels, rowNames, n, graphics::par("pin")[2L] / max(n, 1))
  old <- widenMargins(shown$text)
  on.exit(graphics::par(mar = old))
  graphics::plot(NA, xlim = xlim, ylim = c(0.5, n + 0.5), yaxt = "n", xlab = xlab, ylab = "",
                 main = main, ...)
  if (length(shown$at))
    graphics::axis(2, at = n + 1 - shown$at, labels = shown$text, las = 1, tick = FALSE)
  for (i in seq_len(n)) {
    y <- n + 1 - i
    t <- trains[[i]]
    col <- if (!is.null(protoRow) && i == protoRow) "red" else "black"
    if (length(t)) graphics::segments(t, y - 0.3, t, y + 0.3, col = col, lwd = if (col == "red") 2 else 1)
  }
  invisible(shown)
}

# Row names of a collection: its names, or the pattern numbers.
patternNames <- function(names, n) if (is.null(names)) as.character(seq_len(n)) else names

plot.pointproto_train_proto <- function(x, main = x$method, labels = TRUE, ...) {
  trains <- c(list(sort(x$proto)), x$trains)
  names <- c("prototype", patternNames(x$names, length(x$trains)))
  trainRaster(trains, names, main, protoRow = 1L, labels = labels, ...)
}

plot.pointproto_trains_match <- function(x, main = "vpAlg", ...) {
  trainRaster(list(x$x, x$y), c("x", "y"), main, ...)
  m <- which(!is.na(x$match1))
  if (length(m)) graphics::segments(x$x[m], 1.7, x$y[x$match1[m]], 1.3, col = "blue")
  invisible(NULL)
}

# The first two coordinates of a pattern (a 1-D pattern on the line y = 0).
planar <- function(p) if (ncol(p) >= 2L) p[, 1:2, drop = FALSE] else cbind(p[, 1L], 0)

plot.pointproto_stdist <- function(x, main = x$method, ...) {
  p1 <- planar(x$x)
  p2 <- planar(x$y)
  if (ncol(x$x) == 1L) p2[, 2L] <- 1
  all <- rbind(p1, p2)
  lim <- if (nrow(all)) apply(all, 2, range) else matrix(c(0, 1, 0, 1), 2)
  entries <- c("x", "y", "matched pair")
  old <- widenMargins(legend = entries)
  on.exit(graphics::par(mar = old))
  graphics::plot(NA, xlim = lim[, 1L], ylim = lim[, 2L], xlab = "coordinate 1",
                 ylab = if (ncol(x$x) >= 2L) "coordinate 2" else "", main = main,
                 asp = if (ncol(x$x) >= 2L) 1 else NA, ...)
  m <- which(!is.na(x$match1))
  if (length(m)) graphics::segments(p1[m, 1L], p1[m, 2L], p2[x$match1[m], 1L], p2[x$match1[m], 2L],
                                    col = "grey40")
  graphics::points(p1, pch = 19, col = "black")
  graphics::points(p2, pch = 1, col = "blue", cex = 1.3)
  invisible(outerLegend(legend = entries, pch = c(19, 1, NA), lty = c(NA, NA, 1),
                        col = c("black", "blue", "grey40")))
}

# Colours and symbols for n patterns: up to 8 colours of a qualitative
# palette, combined with symbols so that no two patterns look the same.
patternStyle <- function(n) {
  k <- min(max(n, 1L), 8L)
  cols <- grDevices::hcl.colors(k, "Dark 3")
  pchs <- c(19, 17, 15, 18, 1, 2, 0, 5)
  list(col = cols[(seq_len(n) - 1L) %% k + 1L], pch = pchs[((seq_len(n) - 1L) %/% k) %% 8L + 1L])
}

plot.pointproto_pattern_proto <- function(x, main = x$method, labels = TRUE, ...) {
  names <- patternNames(x$names, x$nPatterns)
  if (ncol(x$points) == 1L) {
    trains <- c(list(sort(x$proto[, 1L])),
                lapply(seq_len(x$nPatterns), function(p) x$points[x$labels == p, 1L]))
    return(trainRaster(trains, c("prototype", names), main, protoRow = 1L,
                       xlab = "coordinate 1", labels = labels, ...))
  }
  pts <- planar(x$points)
  proto <- planar(x$proto)
  all <- rbind(pts, proto)
  lim <- if (nrow(all)) apply(all, 2, range) else matrix(c(0, 1, 0, 1), 2)
  style <- patternStyle(x$nPatterns)
  # Many patterns: the legend names as many as fit beside the plot.
  fit <- max(1L, floor(graphics::par("pin")[2L] / (1.3 * graphics::par("csi"))) - 2L)
  shown <- seq_len(min(x$nPatterns, fit))
  entries <- c("prototype", if (is.null(x$names)) paste("pattern", names[shown]) else names[shown],
               if (x$nPatterns > length(shown)) sprintf("(%d more)", x$nPatterns - length(shown)))
  old <- widenMargins(legend = entries)
  on.exit(graphics::par(mar = old))
  graphics::plot(NA, xlim = lim[, 1L], ylim = lim[, 2L], xlab = "coordinate 1",
                 ylab = "coordinate 2", main = main, asp = 1, ...)
  m <- which(!is.na(x$protoMatch))
  if (length(m)) graphics::segments(pts[m, 1L], pts[m, 2L], proto[x$protoMatch[m], 1L],
                                    proto[x$protoMatch[m], 2L], col = "grey45", lwd = 1.2)
  graphics::points(pts, pch = style$pch[x$labels], cex = 0.8, col = style$col[x$labels])
  graphics::points(proto, pch = 4, cex = 1.8, lwd = 2.5, col = "black")
  more <- x$nPatterns > length(shown)
  invisible(outerLegend(legend = entries, pch = c(4, style$pch[shown], if (more) NA),
                        col = c("black", style$col[shown], if (more) NA),
                        pt.lwd = c(2.5, rep(1, length(shown)), if (more) NA)))
}
