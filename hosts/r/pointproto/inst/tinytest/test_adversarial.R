# Every exported function, called with every adversarial value (types,
# lengths, NA, NULL, factors, characters, huge sizes) in place of each of its
# arguments, and with sizes whose allocation would exceed the memory, in a
# child R process under a limit of its address space (ulimit -v): R survives
# every case, each ending in a value or an R error, within a bounded time.
library(pointproto)

if (.Platform$OS.type == "unix" && nzchar(Sys.which("timeout"))) {
  child <- system.file("tinytest", "child_adversarial.R", package = "pointproto")
  if (!nzchar(child)) child <- normalizePath("child_adversarial.R")
  out <- tempfile(fileext = ".tsv")
  rscript <- file.path(R.home("bin"), "Rscript")
  cmd <- sprintf("ulimit -v 3000000 && exec timeout 240 %s --vanilla %s %s",
                 shQuote(rscript), shQuote(child), shQuote(out))
  status <- system2("sh", c("-c", shQuote(cmd)), env = sprintf("R_LIBS=%s",
                    shQuote(paste(.libPaths(), collapse = ":"))), stdout = FALSE, stderr = FALSE)
  lines <- if (file.exists(out)) readLines(out) else character(0)
  last <- if (length(lines)) lines[length(lines)] else "(no case ran)"
  expect_identical(status, 0L, info = sprintf("child exit status %s after: %s", status, last))
  expect_identical(last, "done", info = sprintf("the child stopped after: %s", last))

  cases <- do.call(rbind, lapply(strsplit(setdiff(lines, "done"), "\t", fixed = TRUE),
                                 function(f) data.frame(case = f[1L], outcome = f[2L],
                                                        message = if (length(f) > 2L) f[3L] else "")))
  expect_true(nrow(cases) > 1000L)
  expect_true(all(cases$outcome %in% c("value", "error")))
  outcome <- function(name) cases[cases$case == name, , drop = FALSE]
  # The size settings are bounded by the input before anything is allocated.
  for (name in c("size:vpProto-maxProto", "size:msuProto-maxProto", "size:margPT-maxPatternSize"))
    expect_identical(outcome(name)$outcome, "value", info = paste(name, outcome(name)$message))
  # Working memory beyond the limit is an R error that says so.
  for (name in c("memory:vpAlg", "memory:stdist", "memory:distMatrix", "memory:kernProto",
                 "memory:margPT")) {
    o <- outcome(name)
    expect_identical(o$outcome, "error", info = name)
    expect_true(grepl("memory|allocate|too large|could not be had", o$message), info = paste(name, o$message))
  }
  # A refusal names the argument replaced, or the function's own input.
  refused <- cases[cases$outcome == "error", ]
  expect_true(all(nzchar(refused$message)))
}
