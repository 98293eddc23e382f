# Ctrl-C during a long call: a child R process gets a real SIGINT in the
# middle of a large distance matrix and of a prototype; each call ends with
# R's interrupt condition (caught by tryCatch(interrupt = )) within 1 s of
# the signal, and the process goes on.
library(pointproto)

interruptible <- c("distMatrix", "vpProto")
if (.Platform$OS.type == "unix") {
  child <- system.file("tinytest", "child_interrupt.R", package = "pointproto")
  if (!nzchar(child)) child <- normalizePath("child_interrupt.R")
  log <- tempfile(fileext = ".log")
  rscript <- file.path(R.home("bin"), "Rscript")
  system2(rscript, c("--vanilla", shQuote(child), shQuote(log), interruptible), wait = FALSE,
          env = sprintf("R_LIBS=%s", shQuote(paste(.libPaths(), collapse = ":"))))
  readLog <- function() if (file.exists(log)) readLines(log, warn = FALSE) else character(0)
  waitFor <- function(pattern, seconds) {
    end <- Sys.time() + seconds
    while (Sys.time() < end) {
      l <- readLog()
      hit <- grep(pattern, l, value = TRUE)
      if (length(hit)) return(hit[length(hit)])
      Sys.sleep(0.02)
    }
    NA_character_
  }
  for (name in interruptible) {
    ready <- waitFor(paste0("^ready ", name, " "), 60)
    expect_false(is.na(ready), info = paste("the child did not start", name))
    if (is.na(ready)) break
    pid <- as.integer(sub(".* ", "", ready))
    Sys.sleep(1)  # well into the call
    n <- length(readLog())
    expect_identical(n %% 2L, 1L, info = paste(name, "ended before the signal"))
    sent <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    end <- NA_character_
    for (k in 1:300) {
      l <- readLog()
      if (length(l) > n) { end <- l[n + 1L]; break }
      Sys.sleep(0.02)
    }
    expect_true(startsWith(end, "interrupt "), info = paste(name, "ended with:", end))
    took <- as.numeric(sub(".* ", "", end)) - sent
    expect_true(took < 1, info = sprintf("%s: the interrupt arrived %.2f s after the signal", name, took))
  }
  expect_identical(waitFor("^after ", 30), "after 6", info = paste(readLog(), collapse = " | "))
}
