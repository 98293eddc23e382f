# Every one of the 21 routines is registered for .C with its argument list:
# one raw call each, sized as the library's header states, on the worked
# cases of the library's tests.
library(pointproto)
C <- function(.routine, ...) .C(.routine, ..., PACKAGE = "pointproto")

r <- C("sortThis", v = c(3, 1, 2, 1), 4L)
expect_identical(r$v, c(1, 1, 2, 3))

r <- C("findMin", 2, 2, 1, v = double(1), p = integer(1))
expect_identical(c(r$v, r$p), c(1, 3))

# fixMatching on the cost table ((3, 8), (1, 4)), row-major, from the greedy
# matching (0 with 1, 1 with 0): the exchange lowers 9 to 7.
r <- C("fixMatching", c(3, 8, 1, 4), 2L, 2L, m1 = c(1L, 0L), m2 = c(1L, 0L), x = 0L, 0)
expect_identical(r$m1, c(0L, 1L))
expect_identical(r$x, 1L)

r <- C("stdist", c(0, 4), c(3, 8), 2L, 2L, 1L, 1, 5, 5, 0, m1 = integer(2), m2 = integer(2), 0L,
       d = double(1), 0L, 1L, 1, 1L)
expect_identical(r$d, 9)
r <- C("vpAlg", c(0, 10), 10.25, 2L, 1L, 1, 1, 1, m1 = integer(2), m2 = integer(1), d = double(1))
expect_identical(r$m1, c(-1L, 0L))
r <- C("msuDist", 2L, 2L, c(0, 10), c(0.5, 10.25), 1, 1, d = double(1))
expect_identical(r$d, 0.75)
r <- C("ppdist093004", 1L, 2L, 5, c(4.5, 9), 1, 1, d = double(1))
expect_identical(r$d, 1.5)
for (name in c("vpProto", "msuProto")) {
  r <- C(name, c(1, 2), 2L, c(1L, 1L), 1L, 5L, 1, 1, 1, 1, p = double(5), n = 0L, o = double(1), 0, 0.1)
  expect_identical(c(r$n, r$p[1:2], r$o), c(2, 1, 2, 0), info = name)
}

# The grid family: two patterns of one point each, at 0 and at 1.
r <- C("makePTC", c(0, 1), 2L, 1L, 0.5, g = double(2), n = 0L, 2L, 2L)
expect_identical(r$n, 2L)
expect_identical(r$g, c(0, 1))
r <- C("kern", c(0, 1), 2L, 1:2, c(-1L, -1L), 2L, 1L, 0, 1, 1, 1, d = double(1), c(1, 1), 1L, 1)
expect_identical(r$d, -1)
r <- C("kernAddPt", c(0, 1), 2L, 1:2, m = c(-1L, -1L), 2L, 1L, 1, 1, 1, c(1, 1), 1L, 1,
       p = double(1), n = 0L, c(0, 1), 2L)
expect_identical(c(r$n, r$p, r$m), c(1, 0, 0, 0))
r <- C("kernProto", c(0, 1), 2L, 1:2, m = c(-1L, -1L), 2L, 1L, 1, 1, 1, c(1, 1), 1L, 1,
       p = double(2), n = 0L, 0.5, 2L, 2L, o = double(1))
expect_identical(c(r$n, r$p[1], r$m, r$o), c(1, 0, 0, 0, 1))

# The marginal family: pattern 1 at 1 and 5, pattern 2 at 1.2 and 5.1.
pts <- c(1, 5, 1.2, 5.1); labs <- c(1L, 1L, 2L, 2L)
r <- C("getPTC", pts, 4L, 1L, v = double(4), n = 0L, s = integer(1), 0.01)
expect_identical(c(r$n, r$s), c(4L, 0L))
expect_identical(r$v, pts)
r <- C("margKernWMatch", pts, 4L, labs, rep(-1L, 4), 2L, 1L, pts, 4L, 0L, 1, 1, 1,
       s = double(4), c(1, 1))
expect_true(all(is.finite(r$s)))
r <- C("sample", c(1, 2, 3), 3L, 0, 4, ch = integer(2), n = 0L, 2L)
expect_identical(c(r$n, r$ch), c(2L, 0L, 2L))
r <- C("findLattice", 0, 6, 1L, c(1, 5), 2L, 0L, c(0, -1), 2L, 2L, 0.1, l = double(2), n = 0L)
expect_true(r$n >= 1L && r$n <= 2L)
r <- C("checkLattice", pts, 4L, labs, 2L, 2L, 1L, 5, 1L, o = double(1), 1, 1, 1, c(1, 1), 0L,
       double(1), 0L, 0, 1L, 1, 0L, 1L)
expect_equal(r$o, 2.1, tolerance = 1e-12)
r <- C("adjustMatch", pts, 4L, labs, m = rep(-1L, 4), 1L, 2L, 2L, c(5, 1), 2L, 1, 1, 1, 0L,
       c(1, 1), 0, 1L, 1, 1L)
expect_identical(r$m, c(1L, 0L, 1L, 0L))
r <- C("addPTPt", pts, 4L, labs, rep(-1L, 4), 2L, 1L, 2L, pts, 4L, 0L, 1, 1, 1, c(1, 1), 0L,
       w = double(1), 0L, 0, 3L, 3L, 0.1, lo = 1 - 0.041, hi = 5.1 + 0.041, o = double(1), 1L, 1,
       0L, 1L)
expect_identical(r$w, 5)
expect_equal(r$o, 2.1, tolerance = 1e-12)
r <- C("margPT", pts, 4L, labs, 1L, 2L, 2L, 1, 1, 1, c(1, 1), 0L, 3L, 0.1, p = double(2), n = 0L,
       o = double(1), 0, 0.01, m = integer(4), 1L, 1, 0L, 1L)
expect_identical(c(r$n, r$p, r$m), c(2, 5, 1, 1, 0, 1, 0))

# Nothing else is reachable: dynamic lookup is off.
expect_error(.C("pp_distMatrix", PACKAGE = "pointproto"))
expect_error(.C("ppdist", PACKAGE = "pointproto"))
