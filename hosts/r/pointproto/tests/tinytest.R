if (requireNamespace("tinytest", quietly = TRUE)) {
  # Two threads for the pairwise loops, as a shared machine expects of tests.
  options(pointproto.threads = 2L)
  tinytest::test_package("pointproto")
}
