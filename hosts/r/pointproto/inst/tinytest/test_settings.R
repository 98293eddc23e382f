# The R functions show the library's table of settings and registry of
# metrics: every setting of a metric or builder is an argument of its R
# function, under the table's name, with the table's default (NULL where the
# default comes from the input); distMatrix takes exactly the registry's
# metrics.
library(pointproto)

table <- pointproto:::settingTable()
fns <- list(metrics = c(vp = "vpAlg", msu = "msuDist", stdist = "stdist", optimal = "optimalDist"),
            builders = c(vp = "vpProto", msu = "msuProto", grid = "kernProto", marginal = "margPT"))
for (kind in names(fns)) {
  reg <- pointproto:::registry(kind)
  expect_identical(sort(names(reg)), sort(names(fns[[kind]])), info = kind)
  for (name in names(reg)) {
    f <- getExportedValue("pointproto", fns[[kind]][[name]])
    formal <- formals(f)
    for (s in reg[[name]]$settings) {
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
    for (name in names(reg))
      expect_identical(sort(setdiff(names(formals(getExportedValue("pointproto", fns$metrics[[name]]))),
                                    c("x", "y"))), sort(reg[[name]]$settings), info = name)
  }
}
expect_identical(eval(formals(distMatrix)$method), names(pointproto:::registry("metrics")))
# The refusals use the table's ranges.
expect_error(vpAlg(1, 2, shiftCost = -1), "shiftCost is -1; it must not be negative")
expect_error(stdist(1, 2, power = 0), "power is 0; it must be positive")
expect_error(stdist(1, 2, greedyOnly = 2), "greedyOnly is 2; it must be at most 1")
