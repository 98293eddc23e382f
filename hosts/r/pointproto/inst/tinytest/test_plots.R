# Plots rendered on a real (PNG) device: row labels are not clipped by the
# margin and do not overlap at 50 rows, labels = FALSE or a vector is
# honoured, legends stand outside the data and name every pattern with its
# own colour and symbol.
library(pointproto)
set.seed(23)

file <- tempfile(fileext = ".png")
grDevices::png(file, width = 640, height = 480)
trains <- replicate(50, sort(runif(6, 0, 10)), simplify = FALSE)
p <- vpProto(trains, shiftCost = 0.5, maxProto = 3)
shown <- plot(p)
# The first label is "prototype", whole: the left margin holds it.
expect_identical(shown$text[1], "prototype")
expect_true(graphics::strwidth("prototype", units = "inches") < graphics::par("mai")[2])
# Labelled rows are at least a text height apart.
gap <- min(diff(shown$at)) * graphics::par("pin")[2] / 51
expect_true(gap >= graphics::strheight("Mg", units = "inches"), info = sprintf("gap %.3f in", gap))
expect_true(length(shown$at) < 51 && length(shown$at) >= 10)
expect_identical(length(plot(p, labels = FALSE)$at), 0L)
few <- vpProto(trains[1:4], shiftCost = 0.5)
expect_identical(plot(few, labels = c("proto", "a", "b", "c", "d"))$text, c("proto", "a", "b", "c", "d"))
expect_error(plot(few, labels = c("a", "b")), "labels has 2 entries for 5 rows")

# Twelve patterns: distinct colour-symbol pairs, a legend outside the data
# that names the patterns.
pats <- lapply(1:12, function(k) cbind(runif(5), runif(5)))
k <- kernProto(pats, insertCost = 0.2, deleteCost = 0.2, dimTolerance = 0.2)
style <- pointproto:::patternStyle(12)
expect_identical(anyDuplicated(paste(style$col, style$pch)), 0L)
box <- plot(k)
usr <- graphics::par("usr")
expect_true(box$left > usr[2], info = "the legend stands right of the data")
named <- kernProto(setNames(pats[1:3], c("ctrl", "drugA", "drugB")), insertCost = 0.2, deleteCost = 0.2)
expect_identical(named$names, c("ctrl", "drugA", "drugB"))
expect_true(plot(named)$left > graphics::par("usr")[2])
s <- stdist(pats[[1]], pats[[2]], insertCost = 0.2, deleteCost = 0.2)
expect_true(plot(s)$left > graphics::par("usr")[2])
grDevices::dev.off()
expect_true(file.exists(file) && file.size(file) > 0)
