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
