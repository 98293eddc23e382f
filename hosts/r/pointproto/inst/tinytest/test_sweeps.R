# The spike-train distances beyond one cost: vp at many shift costs (pairs
# and matrices), the distance as a function of the shift cost, the
# multi-unit edit distance, multitype point patterns and the van Rossum
# distance, each against a formulation of its own written here.
library(pointproto)
set.seed(21)

# Tie-heavy trains: times on a coarse grid, repeats allowed.
gridTrain <- function(n) sample(seq(0, 2, by = 0.1), n, replace = TRUE)

# The edit distance by the textbook dynamic programme over the sorted trains.
vpByTable <- function(x, y, q, ins = 1, del = 1) {
  x <- sort(x); y <- sort(y)
  g <- matrix(0, length(x) + 1L, length(y) + 1L)
  g[, 1L] <- seq(0, by = del, length.out = length(x) + 1L)
  g[1L, ] <- seq(0, by = ins, length.out = length(y) + 1L)
  for (i in seq_along(x)) for (j in seq_along(y))
    g[i + 1L, j + 1L] <- min(g[i, j + 1L] + del, g[i + 1L, j] + ins, g[i, j] + q * abs(x[i] - y[j]))
  g[length(x) + 1L, length(y) + 1L]
}

# The limit as q grows: coincident times pair at no cost, the rest are
# inserted or deleted.
vpAtInfinity <- function(x, y, ins = 1, del = 1) {
  common <- sum(pmin(table(factor(x, levels = union(x, y))), table(factor(y, levels = union(x, y)))))
  as.vector((length(x) - common) * del + (length(y) - common) * ins)
}

# --- many shift costs at once --------------------------------------------------

qs <- c(0, 0.5, 1, 2, 5, 20, Inf)
for (trial in 1:25) {
  x <- gridTrain(sample(0:9, 1L)); y <- gridTrain(sample(0:9, 1L))
  ins <- sample(c(0.5, 1, 2), 1L); del <- sample(c(0.5, 1, 1.5), 1L)
  info <- sprintf("sweep trial %d", trial)
  d <- vpAlg(x, y, insertCost = ins, deleteCost = del, shiftCosts = qs)
  expect_identical(names(d), c("0", "0.5", "1", "2", "5", "20", "Inf"), info = info)
  finite <- is.finite(qs)
  # Bit for bit the single-cost distance, and the textbook value.
  single <- vapply(qs[finite], function(q) vpAlg(x, y, q, ins, del)$dist, 0)
  expect_identical(unname(d[finite]), single, info = info)
  expect_equal(unname(d[finite]), vapply(qs[finite], function(q) vpByTable(x, y, q, ins, del), 0),
               tolerance = 1e-12, info = info)
  expect_identical(unname(d["Inf"]), vpAtInfinity(x, y, ins, del), info = info)
}
expect_error(vpAlg(1, 2, shiftCosts = c(1, -1)), "shiftCosts: element 2 is -1; it must not be negative")
expect_error(vpAlg(1, 2, shiftCosts = c(1, NaN)), "shiftCosts: element 2 is NaN")
expect_error(vpAlg(1, 2, shiftCost = 2, shiftCosts = 1), "give shiftCost or shiftCosts, not both")
expect_error(vpAlg(1, 2, shiftCosts = numeric(0)), "shiftCosts must be a numeric vector")

# Matrices: one dist per shift cost, named by it, each bit for bit the
# single-cost matrix (pairwise and cross), the last the limit at infinity.
trains <- c(replicate(6, gridTrain(sample(0:8, 1L)), simplify = FALSE), list(numeric(0)))
names(trains) <- paste0("t", seq_along(trains))
q <- c(1, 2, 5, Inf)
m <- distMatrix(trains, "vp", shiftCosts = q, insertCost = 0.7)
expect_identical(names(m), c("1", "2", "5", "Inf"))
expect_true(all(vapply(m, inherits, NA, "dist")))
for (k in 1:3) {
  one <- distMatrix(trains, "vp", shiftCost = q[k], insertCost = 0.7)
  expect_identical(as.vector(m[[k]]), as.vector(one), info = sprintf("q = %s", q[k]))
  expect_identical(attr(m[[k]], "Labels"), names(trains))
}
full <- as.matrix(m[["Inf"]])
for (i in 1:6) for (j in (i + 1):7)
  expect_equal(full[j, i], vpAtInfinity(trains[[i]], trains[[j]], ins = 0.7), tolerance = 1e-14,
               info = sprintf("Inf %d %d", i, j))
cross <- distMatrix(trains[1:3], trains[4:7], "vp", shiftCosts = q)
expect_identical(cross[["2"]], distMatrix(trains[1:3], trains[4:7], "vp", shiftCost = 2))
expect_identical(dim(cross[["Inf"]]), c(3L, 4L))

# Trains long enough for the vector kernels on both sides (strips of rows,
# pairs in the lanes): the matrix at 9 shift costs (8 lanes and one more)
# is the 9 single-cost matrices bit for bit, on one thread and on two, with
# equal and with unequal insertion and deletion costs.
long <- replicate(10, gridTrain(sample(20:60, 1L)), simplify = FALSE)
q9 <- c(1, 2, 5, 10, 20, 50, 100, 200, 0.3)
for (costs in list(c(1, 1), c(0.7, 1.3))) for (threads in 1:2) {
  many <- distMatrix(long, "vp", shiftCosts = q9, insertCost = costs[1L], deleteCost = costs[2L], threads = threads)
  for (k in seq_along(q9))
    expect_identical(as.vector(many[[k]]),
                     as.vector(distMatrix(long, "vp", shiftCost = q9[k], insertCost = costs[1L],
                                          deleteCost = costs[2L], threads = threads)),
                     info = sprintf("long trains, q = %s, costs %s, %d threads", q9[k],
                                    paste(costs, collapse = "/"), threads))
}

# --- the distance as a function of the shift cost ---------------------------------

# The profile's value at q: the least of its lines (the distance is their
# lower envelope) and, separately, the line of the piece holding q.
envelope <- function(p, q) min(ifelse(p$slopes == 0, 0, p$slopes * q) + p$intercepts)
onPiece <- function(p, q) {
  r <- findInterval(q, p$breakpoints)
  p$slopes[r] * q + p$intercepts[r]
}
for (trial in 1:25) {
  x <- gridTrain(sample(0:8, 1L)); y <- gridTrain(sample(0:8, 1L))
  ins <- sample(c(0.5, 1, 2), 1L); del <- sample(c(0.5, 1, 1.5), 1L)
  info <- sprintf("profile trial %d", trial)
  p <- vpProfile(x, y, insertCost = ins, deleteCost = del)
  n <- length(p$breakpoints)
  expect_true(n >= 1L && n <= min(length(x), length(y)) + 1L, info = info)
  expect_identical(p$breakpoints[1L], 0, info = info)
  expect_true(all(diff(p$breakpoints) >= 0) && all(diff(p$slopes) < 0), info = info)
  expect_identical(p$slopes[n], 0, info = info)
  expect_identical(p$intercepts[n], vpAtInfinity(x, y, ins, del), info = info)
  # Pairs: the slope is the least total shift of that many pairs, the
  # intercept the unmatched costs of the rest.
  expect_equal(p$intercepts, (length(x) - p$pairs) * del + (length(y) - p$pairs) * ins, info = info)
  probe <- c(p$breakpoints, p$breakpoints[-1L] * 0.999, p$breakpoints * 1.001 + 0.01, runif(5, 0, 30))
  for (qq in probe) {
    d <- vpAlg(x, y, qq, ins, del)$dist
    expect_equal(onPiece(p, qq), d, tolerance = 1e-9, info = sprintf("%s at q = %g", info, qq))
    expect_equal(envelope(p, qq), d, tolerance = 1e-9, info = sprintf("%s envelope at q = %g", info, qq))
  }
}
p <- vpProfile(c(0.1, 0.5, 0.9, 1.4), c(0.2, 0.55, 1.5))
out <- capture.output(print(p))
expect_true(any(grepl("trains of 4 and 3 times", out)))
expect_true(any(grepl("slope", out)))
grDevices::pdf(NULL)
expect_silent(plot(p))
grDevices::dev.off()
empty <- vpProfile(numeric(0), c(1, 2), insertCost = 2)
expect_identical(empty$breakpoints, 0)
expect_identical(empty$intercepts, 4)
expect_error(vpProfile(c(1, NA), 2), "x: time 2 is NA")
expect_error(vpProfile(1, 2, insertCost = -1), "insertCost is -1")
# Trains whose profile would take too long are refused before any work.
expect_error(vpProfile(seq(0, 1, length.out = 5000), seq(0, 1, length.out = 5000)),
             "vpProfile: the input's sizes cannot be held in memory")

# --- multi-unit trains ------------------------------------------------------------

# The least cost over every partial matching: a pair costs q |t - s| plus k
# when the units differ (never made at k = Inf); the rest are inserted or
# deleted.
multiunitBrute <- function(x, y, ux, uy, q, k, ins = 1, del = 1) {
  best <- Inf
  walk <- function(i, used, sum) {
    if (i > length(x)) {
      best <<- min(best, sum + (length(y) - sum(used)) * ins)
      return(invisible())
    }
    walk(i + 1L, used, sum + del)
    for (j in which(!used)) {
      if (ux[i] != uy[j] && is.infinite(k)) next
      u <- used; u[j] <- TRUE
      walk(i + 1L, u, sum + q * abs(x[i] - y[j]) + if (ux[i] != uy[j]) k else 0)
    }
  }
  walk(1L, rep(FALSE, length(y)), 0)
  best
}
for (trial in 1:30) {
  nu <- sample(1:3, 1L)
  x <- gridTrain(sample(0:5, 1L)); y <- gridTrain(sample(0:5, 1L))
  ux <- sample(nu, length(x), replace = TRUE); uy <- sample(nu, length(y), replace = TRUE)
  q <- sample(c(0.5, 1, 4, 10), 1L); k <- sample(c(0, 0.3, 1, 2, Inf), 1L)
  ins <- sample(c(1, 0.6), 1L); del <- sample(c(1, 1.4), 1L)
  info <- sprintf("multiunit trial %d (q %g, k %g)", trial, q, k)
  r <- multiunitDist(x, y, ux, uy, shiftCost = q, labelCost = k, insertCost = ins, deleteCost = del)
  expect_equal(r$dist, multiunitBrute(x, y, ux, uy, q, k, ins, del), tolerance = 1e-12, info = info)
  # The matching prices to the distance.
  m <- which(!is.na(r$match1))
  expect_identical(r$match2[r$match1[m]], m, info = info)
  mixed <- sum(ux[m] != uy[r$match1[m]])
  if (is.infinite(k)) expect_identical(mixed, 0L, info = info)
  priced <- sum(q * abs(x[m] - y[r$match1[m]])) + if (mixed) k * mixed else 0
  priced <- priced + (length(x) - length(m)) * del + (length(y) - length(m)) * ins
  expect_equal(r$dist, priced, tolerance = 1e-12, info = info)
  # The labelled-line limit and the pooled limit.
  if (is.infinite(k)) {
    perUnit <- sum(vapply(seq_len(nu), function(u) vpAlg(x[ux == u], y[uy == u], q, ins, del)$dist, 0))
    expect_equal(r$dist, perUnit, tolerance = 1e-12, info = info)
  }
  if (k == 0) expect_equal(r$dist, vpAlg(x, y, q, ins, del)$dist, tolerance = 1e-12, info = info)
}

# One train in three forms: times with units, a data.frame, a list per unit.
x <- c(0.1, 0.5, 0.9, 1.4); ux <- c("a", "b", "a", "b")
y <- c(0.2, 0.55, 1.5); uy <- c("b", "b", "a")
byUnits <- multiunitDist(x, y, ux, uy, shiftCost = 2, labelCost = 0.5)
byFrame <- multiunitDist(data.frame(time = x, unit = ux), data.frame(time = y, unit = uy),
                         shiftCost = 2, labelCost = 0.5)
byList <- multiunitDist(list(a = c(0.1, 0.9), b = c(0.5, 1.4)), list(a = 1.5, b = c(0.2, 0.55)),
                        shiftCost = 2, labelCost = 0.5)
expect_identical(byFrame$dist, byUnits$dist)
expect_identical(byFrame$match1, byUnits$match1)
expect_identical(byList$dist, byUnits$dist)
expect_equal(byUnits$dist, multiunitBrute(x, y, ux, uy, 2, 0.5), tolerance = 1e-12)
expect_true(any(grepl("multiunitDist: distance", capture.output(print(byUnits)))))
grDevices::pdf(NULL)
expect_silent(plot(byUnits))
grDevices::dev.off()
expect_error(multiunitDist(x, y), "x: the units of its times are missing")
expect_error(multiunitDist(x, y, ux, uy[-1]), "unitsY has 2 entries for 3 times")
expect_error(multiunitDist(x, y, ux, c("a", NA, "b")), "unitsY: element 2 is NA")
expect_error(multiunitDist(x, y, ux, list("a", "b", "b")), "unitsY must be numbers, characters or a factor, not list")
expect_error(multiunitDist(data.frame(time = x), y, unitsY = uy), "needs a 'unit' column")
expect_error(multiunitDist(x, y, ux, uy, labelCost = -1), "labelCost is -1")
expect_error(multiunitDist(c(x[1:3], Inf), y, ux, uy), "x: time 4 is infinite")

# Matrices of multi-unit trains: every entry the pair's multiunitDist, to
# the bit, in a dist (one collection) or a matrix (two).
units <- c("a", "b", "c")
unitTrainsOf <- function(n) lapply(seq_len(n), function(p) {
  t <- gridTrain(sample(0:7, 1L))
  data.frame(time = t, unit = sample(units, length(t), replace = TRUE))
})
mu <- unitTrainsOf(6)
names(mu) <- paste0("cell", 1:6)
d <- distMatrix(mu, "multiunit", shiftCost = 3, labelCost = 0.4, insertCost = 0.8)
expect_inherits(d, "dist")
expect_identical(attr(d, "Labels"), names(mu))
full <- as.matrix(d)
for (i in 1:5) for (j in (i + 1):6)
  expect_identical(full[j, i], multiunitDist(mu[[i]], mu[[j]], shiftCost = 3, labelCost = 0.4, insertCost = 0.8)$dist,
                   info = sprintf("multiunit matrix %d %d", i, j))
other <- unitTrainsOf(3)
cr <- distMatrix(mu[1:2], other, "multiunit", labelCost = Inf)
for (i in 1:2) for (j in 1:3)
  expect_identical(unname(cr[i, j]), multiunitDist(mu[[i]], other[[j]], labelCost = Inf)$dist,
                   info = sprintf("cross %d %d", i, j))
# A list of trains per unit is a train too; plain trains have no units.
perUnit <- lapply(mu[1:3], function(f) lapply(split(f$time, factor(f$unit, levels = units)), identity))
expect_identical(as.vector(distMatrix(perUnit, "multiunit")), as.vector(distMatrix(mu[1:3], "multiunit")))
expect_error(distMatrix(list(c(1, 2), 3), "multiunit"), "x\\[\\[1\\]\\]: a train with units is a data frame")
expect_error(distMatrix(mu, "multiunit", labelCost = -2), "labelCost is -2")
# Plain trains as one-column data frames stay plain trains.
expect_identical(as.vector(distMatrix(lapply(trains[1:3], function(t) data.frame(t = t)), "vp")),
                 as.vector(distMatrix(trains[1:3], "vp")))

# --- multitype point patterns -------------------------------------------------------

if (requireNamespace("spatstat.geom", quietly = TRUE)) {
  # The least cost over every partial matching of two tiny multitype
  # patterns: Euclidean length plus labelCost for a pair of different types.
  pppBrute <- function(a, b, ma, mb, k, ins, del) {
    best <- Inf
    walk <- function(i, used, sum) {
      if (i > nrow(a)) {
        best <<- min(best, sum + (nrow(b) - sum(used)) * ins)
        return(invisible())
      }
      walk(i + 1L, used, sum + del)
      for (j in which(!used)) {
        if (ma[i] != mb[j] && is.infinite(k)) next
        u <- used; u[j] <- TRUE
        walk(i + 1L, u, sum + sqrt(sum((a[i, ] - b[j, ])^2)) + if (ma[i] != mb[j]) k else 0)
      }
    }
    walk(1L, rep(FALSE, nrow(b)), 0)
    best
  }
  for (trial in 1:15) {
    n1 <- sample(1:5, 1L); n2 <- sample(1:5, 1L)
    a <- matrix(round(runif(2 * n1), 1), ncol = 2); b <- matrix(round(runif(2 * n2), 1), ncol = 2)
    types <- c("on", "off", "mid")
    ma <- factor(sample(types, n1, replace = TRUE), levels = types)
    mb <- factor(sample(types, n2, replace = TRUE), levels = types)
    X <- spatstat.geom::ppp(a[, 1], a[, 2], marks = ma, window = spatstat.geom::square(1))
    Y <- spatstat.geom::ppp(b[, 1], b[, 2], marks = mb, window = spatstat.geom::square(1))
    k <- sample(c(0, 0.25, 1, Inf), 1L)
    info <- sprintf("multitype trial %d (k %g)", trial, k)
    r <- optimalDist(X, Y, insertCost = 0.4, deleteCost = 0.6, labelCost = k)
    expect_equal(r$dist, pppBrute(a, b, as.character(ma), as.character(mb), k, 0.4, 0.6),
                 tolerance = 1e-12, info = info)
  }
  # Matrices of multitype patterns (a solist): each entry the pair's
  # optimalDist with its marks, to the bit; the marks matter.
  types <- c("on", "off")
  multitype <- function(n) spatstat.geom::ppp(runif(n), runif(n), window = spatstat.geom::square(1),
                                              marks = factor(sample(types, n, replace = TRUE), levels = types))
  pats <- spatstat.geom::as.solist(lapply(c(6, 9, 0, 7, 8), multitype))
  for (k in c(0.1, Inf)) {
    full <- as.matrix(distMatrix(pats, "optimal", insertCost = 0.3, deleteCost = 0.3, labelCost = k))
    for (i in 1:4) for (j in (i + 1):5)
      expect_identical(full[j, i], optimalDist(pats[[i]], pats[[j]], insertCost = 0.3, deleteCost = 0.3,
                                               labelCost = k)$dist,
                       info = sprintf("multitype matrix k %g, %d %d", k, i, j))
  }
  plain <- distMatrix(lapply(pats, spatstat.geom::unmark), "optimal", insertCost = 0.3, deleteCost = 0.3)
  expect_true(any(as.vector(plain) < as.vector(distMatrix(pats, "optimal", insertCost = 0.3, deleteCost = 0.3,
                                                          labelCost = Inf))))
  cr <- distMatrix(pats[1:2], pats[3:5], "optimal", labelCost = 0.5)
  for (i in 1:2) for (j in 1:3)
    expect_identical(unname(cr[i, j]), optimalDist(pats[[i]], pats[[j + 2]], labelCost = 0.5)$dist)
  expect_error(distMatrix(list(pats[[1]], spatstat.geom::unmark(pats[[2]])), "optimal"),
               "x\\[\\[2\\]\\] has no marks while other patterns are multitype")
  expect_error(distMatrix(pats[1:2], lapply(pats[1:2], spatstat.geom::unmark), "optimal"),
               "y has no marks while the other collection has")
}

# --- van Rossum ---------------------------------------------------------------------

# The squared distance by the direct sum over every pair of times: kernel
# exp(-|s - t| / tau), +1 for the first train and -1 for the second, pairs of
# different units weighted by the mixing cosine.
vanRossumDirect <- function(x, y, tau, ux = rep(1, length(x)), uy = rep(1, length(y)), mixing = 0) {
  t <- c(x, y); s <- c(rep(1, length(x)), rep(-1, length(y))); u <- c(ux, uy)
  w <- ifelse(outer(u, u, "=="), 1, mixing)
  sqrt(max(0, sum(outer(s, s) * w * exp(-abs(outer(t, t, "-")) / tau)) / 2))
}
rateTrain <- function(n) sort(runif(n, 0, 2))
trains <- lapply(c(0, 3, 12, 20, 7, 15), rateTrain)
for (tau in c(0.01, 0.1, 1)) {
  full <- as.matrix(distMatrix(trains, "vanrossum", timeConstant = tau))
  for (i in 1:5) for (j in (i + 1):6)
    expect_equal(full[j, i], vanRossumDirect(trains[[i]], trains[[j]], tau), tolerance = 1e-12,
                 info = sprintf("van Rossum tau %g, %d %d", tau, i, j))
  expect_identical(vanRossumDist(trains[[3]], trains[[4]], tau), full[4, 3])
}
# The limits: tau = 0 counts the times without a coincident partner, tau =
# Inf compares the counts.
x <- c(0.1, 0.2, 0.2, 0.7); y <- c(0.2, 0.7, 0.9)
expect_equal(vanRossumDist(x, y, 0), sqrt(3 / 2), tolerance = 1e-15)
expect_equal(vanRossumDist(x, y, Inf), sqrt(1 / 2), tolerance = 1e-15)
expect_identical(vanRossumDist(x, x, 0.3), 0)
# Units: labelled lines (0), the pooled population (1) and in between.
for (trial in 1:10) {
  x <- rateTrain(sample(0:10, 1L)); y <- rateTrain(sample(0:10, 1L))
  ux <- sample(c("a", "b", "c"), length(x), replace = TRUE); uy <- sample(c("a", "b", "c"), length(y), replace = TRUE)
  for (mix in c(0, 0.4, 1)) {
    info <- sprintf("multi-unit van Rossum trial %d, mixing %g", trial, mix)
    d <- vanRossumDist(x, y, 0.2, ux, uy, unitMixing = mix)
    expect_equal(d, vanRossumDirect(x, y, 0.2, ux, uy, mix), tolerance = 1e-12, info = info)
  }
  expect_equal(vanRossumDist(x, y, 0.2, ux, uy, unitMixing = 1), vanRossumDist(x, y, 0.2), tolerance = 1e-12)
}
# The multi-unit van Rossum matrix: each entry the pair's distance.
vr <- distMatrix(mu, "vanrossum", timeConstant = 0.3, unitMixing = 0.25)
full <- as.matrix(vr)
for (i in 1:5) for (j in (i + 1):6)
  expect_identical(full[j, i], vanRossumDist(mu[[i]]$time, mu[[j]]$time, 0.3, mu[[i]]$unit, mu[[j]]$unit, 0.25),
                   info = sprintf("multi-unit van Rossum matrix %d %d", i, j))
expect_error(vanRossumDist(1, 2, -1), "timeConstant is -1")
expect_error(vanRossumDist(1, 2, 1, unitsX = "a"), "y: the units of its times are missing")
expect_error(vanRossumDist(1, 2, 1, "a", "a", unitMixing = 2), "unitMixing is 2; it must be at most 1")
