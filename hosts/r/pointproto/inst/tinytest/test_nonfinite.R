# distMatrix(errors = "nan"): items with a non-finite value get NA_real_ in
# their rows and columns; every other entry is the bits of the matrix of the
# finite items alone.
library(pointproto)

set.seed(7)
trains <- lapply(1:7, function(i) round(sort(runif(sample(0:6, 1), 0, 5)), 1))
bad <- c(2L, 5L)
trains[[2]] <- c(trains[[2]], NA)
trains[[5]] <- c(0.5, Inf)
trains[[6]] <- trains[[6]][is.finite(trains[[6]])]
ok <- setdiff(seq_along(trains), bad)

# The default refuses.
expect_error(distMatrix(trains))

# One collection: entry by entry against the finite items alone.
for (s in list(list(), list(shiftCost = 0.3, insertCost = 2))) {
  full <- as.matrix(do.call(distMatrix, c(list(trains, errors = "nan"), s)))
  alone <- as.matrix(do.call(distMatrix, c(list(trains[ok]), s)))
  expect_identical(dim(full), c(7L, 7L))
  for (i in seq_along(trains)) for (j in seq_along(trains)) {
    if (i == j) next
    if (i %in% bad || j %in% bad) expect_identical(full[i, j], NA_real_)
    else expect_identical(full[i, j], alone[match(i, ok), match(j, ok)])
  }
}

# The cross matrix, with non-finite items on both sides, and patterns.
other <- list(c(1, 2), c(NaN), c(0.4, 3.3, 4))
cross <- distMatrix(trains, other, errors = "nan")
alone <- distMatrix(trains[ok], other[c(1, 3)])
for (i in seq_along(trains)) for (j in seq_along(other)) {
  if (i %in% bad || j == 2L) expect_identical(cross[i, j], NA_real_)
  else expect_identical(cross[i, j], alone[match(i, ok), match(j, c(1, 3))])
}
pats <- list(cbind(c(1, 2), c(0, 1)), cbind(c(1, NA), c(0, 1)), cbind(3, 3))
pm <- distMatrix(pats, pats, method = "optimal", errors = "nan")
expect_identical(pm[c(1, 3), c(1, 3)], distMatrix(pats[c(1, 3)], pats[c(1, 3)], method = "optimal"))
expect_true(all(is.na(pm[2, ])) && all(is.na(pm[, 2])))

# No finite item at all: every entry is NA.
expect_true(all(is.na(distMatrix(list(NA_real_, Inf), errors = "nan"))))
expect_error(distMatrix(trains, errors = "zero"))

# Every form of collection distMatrix takes, one case a row: the collection
# with non-finite items, the finite items' positions (1-based), the same
# collection holding those items alone, the method and its settings. Each
# is checked for one collection, for the cross matrix of it against itself
# (NA rows of x, NA columns of y) and against the finite items alone (NA
# rows only), entry for entry against the matrices of the finite items
# alone, and the default still refuses it.
nanCase <- function(full, ok, alone, method, ...) list(full = full, ok = ok, alone = alone, method = method,
                                                       settings = list(...))
cases <- list(
  trainFrame = nanCase(data.frame(label = c("a", "a", "b", "b", "c", "d", "d", "e"),
                                  time = c(0.1, 0.5, 0.2, NA, 0.3, Inf, 1, 0.7)),
                       c(1L, 3L, 5L),
                       data.frame(label = c("a", "a", "c", "e"), time = c(0.1, 0.5, 0.3, 0.7)),
                       "vp", shiftCost = 0.7),
  vanrossum = nanCase(list(c(0.1, 0.4), c(0.2, -Inf), numeric(0), c(1, 2)), c(1L, 3L, 4L),
                      list(c(0.1, 0.4), numeric(0), c(1, 2)), "vanrossum", timeConstant = 0.5),
  patternFrame = nanCase(data.frame(label = c("p", "p", "q", "r", "r", "s"), x = c(0, 1, NaN, 2, 0.25, 1),
                                    y = c(0, 2, 0.5, 1, 0.75, Inf)),
                         c(1L, 3L),
                         data.frame(label = c("p", "p", "r", "r"), x = c(0, 1, 2, 0.25), y = c(0, 2, 1, 0.75)),
                         "optimal", insertCost = 0.6),
  pointFrames = nanCase(list(data.frame(x = c(0, 1), y = c(1, 1)), data.frame(x = NA_real_, y = 2),
                             data.frame(x = 3, y = 0)),
                        c(1L, 3L), list(data.frame(x = c(0, 1), y = c(1, 1)), data.frame(x = 3, y = 0)),
                        "stdist", insertCost = 0.8, deleteCost = 0.8),
  units = nanCase(list(data.frame(time = c(0.1, 0.4), unit = c("a", "b")),
                       data.frame(time = c(NA, 0.2), unit = c("a", "a")),
                       list(a = 0.3, b = c(0.5, Inf)), list(a = 0.2, b = 0.6)),
                  c(1L, 4L), list(data.frame(time = c(0.1, 0.4), unit = c("a", "b")), list(a = 0.2, b = 0.6)),
                  "multiunit", labelCost = 0.5))
if (requireNamespace("spatstat.geom", quietly = TRUE)) {
  w <- spatstat.geom::owin(c(0, 4), c(0, 4))
  pp <- function(x, y, marks = NULL) spatstat.geom::ppp(x, y, window = w, marks = marks)
  # A ppp drops points with NA coordinates when it is made; a pattern given
  # a missing coordinate afterwards keeps it.
  gap <- pp(c(1, 2), c(1, 3))
  gap$x[2] <- NA
  far <- pp(c(0.5, 3), c(1, 2))
  far$y[1] <- Inf
  sol <- spatstat.geom::solist(pp(c(1, 2), c(0.5, 2)), gap, pp(3, 3), far, pp(numeric(0), numeric(0)))
  h <- spatstat.geom::hyperframe(pattern = sol, group = letters[1:5])
  typed <- function(x, y, m) pp(x, y, marks = factor(m, levels = c("on", "off")))
  badTyped <- typed(c(1, 2), c(2, 2), c("on", "off"))
  badTyped$x[1] <- NaN
  multitype <- list(typed(c(1, 3), c(1, 1), c("on", "on")), badTyped, typed(2, 2, "off"))
  cases <- c(cases, list(
    solist = nanCase(sol, c(1L, 3L, 5L), sol[c(1L, 3L, 5L)], "stdist"),
    hyperframe = nanCase(h, c(1L, 3L, 5L), h[c(1L, 3L, 5L), ], "optimal", power = 2),
    spa = nanCase(sol, c(1L, 3L, 5L), sol[c(1L, 3L, 5L)], "spa", cutoff = 1.5, q = 2),
    multitype = nanCase(multitype, c(1L, 3L), multitype[c(1L, 3L)], "optimal", labelCost = 0.4)))
}
for (name in names(cases)) {
  k <- cases[[name]]
  call <- function(x, y = NULL, ...) do.call(distMatrix, c(list(x, y, method = k$method), k$settings, list(...)))
  n <- length(call(k$full, errors = "nan", threads = 1L)) # condensed
  full <- as.matrix(call(k$full, errors = "nan", threads = 1L))
  alone <- as.matrix(call(k$alone, threads = 1L))
  size <- nrow(full)
  expect_equal(n, size * (size - 1) / 2, info = name)
  expect_identical(unname(full[k$ok, k$ok]), unname(alone), info = name)
  off <- row(full) != col(full)
  expect_true(all(is.na(full[-k$ok, ][off[-k$ok, ]])) && all(is.na(full[, -k$ok][off[, -k$ok]])), info = name)
  expect_true(!anyNA(full[k$ok, k$ok]), info = name)
  cross <- call(k$full, k$full, errors = "nan", threads = 2L)
  crossAlone <- call(k$alone, k$alone, threads = 2L)
  expect_identical(dim(cross), c(size, size), info = name)
  expect_identical(unname(cross[k$ok, k$ok]), unname(crossAlone), info = name)
  expect_true(all(is.na(cross[-k$ok, ])) && all(is.na(cross[, -k$ok])), info = name)
  half <- call(k$full, k$alone, errors = "nan")
  expect_identical(unname(half[k$ok, ]), unname(crossAlone), info = name)
  expect_true(all(is.na(half[-k$ok, ])), info = name)
  # The labels of data frames name the rows and columns as without errors.
  if (!is.null(rownames(crossAlone))) expect_identical(rownames(cross)[k$ok], rownames(crossAlone), info = name)
  expect_error(call(k$full, threads = 1L), info = name)
  expect_error(call(k$full, k$alone, threads = 1L), info = name)
}

# Several shift costs: one matrix per value, each with the NA of the items.
tf <- cases$trainFrame
sweep <- distMatrix(tf$full, shiftCosts = c(0.5, Inf), errors = "nan")
sweepAlone <- distMatrix(tf$alone, shiftCosts = c(0.5, Inf))
expect_identical(names(sweep), c("0.5", "Inf"))
for (q in names(sweep)) {
  expect_identical(unname(as.matrix(sweep[[q]])[tf$ok, tf$ok]), unname(as.matrix(sweepAlone[[q]])))
  expect_identical(attr(sweep[[q]], "Labels"), c("a", "b", "c", "d", "e"))
}

# The refusal names the first non-finite item from 1, as R counts.
expect_error(distMatrix(list(c(1, 2), c(0.5, NA))), "x\\[\\[2\\]\\]")
expect_error(distMatrix(list(1, 2), list(3, c(Inf, 1))), "y\\[\\[2\\]\\]")
# What is not a collection is refused with distMatrix's own words.
expect_error(distMatrix(c(1, NA), errors = "nan"), "list of spike trains")
