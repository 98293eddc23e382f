# vanRossumDist and distMatrix with timeStop, the end of each train's
# observation window, against the closed double sum written here: the pair
# compared up to the earlier end, later times ignored.
library(pointproto)

windowed <- function(x, y, tau, end) {
  t <- c(x[x < end], y[y < end])
  s <- c(rep(1, sum(x < end)), rep(-1, sum(y < end)))
  if (!length(t)) return(0)
  terms <- outer(s, s) * (exp(-abs(outer(t, t, "-")) / tau) - exp(-(2 * end - outer(t, t, "+")) / tau))
  sqrt(max(0, sum(terms) / 2))
}

set.seed(3)
for (k in 1:30) {
  x <- sample(round(runif(sample(0:12, 1), 0, 5), 2))
  y <- sample(round(runif(sample(0:12, 1), 0, 5), 2))
  tau <- c(0.1, 0.5, 2)[k %% 3 + 1]
  ends <- round(runif(2, -1, 6), 1)
  expect_equal(vanRossumDist(x, y, tau, timeStop = ends), windowed(x, y, tau, min(ends)), tolerance = 1e-10,
               info = k)
  expect_identical(vanRossumDist(x, y, tau, timeStop = min(ends)), vanRossumDist(x, y, tau, timeStop = ends))
  # Inf: the whole line, the same number as without the setting.
  expect_identical(vanRossumDist(x, y, tau, timeStop = Inf), vanRossumDist(x, y, tau))
}
# The limits: nothing observed, and tau = Inf at a finite end.
expect_identical(vanRossumDist(c(1, 2), 3, timeStop = 0.5), 0)
expect_identical(vanRossumDist(c(1, 2), 3, Inf, timeStop = 10), 0)

# Matrices: one end per train (x's, then y's for a cross matrix), each entry
# the single distance with the ends of its two trains.
trains <- list(c(0.1, 0.5, 2), c(0.2, 1.5), numeric(0), c(0.3, 0.9, 1.2, 3))
others <- list(c(1, 1.1), 0.4)
stops <- c(1, 2.5, 0.7, Inf)
against <- c(0.8, 3)
d <- as.matrix(distMatrix(trains, "vanrossum", timeConstant = 0.5, timeStop = stops, threads = 2))
for (i in 1:3) for (j in (i + 1):4)
  expect_identical(d[i, j], vanRossumDist(trains[[i]], trains[[j]], 0.5, timeStop = stops[c(i, j)]))
cross <- distMatrix(trains, others, "vanrossum", timeConstant = 0.5, timeStop = c(stops, against))
for (i in 1:4) for (j in 1:2)
  expect_equal(cross[i, j], windowed(trains[[i]], others[[j]], 0.5, min(stops[i], against[j])), tolerance = 1e-10)
# errors = "nan": the ends follow the trains kept.
withNaN <- c(trains[1:2], list(c(0.5, NaN)), trains[3:4])
kept <- as.matrix(distMatrix(withNaN, "vanrossum", timeConstant = 0.5, timeStop = c(stops[1:2], 9, stops[3:4]),
                             errors = "nan"))
expect_identical(unname(kept[-3, -3]), unname(d))

# Refused: the wrong count (named with the count it takes) and NA.
expect_error(vanRossumDist(1, 2, timeStop = c(1, 2, 3)), "timeStop has 3 entries; expected 1 or nPatterns = 2")
expect_error(distMatrix(trains, "vanrossum", timeStop = c(1, 2)), "timeStop has 2 entries; expected 1 or nPatterns = 4")
expect_error(distMatrix(trains, others, "vanrossum", timeStop = stops),
             "timeStop has 4 entries; expected 1 or nPatterns = 6")
expect_error(distMatrix(withNaN, "vanrossum", timeStop = stops, errors = "nan"),
             "timeStop has 4 entries; expected 1 or nPatterns = 5")
expect_error(vanRossumDist(1, 2, timeStop = NA), "timeStop")
