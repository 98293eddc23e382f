# Run by test_interrupt.R: long calls that the parent interrupts with a real
# SIGINT. Before each call the child writes "ready <name>" to its log; after
# it, how the call ended ("interrupt", "value" or "error: ...") and the time
# (seconds since the epoch) at which it ended; then it goes on to the next.
library(pointproto)
args <- commandArgs(TRUE)
log <- args[1L]
say <- function(...) cat(..., "\n", sep = "", file = log, append = TRUE)
set.seed(3)
trains <- replicate(3000, sort(runif(400, 0, 100)), simplify = FALSE)
protoTrains <- replicate(40, sort(runif(300, 0, 100)), simplify = FALSE)
calls <- list(
  distMatrix = quote(distMatrix(trains, "vp", shiftCost = 2, threads = 2)),
  vpProto = quote(vpProto(protoTrains, shiftCost = 2)))
for (name in args[-1L]) {
  say("ready ", name, " ", Sys.getpid())
  how <- tryCatch({ eval(calls[[name]]); "value" },
                  interrupt = function(e) "interrupt",
                  error = function(e) paste("error:", conditionMessage(e)))
  say(how, " ", format(as.numeric(Sys.time()), digits = 17))
}
# The process goes on after the interrupts.
say("after ", length(distMatrix(trains[1:4], "vp")))
