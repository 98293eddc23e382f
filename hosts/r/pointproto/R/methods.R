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

# Spike trains as rows of ticks, the first row at the top.
trainRaster <- function(trains, rowNames, main, protoRow = NULL, xlab = "time", ...) {
  n <- length(trains)
  times <- unlist(trains, use.names = FALSE)
  xlim <- if (length(times)) range(times) else c(0, 1)
  graphics::plot(NA, xlim = xlim, ylim = c(0.5, n + 0.5), yaxt = "n", xlab = xlab, ylab = "",
                 main = main, ...)
  graphics::axis(2, at = rev(seq_len(n)), labels = rowNames, las = 1, tick = FALSE)
  for (i in seq_len(n)) {
    y <- n + 1 - i
    t <- trains[[i]]
    col <- if (!is.null(protoRow) && i == protoRow) "red" else "black"
    if (length(t)) graphics::segments(t, y - 0.3, t, y + 0.3, col = col, lwd = if (col == "red") 2 else 1)
  }
  invisible(NULL)
}

plot.pointproto_train_proto <- function(x, main = x$method, ...) {
  trains <- c(list(sort(x$proto)), x$trains)
  names <- c("prototype", seq_along(x$trains))
  trainRaster(trains, names, main, protoRow = 1L, ...)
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
  graphics::plot(NA, xlim = lim[, 1L], ylim = lim[, 2L], xlab = "coordinate 1",
                 ylab = if (ncol(x$x) >= 2L) "coordinate 2" else "", main = main, asp = if (ncol(x$x) >= 2L) 1 else NA, ...)
  m <- which(!is.na(x$match1))
  if (length(m)) graphics::segments(p1[m, 1L], p1[m, 2L], p2[x$match1[m], 1L], p2[x$match1[m], 2L], col = "grey40")
  graphics::points(p1, pch = 19, col = "black")
  graphics::points(p2, pch = 1, col = "blue", cex = 1.3)
  graphics::legend("topright", legend = c("x", "y", "matched pair"), pch = c(19, 1, NA),
                   lty = c(NA, NA, 1), col = c("black", "blue", "grey40"), bty = "n")
  invisible(NULL)
}

plot.pointproto_pattern_proto <- function(x, main = x$method, ...) {
  if (ncol(x$points) == 1L) {
    trains <- c(list(sort(x$proto[, 1L])),
                lapply(seq_len(x$nPatterns), function(p) x$points[x$labels == p, 1L]))
    return(trainRaster(trains, c("prototype", seq_len(x$nPatterns)), main, protoRow = 1L,
                       xlab = "coordinate 1", ...))
  }
  pts <- planar(x$points)
  proto <- planar(x$proto)
  all <- rbind(pts, proto)
  lim <- if (nrow(all)) apply(all, 2, range) else matrix(c(0, 1, 0, 1), 2)
  cols <- grDevices::hcl.colors(max(x$nPatterns, 2L), "Dark 3")
  graphics::plot(NA, xlim = lim[, 1L], ylim = lim[, 2L], xlab = "coordinate 1",
                 ylab = "coordinate 2", main = main, asp = 1, ...)
  m <- which(!is.na(x$protoMatch))
  if (length(m)) graphics::segments(pts[m, 1L], pts[m, 2L], proto[x$protoMatch[m], 1L],
                                    proto[x$protoMatch[m], 2L], col = "grey70")
  graphics::points(pts, pch = 19, cex = 0.7, col = cols[x$labels])
  graphics::points(proto, pch = 4, cex = 1.8, lwd = 2.5, col = "black")
  graphics::legend("topright", legend = c("prototype", "collection"), pch = c(4, 19),
                   col = c("black", cols[1L]), bty = "n")
  invisible(NULL)
}
