# Every class of bad input stops in R with a message naming the argument
# and the first bad element; nothing reaches the compiled routines.
library(pointproto)

pat <- cbind(c(0, 1, 2), c(0, 1, 0))
col <- list(pat, pat + 0.1)
tr <- list(c(1, 2, 3), c(1.5, 2.5))

cases <- list(
  # not numeric
  list(quote(vpAlg("a", 1)), "x must be a numeric vector"),
  list(quote(vpAlg(1, factor(1))), "y must be a numeric vector"),
  list(quote(msuDist(TRUE, 1)), "x must be a numeric vector"),
  list(quote(stdist(matrix("a", 2, 2), pat)), "x must be a numeric matrix"),
  list(quote(stdist(data.frame(a = 1:2, b = c("u", "v")), pat)), "x: column 'b' is not numeric"),
  list(quote(vpProto(list(1, "b"))), "x\\[\\[2\\]\\] must be a numeric vector"),
  list(quote(kernProto(list(pat, list(1)))), "x\\[\\[2\\]\\] must be a numeric matrix"),
  list(quote(stdist(pat, pat, dimWeights = "1")), "dimWeights must be numeric"),
  list(quote(vpProto(tr, patternWeights = c("1", "2"))), "patternWeights must be numeric"),
  list(quote(vpProto(c(1, 2), labels = list(1, 2))), "labels must be numbers, characters or a factor, not list"),
  # NA, NaN, infinite values
  list(quote(vpAlg(c(1, NA), 1)), "x: time 2 is NA"),
  list(quote(vpAlg(1, c(0, 1, NaN))), "y: time 3 is NaN"),
  list(quote(msuDist(c(-Inf, 1), 1)), "x: time 1 is infinite"),
  list(quote(stdist(pat, rbind(pat, c(1, NA)))), "y: point 4, coordinate 2 is NA"),
  list(quote(margPT(list(pat, cbind(c(1, NaN), 1)))), "x\\[\\[2\\]\\]: point 2, coordinate 1 is NaN"),
  list(quote(vpProto(list(1, c(2, Inf)))), "x\\[\\[2\\]\\]: time 2 is infinite"),
  list(quote(stdist(pat, pat, dimWeights = c(1, NA))), "dimWeights: element 2 is NA"),
  list(quote(kernProto(col, dimTolerance = c(0, Inf))), "dimTolerance: element 2 is infinite"),
  list(quote(vpProto(c(1, 2), labels = c(1, NA))), "labels: element 2 is NA"),
  list(quote(vpProto(c(1, 2, 3), labels = c("a", "b", NA))), "labels: element 3 is NA"),
  list(quote(kernProto(pat, labels = factor(c("a", NA, "b")))), "labels: element 2 is NA"),
  # negative or non-finite costs and weights
  list(quote(stdist(pat, pat, insertCost = -1)), "insertCost is -1; it must not be negative"),
  list(quote(stdist(pat, pat, deleteCost = Inf)), "deleteCost is infinite"),
  list(quote(vpAlg(1, 2, shiftCost = NaN)), "shiftCost is NaN"),
  list(quote(msuDist(1, 2, unmatchedCost = -0.5)), "unmatchedCost is -0.5"),
  list(quote(vpProto(tr, deleteCost = -2)), "deleteCost is -2"),
  list(quote(msuProto(tr, insertCost = NA_real_)), "insertCost is NA"),
  list(quote(kernProto(col, deleteCost = -1)), "deleteCost is -1"),
  list(quote(margPT(col, insertCost = -1)), "insertCost is -1"),
  list(quote(vpProto(tr, patternWeights = c(1, -1))), "patternWeights: element 2 is -1"),
  list(quote(kernProto(col, patternWeights = c(NaN, 1))), "patternWeights: element 1 is NaN"),
  list(quote(stdist(pat, pat, tolerance = -1e-9)), "tolerance is -1e-09"),
  list(quote(stdist(pat, pat, power = 0)), "power is 0; it must be positive"),
  list(quote(stdist(pat, pat, insertCost = c(1, 2))), "insertCost must be one number"),
  list(quote(distMatrix(tr, "vp", insertCost = -1)), "insertCost is -1"),
  # counts and whole numbers beyond 32 bits
  list(quote(stdist(pat, pat, searchDepth = 2^31)), "searchDepth is 2147483648; it must be at most 2147483647"),
  list(quote(stdist(pat, pat, searchDepth = 1.5)), "searchDepth is 1.5; it must be a whole number"),
  list(quote(vpProto(tr, maxProto = 3e9)), "maxProto is 3e\\+09; it must be at most 2147483647"),
  list(quote(margPT(col, maxPatternSize = -1)), "maxPatternSize is -1; it must not be negative"),
  list(quote(kernProto(col, dimMaxValues = c(1, 2^31))), "dimMaxValues: element 2 is 2147483648; it must be at most 2147483647"),
  list(quote(margPT(col, latticeSizes = c(3, 0))), "latticeSizes: element 2 is 0; it must be at least 1"),
  list(quote(stdist(pat, pat, dimKinds = c(1, 0.5))), "dimKinds: element 2 is 0.5; it must be a whole number"),
  list(quote(pointproto:::checkCount(2^31, "x: the number of times")), "x: the number of times: 2147483648 is beyond 32-bit"),
  list(quote(vpProto(c(1, 2), labels = c(1, 3e9))), "labels: element 2 is 3000000000, beyond 32-bit"),
  # labels outside 1 ... nPatterns
  list(quote(vpProto(c(1, 2, 3), labels = c(1, 2, 0))), "labels: element 3 is 0; labels are whole numbers in 1 ... nPatterns = 2"),
  list(quote(kernProto(pat, labels = c(1, 3, 2), nPatterns = 2)), "labels: element 2 is 3"),
  list(quote(margPT(pat, labels = c(1, 1.5, 2))), "labels: element 2 is 1.5"),
  list(quote(msuProto(data.frame(t = 1:3, label = c(1, -1, 1)))), "labels: element 2 is -1"),
  list(quote(kernProto(pat, labels = c(1, 2))), "labels has 2 entries for 3 points"),
  # mismatched dimensions and lengths
  list(quote(stdist(pat, cbind(pat, 1))), "y has 3 coordinates; x has 2"),
  list(quote(kernProto(list(pat, cbind(pat, 1)))), "x\\[\\[2\\]\\] has 3 coordinates; x\\[\\[1\\]\\] has 2"),
  list(quote(distMatrix(list(pat, 1), "stdist")), "x\\[\\[2\\]\\] has 1 coordinates; x\\[\\[1\\]\\] has 2"),
  list(quote(stdist(pat, pat, dimWeights = c(1, 2, 3))), "dimWeights has 3 entries; expected 1 or nDims = 2"),
  list(quote(margPT(col, spacingFrac = c(0.1, 0.1, 0.1))), "spacingFrac has 3 entries; expected 1 or nDims = 2"),
  list(quote(vpProto(tr, patternWeights = c(1, 1, 1))), "patternWeights has 3 entries; expected 1 or nPatterns = 2"),
  list(quote(vpAlg(cbind(1:2, 1:2), 1)), "x: a spike train has one column of times, not 2"),
  # empty collections
  list(quote(vpProto(list())), "x: the collection is empty \\(no trains\\)"),
  list(quote(kernProto(list())), "x: the collection is empty \\(no patterns\\)"),
  list(quote(margPT(list())), "x: the collection is empty"),
  list(quote(distMatrix(list(), "vp")), "x: the collection is empty"),
  list(quote(distMatrix(list(), "stdist")), "x: the collection is empty"),
  list(quote(kernProto(matrix(0, 0, 2), labels = integer(0))), "x: the collection is empty"),
  # grids and lattices too large to build
  list(quote(kernProto(list(matrix(seq_len(303), ncol = 3)))),
       "kernProto: the candidate grid would hold 1030301 points, more than maxCandidates = 1000000"),
  list(quote(margPT(col, latticeSizes = c(2000, 2000))), "margPT: the search lattice would hold 4000000 points, more than maxLattice = 1000000"),
  list(quote(stdist(pat, pat, dimWeights = c(1, -1))), "dimWeights: element 2 is -1; it must not be negative"),
  list(quote(distMatrix(col, "stdist", searchDepth = -1)), "searchDepth is -1; it must not be negative"),
  list(quote(stdist(pat, pat, searchDepth = -1)), "searchDepth is -1; it must not be negative"),
  list(quote(margPT(col, searchDepth = -2)), "searchDepth is -2; it must not be negative"),
  list(quote(distMatrix(tr, "vp", threads = -1)), "threads is -1; it must not be negative"),
  list(quote(distMatrix(tr, list(pat), "vp")), "y\\[\\[1\\]\\]: a spike train has one column of times, not 2"),
  list(quote(distMatrix(col, list(1:3), "optimal")), "y has 1 coordinates; x has 2"),
  # costs, times or coordinates so large that the sums overflow, or pair costs
  # of the form 0 * Inf
  list(quote(vpAlg(-1e308, 1e308, shiftCost = 0)), "vpAlg: the costs, weights, times or coordinates are too large"),
  list(quote(msuDist(-1e308, 1e308, shiftCost = 0)), "msuDist: the costs"),
  list(quote(stdist(cbind(-1e308, 0), cbind(1e308, 0), dimWeights = c(0, 1))), "stdist: the costs"),
  list(quote(optimalDist(cbind(-1e308, 0), cbind(1e308, 0), dimWeights = c(0, 1))), "optimalDist: the costs"),
  list(quote(vpProto(list(-1e308, 1e308), shiftCost = 0)), "vpProto: the costs"),
  list(quote(kernProto(list(cbind(-1e308, 0), cbind(1e308, 0)), dimWeights = c(0, 1))), "kernProto: the costs"),
  list(quote(margPT(list(cbind(-1e308, 0), cbind(1e308, 0)), dimWeights = c(0, 1))), "margPT: the costs"),
  list(quote(distMatrix(list(-1e308, 1e308), "vp", shiftCost = 0)), "distMatrix: the costs"),
  list(quote(distMatrix(list(cbind(-1e308, 0)), list(cbind(1e308, 0)), "optimal", dimWeights = c(0, 1))), "distMatrix: the costs"),
  list(quote(stdist(c(0, 4), c(3, 8), insertCost = 1e308, deleteCost = 1e308)), "stdist: the costs, weights, times or coordinates are too large"),
  list(quote(vpAlg(c(0, 4), c(3, 8), insertCost = 1e308)), "vpAlg: the costs, weights, times or coordinates are too large"),
  list(quote(msuDist(c(0, 4), c(3, 8), unmatchedCost = 1e308)), "msuDist: the costs"),
  list(quote(optimalDist(c(0, 4), c(3, 8), deleteCost = 1e308)), "optimalDist: the costs"),
  list(quote(vpProto(tr, patternWeights = c(1e307, 1))), "vpProto: the costs"),
  list(quote(kernProto(col, insertCost = 1e307)), "kernProto: the costs"),
  list(quote(margPT(col, deleteCost = 1e307)), "margPT: the costs"),
  list(quote(distMatrix(tr, "msu", unmatchedCost = 1e308)), "distMatrix: the costs"),
  # other misuse
  list(quote(distMatrix(tr, "vp", unmatchedCost = 1)), "unused argument"),
  list(quote(distMatrix(tr, "chebyshev")), "should be one of"),
  list(quote(vpProto(c(1, 2), labels = 1:2, nPatterns = 1)), "labels: element 2 is 2"),
  list(quote(vpProto(tr, nPatterns = 3)), "nPatterns is set by the list"),
  list(quote(kernProto(data.frame(a = 1:3))), "needs a label column named 'label'"))

for (k in cases) {
  expect_error(eval(k[[1]]), pattern = k[[2]], info = deparse(k[[1]]))
}

# The grid is sized before anything is allocated: the message gives its size
# (the candidate values counted with the tolerance) and the settings that
# shrink it.
big <- list(matrix(seq_len(300), ncol = 3))
msg <- tryCatch(kernProto(big, maxCandidates = 1e5), error = conditionMessage)
expect_true(grepl("would hold 1000000 points", msg), info = msg)
expect_true(grepl("dimTolerance", msg) && grepl("dimMaxValues", msg))
msg <- tryCatch(kernProto(big, dimTolerance = c(2, 0, 0), maxCandidates = 10), error = conditionMessage)
expect_true(grepl("would hold 500000 points", msg), info = msg)
# Within the limit the same collection is accepted.
expect_inherits(kernProto(big, dimMaxValues = 5, insertCost = 0.1, deleteCost = 0.1),
                "pointproto_pattern_proto")
