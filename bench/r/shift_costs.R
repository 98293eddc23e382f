# The distance matrix at 8 shift costs in one call (shiftCosts: one pass of
# the many-q kernel) against 8 matrices at one shift cost each, through the
# R package: 200 Poisson trains of about 200 times (20 per second over
# 10 s), q = 1, 2, 5, 10, 20, 50, 100, 200, insertion and deletion cost 1,
# on 1 thread and on every core. The two forms are timed in turns in this
# one process (best of `reps` turns each); the ratio printed is the time of
# the 8-q matrix over that of the 8 single-q ones. Prints timings, never
# fails on a time; stops if the two forms differ in any bit.
#
#   Rscript bench/r/shift_costs.R            # the installed pointproto
#   R_LIBS=/tmp/lib Rscript bench/r/shift_costs.R [reps]
library(pointproto)
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1L]) else 3L
set.seed(2026)
trains <- lapply(seq_len(200L), function(i) sort(runif(rpois(1L, 200), 0, 10)))
q <- c(1, 2, 5, 10, 20, 50, 100, 200)
cat(sprintf("%d trains of %.0f times on average, %d shift costs\n", length(trains), mean(lengths(trains)),
            length(q)))
for (threads in c(1L, 0L)) {
  many <- one <- Inf
  for (r in seq_len(reps)) {
    many <- min(many, system.time(m8 <- distMatrix(trains, "vp", shiftCosts = q, threads = threads))[["elapsed"]])
    one <- min(one, system.time(m1 <- lapply(q, function(s) distMatrix(trains, "vp", shiftCost = s,
                                                                        threads = threads)))[["elapsed"]])
  }
  same <- identical(unname(lapply(m8, as.vector)), lapply(m1, as.vector))
  if (!same) stop("the matrix at 8 shift costs differs from the 8 single-cost matrices")
  cat(sprintf("%-12s shiftCosts: %.3f s   8 x shiftCost: %.3f s   ratio %.2f (bit for bit the same)\n",
              if (threads == 1L) "1 thread" else "every core", many, one, many / one))
}
