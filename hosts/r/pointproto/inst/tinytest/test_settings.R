# The R functions show the library's table of settings and registry of
# metrics: every setting of a metric or builder is an argument of its R
# function, under the table's name, with the table's default (NULL where the
# default comes from the input); distMatrix takes every metric of the
# registry that has matrices, by its name. (A list setting, several shift
# costs at once, is an argument of the single distance too.)
library(pointproto)

table <- pointproto:::settingTable()
singleSettings <- function(s) setdiff(s, c(table$name[table$shape == 4L], distanceOnly))
# banded gives distances only, never the matching vpAlg returns: a setting
# of distMatrix, not of the single distances.
distanceOnly <- "banded"
fns <- list(metrics = c(vp = "vpAlg", msu = "msuDist", stdist = "stdist", optimal = "optimalDist",
                        multiunit = "multiunitDist", vanrossum = "vanRossumDist"),
            builders = c(vp = "vpProto", msu = "msuProto", grid = "kernProto", marginal = "margPT"))
for (kind in names(fns)) {
  reg <- pointproto:::registry(kind)
  expect_true(all(names(fns[[kind]]) %in% names(reg)), info = kind)
  for (name in names(fns[[kind]])) {
    f <- getExportedValue("pointproto", fns[[kind]][[name]])
    formal <- formals(f)
    for (s in singleSettings(reg[[name]]$settings)) {
      info <- sprintf("%s: %s", fns[[kind]][[name]], s)
      expect_true(s %in% names(formal), info = info)
      if (!s %in% names(formal)) next
      row <- table[table$name == s, ]
      default <- eval(formal[[s]])
      if (row$defaultFromInput) expect_null(default, info = info)
      else expect_identical(as.double(default), row$default, info = info)
    }
  }
  if (kind == "metrics") {
    # A single distance takes the two items and the metric's settings only.
    for (name in names(fns$metrics))
      expect_identical(sort(setdiff(names(formals(getExportedValue("pointproto", fns$metrics[[name]]))),
                                    c("x", "y", "marks", "unitsX", "unitsY"))),
                       sort(setdiff(reg[[name]]$settings, distanceOnly)),
                       info = name)
  }
}
# Every metric with matrices through distMatrix, by its name alone.
trains <- list(c(1, 2, 3), c(1.5, 2.5), numeric(0))
pats <- list(cbind(c(0, 1), c(0, 1)), cbind(0.1, 0.2), matrix(0, 0, 2))
for (m in pointproto:::registry("metrics")) {
  if (!m$hasMatrices) next
  # (multiunit needs the units of the spikes: the trains as data frames.)
  items <- if (m$name == "multiunit") lapply(trains, function(t) data.frame(time = t, unit = seq_along(t) %% 2))
           else if (m$items == 1L) trains else pats
  d <- distMatrix(items, method = m$name)
  expect_inherits(d, "dist", info = m$name)
  expect_true(all(is.finite(d) & d >= 0), info = m$name)
}
expect_identical(as.vector(distMatrix(trains, "vanrossum", timeConstant = 0.5)),
                 as.vector(distMatrix(trains, method = "vanrossum", timeConstant = 0.5, threads = 1)))
# Several shift costs: one matrix per value, each that of the single cost.
many <- distMatrix(trains, "vp", shiftCosts = c(0.5, 2, 8))
expect_identical(length(many), 3L)
for (k in 1:3) expect_identical(as.vector(many[[k]]),
                                as.vector(distMatrix(trains, "vp", shiftCost = c(0.5, 2, 8)[k])))
# The refusals use the table's ranges.
expect_error(vpAlg(1, 2, shiftCost = -1), "shiftCost is -1; it must not be negative")
expect_error(stdist(1, 2, power = 0), "power is 0; it must be positive")
expect_error(stdist(1, 2, greedyOnly = 2), "greedyOnly is 2; it must be at most 1")
