# Run by test_adversarial.R in a child R process under a memory limit:
# every exported function called with every adversarial value in place of
# each of its arguments, and with sizes whose allocation would exceed the
# memory. Each outcome is written as soon as it is known (one line per case:
# its name, "value" or "error", the message), so a case that killed the
# process is the one after the last line.
library(pointproto)
out <- commandArgs(TRUE)[1L]
con <- file(out, open = "w")
record <- function(name, expr) {
  t0 <- proc.time()[["elapsed"]]
  r <- tryCatch({ force(expr); list("value", "") }, error = function(e) list("error", conditionMessage(e)))
  took <- proc.time()[["elapsed"]] - t0
  writeLines(paste(name, r[[1L]], gsub("[\r\n\t]", " ", r[[2L]]), format(took), sep = "\t"), con)
  flush(con)
}

pat <- cbind(c(0, 1, 2), c(0, 1, 0))
tr <- list(c(1, 2, 3), c(1.5, 2.5))
base <- list(
  stdist = list(x = pat, y = pat + 0.1),
  optimalDist = list(x = pat, y = pat + 0.1),
  vpAlg = list(x = c(1, 2, 3), y = c(1.5, 2.5)),
  msuDist = list(x = c(1, 2, 3), y = c(1.5, 2.5)),
  vpProto = list(x = tr),
  msuProto = list(x = tr),
  kernProto = list(x = list(pat, pat + 0.1)),
  margPT = list(x = list(pat, pat + 0.1)),
  distMatrix = list(x = tr, method = "vp"))
base$vpProfile <- list(x = c(1, 2, 3), y = c(1.5, 2.5))
base$multiunitDist <- list(x = c(1, 2, 3), y = c(1.5, 2.5), unitsX = c(1, 2, 1), unitsY = c("1", "2"))
base$vanRossumDist <- list(x = c(1, 2, 3), y = c(1.5, 2.5), unitsX = c(1, 2, 1), unitsY = c(2, 2))
if (exists("pppDist", asNamespace("pointproto")))
  base$pppDist <- list(X = pat, Y = pat + 0.1, cutoff = 1)

values <- list(
  "NULL" = NULL, "NA" = NA, NA_real = NA_real_, "NaN" = NaN, "Inf" = Inf, minusInf = -Inf,
  character = "a", characters = c("a", "b", "c"), factor = factor(c("a", "b", "a")),
  emptyList = list(), listNA = list(NA), nestedList = list(list(1)), logical = TRUE,
  huge = 1e308, negative = -1, beyond32 = 2^31, intMax = .Machine$integer.max,
  empty = numeric(0), matrixNA = matrix(NA_real_, 2, 2), emptyFrame = data.frame(),
  characterFrame = data.frame(a = c("x", "y")), complex = 1i, raw = as.raw(1),
  fun = sum, env = globalenv(), longVector = seq_len(3e5), twoValues = c(1, 2))

for (f in names(base)) {
  fun <- getExportedValue("pointproto", f)
  args <- setdiff(names(formals(fun)), "...")
  for (a in args) {
    for (v in names(values)) {
      call <- base[[f]]
      call[a] <- list(values[[v]])
      record(sprintf("%s:%s=%s", f, a, v), do.call(fun, call))
    }
  }
}

# Size settings far beyond what the input can use, and inputs whose working
# memory would exceed the limit.
set.seed(1)
big <- runif(2e5)
record("size:vpProto-maxProto", vpProto(list(c(.1, .5), .3), maxProto = .Machine$integer.max))
record("size:msuProto-maxProto", msuProto(list(c(.1, .5), .3), maxProto = .Machine$integer.max))
record("size:margPT-maxPatternSize", margPT(list(c(.1, .5), .3), maxPatternSize = .Machine$integer.max))
record("memory:vpAlg", vpAlg(big, big + 0.5))
record("memory:stdist", stdist(big[1:6e4], big[1:6e4] + 0.5, searchDepth = 1L))
record("memory:distMatrix", distMatrix(list(big[1:6e4], big[1:6e4] + 0.5), "stdist", threads = 1))
record("memory:kernProto", kernProto(list(matrix(runif(3600), ncol = 3)), maxCandidates = 2147483647))
record("memory:margPT", margPT(list(c(.1, .5), .3), latticeSizes = 2e9, maxLattice = 2147483647))
writeLines("done", con)
close(con)
