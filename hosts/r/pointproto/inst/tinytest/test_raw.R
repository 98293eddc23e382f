# The R functions give exactly what the raw .C call of the routine gives on
# the same input, with the 0-based / -1 matchings turned 1-based / NA, and
# the prototypes read in the layout each routine writes. Seeded random
# inputs with small integer values, so ties are common and equality exact.
library(pointproto)
set.seed(20261224)

raw1 <- function(m) { out <- m + 1L; out[m < 0L] <- NA_integer_; out }
pick <- function(v) v[sample.int(length(v), 1L)]
intPattern <- function(n, d) matrix(as.double(sample(0:5, n * d, replace = TRUE)), n, d)
sortedTrain <- function(n) sort(as.double(sample(0:12, n, replace = TRUE)))

for (trial in 1:60) {
  d <- sample(1:3, 1L)
  x <- intPattern(sample(0:7, 1L), d)
  y <- intPattern(sample(0:7, 1L), d)
  w <- as.double(sample(1:2, d, replace = TRUE))
  kinds <- sample(0:1, d, replace = TRUE)
  ins <- pick(c(0.5, 1, 2, 3)); del <- pick(c(0.5, 1, 2, 3))
  depth <- sample(0:3, 1L); greedy <- sample(0:1, 1L); power <- pick(c(1, 2))
  r <- stdist(x, y, dimWeights = w, insertCost = ins, deleteCost = del, searchDepth = depth,
              dimKinds = kinds, power = power, greedyOnly = greedy)
  raw <- .C("stdist", x, y, nrow(x), nrow(y), d, w, ins, del, 0, m1 = integer(nrow(x)),
            m2 = integer(nrow(y)), depth, dist = double(1), 0L, kinds, power, greedy,
            PACKAGE = "pointproto")
  info <- sprintf("stdist trial %d", trial)
  expect_identical(r$dist, raw$dist, info = info)
  expect_identical(r$match1, raw1(raw$m1), info = info)
  expect_identical(r$match2, raw1(raw$m2), info = info)
}

for (trial in 1:60) {
  t1 <- sortedTrain(sample(0:9, 1L)); t2 <- sortedTrain(sample(0:9, 1L))
  s <- pick(c(0.25, 0.5, 1)); ins <- pick(c(0.5, 1, 2)); del <- pick(c(0.5, 1, 2))
  r <- vpAlg(t1, t2, shiftCost = s, insertCost = ins, deleteCost = del)
  raw <- .C("vpAlg", t1, t2, length(t1), length(t2), s, ins, del, m1 = integer(length(t1)),
            m2 = integer(length(t2)), dist = double(1), PACKAGE = "pointproto")
  info <- sprintf("vpAlg trial %d", trial)
  expect_identical(r$dist, raw$dist, info = info)
  expect_identical(r$match1, raw1(raw$m1), info = info)
  expect_identical(r$match2, raw1(raw$m2), info = info)
  # Shuffled, the same trains give the same distance, and the matching
  # pairs the same times.
  p1 <- sample.int(length(t1)); p2 <- sample.int(length(t2))
  u <- vpAlg(t1[p1], t2[p2], shiftCost = s, insertCost = ins, deleteCost = del)
  expect_identical(u$dist, r$dist, info = info)
  m <- !is.na(u$match1)
  expect_identical(sort(t1[p1][m] * 1000 + t2[p2][u$match1[m]]),
                   sort(t1[!is.na(r$match1)] * 1000 + t2[r$match1[!is.na(r$match1)]]), info = info)

  u <- pick(c(0.5, 1, 2))
  raw <- .C("msuDist", length(t1), length(t2), t1, t2, u, s, dist = double(1), PACKAGE = "pointproto")
  expect_identical(msuDist(t1, t2, unmatchedCost = u, shiftCost = s)$dist, raw$dist, info = info)
  raw2 <- .C("ppdist093004", length(t1), length(t2), t1, t2, s, u, dist = double(1), PACKAGE = "pointproto")
  expect_identical(raw2$dist, raw$dist, info = info)
}

for (trial in 1:12) {
  trains <- lapply(sample(0:5, sample(1:4, 1L), replace = TRUE), sortedTrain)
  weights <- as.double(sample(1:3, length(trains), replace = TRUE))
  pts <- unlist(trains); labs <- rep(seq_along(trains), lengths(trains))
  maxProto <- max(lengths(trains)) + 1L
  for (routine in c("vpProto", "msuProto")) {
    f <- get(routine)
    r <- f(trains, patternWeights = weights, maxProto = maxProto, shiftCost = 0.5,
           insertCost = 1, deleteCost = 1.5, candGap = 0.5)
    raw <- .C(routine, pts, length(pts), labs, length(trains), maxProto, 0.5, 1, 1.5, weights,
              proto = double(maxProto), n = 0L, obj = double(1), 0, 0.5, PACKAGE = "pointproto")
    info <- sprintf("%s trial %d", routine, trial)
    expect_identical(r$objective, raw$obj, info = info)
    expect_identical(r$proto, raw$proto[seq_len(raw$n)], info = info)
  }
}

for (trial in 1:10) {
  d <- sample(1:2, 1L)
  pats <- lapply(sample(1:5, sample(1:3, 1L), replace = TRUE), intPattern, d = d)
  pts <- do.call(rbind, pats); n <- nrow(pts)
  labs <- rep(seq_along(pats), vapply(pats, nrow, 1L))
  weights <- as.double(sample(1:2, length(pats), replace = TRUE))
  info <- sprintf("prototypes trial %d", trial)

  k <- kernProto(pats, patternWeights = weights, insertCost = 2, deleteCost = 1, dimTolerance = 1)
  raw <- .C("kernProto", pts, n, labs, match = rep(-1L, n), length(pats), d, rep(1, d), 2, 1,
            weights, rep(1L, d), 1, proto = double(n * d), nProto = 0L, rep(1, d), rep(0L, d),
            .Machine$integer.max, obj = double(1), PACKAGE = "pointproto")
  expect_identical(k$objective, raw$obj, info = info)
  expect_identical(k$protoMatch, raw1(raw$match), info = info)
  # Column-major with nProto rows.
  expect_identical(k$proto, matrix(raw$proto[seq_len(raw$nProto * d)], raw$nProto, d), info = info)

  maxSize <- max(vapply(pats, nrow, 1L))
  m <- margPT(pats, patternWeights = weights, insertCost = 2, deleteCost = 1, dimTolerance = 0.5)
  raw <- .C("margPT", pts, n, labs, d, length(pats), maxSize, rep(1, d), 2, 1, weights, 0L,
            rep(3L, d), rep(0.1, d), proto = double(maxSize * d), nProto = 0L, obj = double(1), 0,
            rep(0.5, d), match = integer(n), rep(1L, d), 1, 0L, 1L, PACKAGE = "pointproto")
  expect_identical(m$objective, raw$obj, info = info)
  expect_identical(m$protoMatch, raw1(raw$match), info = info)
  # Point-major: the coordinates of one point together.
  expect_identical(m$proto, matrix(raw$proto[seq_len(raw$nProto * d)], raw$nProto, d, byrow = TRUE),
                   info = info)
}

# distMatrix: every entry is the single routine on that pair, in that order
# (asymmetric costs show the order).
trains <- lapply(sample(0:8, 7L, replace = TRUE), sortedTrain)
dv <- as.matrix(distMatrix(trains, "vp", shiftCost = 0.5, insertCost = 2, deleteCost = 1))
dm <- as.matrix(distMatrix(trains, "msu", unmatchedCost = 1.5, shiftCost = 0.5))
pats <- lapply(sample(0:6, 6L, replace = TRUE), intPattern, d = 2)
ds <- as.matrix(distMatrix(pats, "stdist", insertCost = 2, deleteCost = 1, searchDepth = 2))
for (i in 1:6) for (j in (i + 1):7) {
  expect_identical(dv[i, j], vpAlg(trains[[i]], trains[[j]], shiftCost = 0.5, insertCost = 2,
                                   deleteCost = 1)$dist, info = sprintf("vp %d %d", i, j))
  expect_identical(dm[i, j], msuDist(trains[[i]], trains[[j]], unmatchedCost = 1.5,
                                     shiftCost = 0.5)$dist, info = sprintf("msu %d %d", i, j))
  if (j <= 6)
    expect_identical(ds[i, j], stdist(pats[[i]], pats[[j]], insertCost = 2, deleteCost = 1,
                                      searchDepth = 2)$dist, info = sprintf("stdist %d %d", i, j))
}

# The result does not depend on the number of threads.
many <- lapply(sample(0:30, 40L, replace = TRUE), sortedTrain)
for (method in c("vp", "msu")) {
  one <- distMatrix(many, method, threads = 1)
  expect_identical(as.vector(distMatrix(many, method, threads = 3)), as.vector(one), info = method)
  expect_identical(as.vector(distMatrix(many, method, threads = 0)), as.vector(one), info = method)
}
expect_error(distMatrix(many, threads = -1), pattern = "threads is -1")

# The types of a raw .C call are checked: a count given as a double is refused.
expect_error(.C("vpAlg", 0, 1, 1, 1L, 1, 1, 1, integer(1), integer(1), double(1),
                PACKAGE = "pointproto"), pattern = "argument 3")
# findMin through its adapter: the smallest value and its 1-based position.
r <- .C("findMin", 3, 1, 1, v = double(1), p = integer(1), PACKAGE = "pointproto")
expect_identical(c(r$v, r$p), c(1, 2))
